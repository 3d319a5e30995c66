// tunelog-convert: the channel table in other programs' files.  Every format
// is a pair of pure functions, table to bytes and bytes to table; reading and
// writing "default.frq" itself is left to the channel file code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/channel.h"

namespace convert {

// Channels 1 to 400; slot 0 unused, as in the editor's table.
using Table = std::array<CHANNEL, model::kTableSize>;

enum class Format { chirp, gqrx, bc125at };

// "chirp", "gqrx", "bc125at"; false for any other name.
bool parse_format(std::string_view name, Format& format);

// Something worth telling about one line of a file: an error stops an
// import, a warning does not.  For an export the line is the channel's
// description line in the channel file.
struct Note {
  int line = 0;
  bool error = false;
  std::string text;
};

struct Exported {
  std::string bytes;
  std::vector<Note> notes;
};

struct Imported {
  Table table{};
  std::vector<Note> notes;
  bool failed() const;
};

// The table as the format's file.
Exported export_table(Format format, const Table& table);

// A file of the format read into an empty table.  With force, a character
// that code page 437 lacks becomes "?" with a warning instead of an error.
Imported import_bytes(Format format, std::string_view bytes, bool force);

Exported export_chirp(const Table& table);
Exported export_gqrx(const Table& table);
Exported export_bc125at(const Table& table);
Imported import_chirp(std::string_view bytes, bool force);
Imported import_gqrx(std::string_view bytes, bool force);
Imported import_bc125at(std::string_view bytes, bool force);

// One line per finding (no line end): frequencies shared by several
// channels, names another program would cut or change, frequencies outside
// 25 to 1300 MHz, descriptions without a frequency.
std::vector<std::string> check_table(const Table& table);

// Whether the BC125AT takes the description as it is: at most 16 letters,
// digits and !@#$%&*()-/<>.? and blanks.
bool scanner_name_ok(const char* name);

// The BC125AT's receive bands (25-54, 108-174, 225-380, 400-512 MHz), for a
// frequency in 100 Hz units.
bool bc125at_receives(std::int64_t units);

// A description (code page 437 bytes) as the scanner holds it: its
// character set (accents dropped, others '?'), at most 16 characters,
// blanks at the ends trimmed.
std::string bc125at_name(const char* description);

// The same, saying what changed on the way.
struct ScannerName {
  std::string name;
  bool cut = false;       // longer than 16 characters (after trimming)
  bool replaced = false;  // characters outside the scanner's set
  bool trimmed = false;   // blanks at an end dropped
};
ScannerName bc125at_name_of(const char* description);

// ---- Shared pieces of the formats ----

// A frequency in MHz rounded to the nearest 100 Hz, as a count of 100 Hz:
// 154.429993 (154.43 in single precision) gives 1544300.
std::int64_t to_100hz(float mhz);

// Text of a count of 100 Hz in MHz with `decimals` (4 or 6) decimals.
std::string mhz_text(std::int64_t units, int decimals);

// A decimal number of MHz ("146.52", "146", "146.520000") to single
// precision; false when the text is not one.
bool parse_mhz(std::string_view text, float& mhz);

// The UTF-8 text of a description (code page 437 bytes).
std::string name_to_utf8(const char* name);

// Number of characters in valid UTF-8 text.
std::size_t utf8_length(std::string_view text);

// A UTF-8 name into a description of at most 24 characters.  Characters
// code page 437 lacks (and bytes that are not UTF-8) are errors, or "?" with
// a warning under force; a longer name is cut with a warning.
void name_from_utf8(std::string_view text, int line, bool force, std::vector<Note>& notes, char (&name)[30]);

// One record of a comma-separated file: its fields and the line it starts
// on.
struct Record {
  int line = 0;
  std::vector<std::string> fields;
};

// Reads comma-separated records as RFC 4180 has them (double-quoted fields,
// "" for a quote inside one, CR LF or LF line ends); a leading byte-order
// mark is dropped, empty lines and lines starting with # are skipped.  An
// unterminated quote is an error note.
std::vector<Record> read_csv(std::string_view bytes, std::vector<Note>& notes);

// A field as a comma-separated file writes it: in quotes when it holds a
// comma, a quote or a line end.
std::string csv_field(std::string_view text);

std::string trim(std::string_view text);

// A whole decimal number with blanks around it: at most `max_length`
// characters beside the blanks, all digits but (with `negative`) a leading
// minus sign.
bool parse_whole(std::string_view text, std::size_t max_length, bool negative, std::int64_t& value);

}  // namespace convert
