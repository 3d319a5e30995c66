// Comma-separated files: reading records and writing fields, and the
// small text helpers their fields need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/notes.h"

namespace formats {

// One record of a comma-separated file: its fields and the line it starts
// on.
struct Record {
  // No format has more than a few dozen columns; past this many a record's
  // fields are counted, not kept, so that a line of a million commas costs
  // no more than one of a hundred.
  static constexpr std::size_t kMaxFields = 100;
  int line = 0;
  std::vector<std::string> fields;  // the first kMaxFields
  std::size_t count = 0;            // all of them
};

// Reads comma-separated records as RFC 4180 has them (double-quoted fields,
// "" for a quote inside one, CR LF, LF or CR line ends) and hands each to
// `each` as it is read, so that only one is held at a time; a leading
// byte-order mark is dropped, empty lines (blanks alone too) and lines
// starting with # are skipped.  An unterminated quote is an error note.
void read_csv(std::string_view bytes, NoteList& notes, const std::function<void(const Record&)>& each);

// The field of rec in the column a header named `name` (column maps the
// header's names to their columns), trimmed; empty where the header has no
// such column or the record ends before it.
std::string named_field(const std::map<std::string, std::size_t>& column, const Record& rec, const char* name);

// Whether rec has fewer fields than the header's header_fields, which is
// an error of its line.
bool short_row(const Record& rec, std::size_t header_fields, NoteList& notes);

// A field as a comma-separated file writes it: in quotes when it holds a
// comma, a quote or a line end.
std::string csv_field(std::string_view text);

std::string trim(std::string_view text);

// The text with its ASCII letters in upper case, for fields matched in any
// case.
std::string upper(std::string text);

// The parts of text between each sep, all of them: "a,,b," is "a", "",
// "b", "".
std::vector<std::string> split(std::string_view text, char sep);

// A whole decimal number with blanks around it: at most `max_length`
// characters beside the blanks, all digits but (with `negative`) a leading
// minus sign.
bool parse_whole(std::string_view text, std::size_t max_length, bool negative, std::int64_t& value);

}  // namespace formats
