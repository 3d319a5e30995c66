// Comma-separated files: reading records and writing fields, and the
// small text helpers their fields need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
// byte-order mark is dropped, empty lines and lines starting with # are
// skipped.  An unterminated quote is an error note.
void read_csv(std::string_view bytes, NoteList& notes, const std::function<void(const Record&)>& each);

// A field as a comma-separated file writes it: in quotes when it holds a
// comma, a quote or a line end.
std::string csv_field(std::string_view text);

std::string trim(std::string_view text);

// A whole decimal number with blanks around it: at most `max_length`
// characters beside the blanks, all digits but (with `negative`) a leading
// minus sign.
bool parse_whole(std::string_view text, std::size_t max_length, bool negative, std::int64_t& value);

}  // namespace formats
