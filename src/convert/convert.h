// tunelog-convert: the channel table in other programs' files.  Every format
// is a pair of pure functions, table to bytes and bytes to table; reading and
// writing "default.frq" itself is left to the channel file code.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/channel.h"

namespace convert {

// Channels 1 to 400; slot 0 unused, as in the editor's table.
using Table = std::array<CHANNEL, model::kTableSize>;

// radioreference is read only: RadioReference's frequency database export.
enum class Format { chirp, gqrx, bc125at, radioreference };

// "chirp", "gqrx", "bc125at", "radioreference" (or "rr"); false for any
// other name.
bool parse_format(std::string_view name, Format& format);

// Something worth telling about one line of a file: an error stops an
// import, a warning does not.  For an export the line is the channel's
// description line in the channel file; line 0 is the file as a whole.
struct Note {
  int line = 0;
  bool error = false;
  std::string text;
};

// The notes of one run, the first kMaxNotes kept and the rest counted, so
// that a file of a million bad lines costs no more than one of twenty.
class NoteList {
 public:
  static constexpr std::size_t kMaxNotes = 20;
  void push_back(Note note);
  std::vector<Note>::const_iterator begin() const { return kept_.begin(); }
  std::vector<Note>::const_iterator end() const { return kept_.end(); }
  std::size_t size() const { return kept_.size(); }
  bool empty() const { return kept_.empty(); }
  const Note& operator[](std::size_t k) const { return kept_[k]; }
  std::size_t more() const { return more_; }  // left out past the first kMaxNotes
  bool any_error() const { return any_error_; }

 private:
  std::vector<Note> kept_;
  std::size_t more_ = 0;
  bool any_error_ = false;
};

struct Exported {
  std::string bytes;
  NoteList notes;
};

// What a file holds that the channel list has no place for, one kind each.
enum class Lost { duplex, tone, mode, power, lockout, priority, delay, bandwidth, tags, comment, dstar, count };

// The name of a kind in the summary line ("duplex/offset", "tone", ...).
const char* lost_name(Lost kind);

struct Summary {
  int imported = 0;  // channels placed in the table
  int skipped = 0;   // channels of the file left out, each with a warning or counted by mode
  int already = 0;   // --merge: channels whose frequency the list already had
  std::array<int, static_cast<std::size_t>(Lost::count)> lost{};  // channels with a value of each kind
  // Rows skipped for a mode the list cannot hold (RadioReference's digital
  // and trunked rows), each mode with its count, in the order first seen.
  std::vector<std::pair<std::string, int>> modes_skipped;
  void skip_mode(const std::string& mode);
};

struct Imported {
  Table table{};
  NoteList notes;
  Summary summary;
  bool failed() const { return notes.any_error(); }
};

// "12 channels imported, 7 skipped (by mode: 5 P25, 2 DMR), 3 already in
// the list; not kept: duplex/offset on 3 channels, tone on 1"
std::string summary_line(const Summary& summary);

// A RadioReference column that can make up a channel's name.
enum class RrField { alpha, description, agency, tag };

// How RadioReference rows are grouped into banks.
enum class BankBy { none, tag, agency };

// How an import places the file's channels.
struct ImportOptions {
  bool lossy = false;    // a character code page 437 lacks becomes "?" with a warning
  int bank = 0;          // 1 to 10: the file's channels fill this bank, the other banks kept
  bool renumber = false; // the file's channels fill channels 1, 2, ... in order
  bool merge = false;    // the base's channels kept, the file's put in its free ones
  std::vector<RrField> name;  // RadioReference: the name's columns; empty: Alpha Tag, else Description
  BankBy bank_by = BankBy::none;
};

// "alpha+description" and the like into fields; false for an unknown one.
bool parse_rr_fields(std::string_view text, std::vector<RrField>& fields);

// The table as the format's file; bank 1 to 10 exports that bank alone.
Exported export_table(Format format, const Table& table, int bank = 0);

// A file of the format read into a table: an empty one, or with a bank
// given, `base` with that bank emptied, or with merge, `base` as it is
// with the file's channels in its free ones.  A file that yields no
// channel is an error (line 0), unless merge found all of them there.
Imported import_bytes(Format format, std::string_view bytes, const ImportOptions& options, const Table* base = nullptr);

// The same with the file's own numbering; `lossy` as in ImportOptions.
Imported import_bytes(Format format, std::string_view bytes, bool lossy);

Exported export_chirp(const Table& table, int bank = 0);
Exported export_gqrx(const Table& table, int bank = 0);
Exported export_bc125at(const Table& table, int bank = 0);
Imported import_gqrx(std::string_view bytes, bool lossy);

class Placer;
// Each format's reader: the file's channels to the placer, problems to
// in.notes.
void read_chirp(std::string_view bytes, bool lossy, Imported& in, Placer& placer);
void read_gqrx(std::string_view bytes, bool lossy, Imported& in, Placer& placer);
void read_bc125at(std::string_view bytes, bool lossy, Imported& in, Placer& placer);
void read_radioreference(std::string_view bytes, const ImportOptions& options, Imported& in, Placer& placer);

// The bookmarks.csv `existing` with TUNELOG's banks put in: its bookmarks
// tagged "Bank 1" to "Bank 10" (only "Bank N" with a bank given) are
// replaced by the table's, every other line is kept as it is.
Exported merge_gqrx(std::string_view existing, const Table& table, int bank = 0);

// One line per finding (no line end): frequencies shared by several
// channels, names another program would cut or change, frequencies outside
// 25 to 1300 MHz, descriptions without a frequency.  With bc125at as the
// target: frequencies that scanner cannot receive and the names it would
// change, as it would hold them.
enum class Target { any, bc125at };
std::vector<std::string> check_table(const Table& table, Target target = Target::any);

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

// The frequencies an export writes and an import takes, in 100 Hz: from
// 0.1 MHz up to, not including, 10 GHz (bc125csv reads at most four digits
// of MHz, and no CHIRP radio reaches 10 GHz).
constexpr std::int64_t kExportLowest = 1000;
constexpr std::int64_t kExportHighest = 100000000;

// Whether an export writes a channel of this frequency (MHz) at all.
bool exportable(float mhz);

// For an export: channel n's frequency in 100 Hz into units, or false, with
// a warning naming the channel, when it is outside what an export writes.
// Empty channels (frequency 0) are the caller's to skip first.
bool export_units(int n, const CHANNEL& ch, NoteList& notes, std::int64_t& units);

// A frequency as the exports write it: the four-decimal figure moved onto
// the channel grid it belongs to (2.5 kHz; else 6.25 kHz within 50 Hz; else
// 8.33 kHz within 50 Hz, written as every CHIRP's step check takes it:
// +8330 and +16660 Hz in each 25 kHz), in Hz,
// and the tuning step that reaches it ("5.00", "12.50", "2.50", "6.25",
// "8.33").
struct OnStep {
  std::int64_t hz;
  const char* step;
};
OnStep on_step(std::int64_t units);

// The airband (108 to 137 MHz) and the CB band (26.965 to 27.405 MHz) are
// AM; everything else exported is FM.
bool am_band(std::int64_t hz);

// A frequency shown as the report shows it: four decimals, fewer digits for
// a value that would not fit in nine characters.
std::string shown_mhz(float mhz);

// A frequency for a message about its range, in the fewest digits that
// give the value back ("10000.1", "1e+20").
std::string exact_mhz(float mhz);

// A byte string for a message: control bytes (a NUL too) as \xNN.
std::string printable(std::string_view text);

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
void name_from_utf8(std::string_view text, int line, bool force, NoteList& notes, char (&name)[30]);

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

// One channel an import found, before it is placed in the table.
struct Entry {
  int line = 0;
  int channel = 0;    // the TUNELOG channel the file numbers it as; 0: none that fits
  std::string label;  // how the file numbers it ("Location 9"), for messages
  std::string why;    // with channel 0 and a label: why the number has no place
  int bank = 0;       // a bank the file tags it with (gqrx), 0 for none
  unsigned lost = 0;  // bit (1 << Lost) for each kind of value the list does not keep
  CHANNEL ch{};
};

// Puts the entries of one import in the table as the options say: by the
// file's numbers (a number given twice is an error naming both lines);
// with --bank by the file's numbers where they all fit the bank (its own
// channels, or 1 to 40), else in the file's order; with --renumber in the
// file's order (from the bank's first channel with --bank too); with
// --merge in the file's order into the channels that have neither a
// description nor a frequency (within the bank with --bank), passing over
// a frequency the list already holds; or for gqrx by bank tag, the
// untagged ones after in the channels left.  A frequency outside what the
// exports write is skipped with a warning.
class Placer {
 public:
  Placer(const ImportOptions& options, Imported& in, bool by_tag);
  void add(Entry entry);
  void finish();

 private:
  void put(const Entry& entry, int channel);
  void pack(const Entry& entry);
  void hold(Entry entry);
  void skip(const Entry& entry, const std::string& why);
  bool check_range(const Entry& entry);
  void merge(const Entry& entry);
  int free_in_bank(int bank);
  ImportOptions options_;
  Imported& in_;
  bool by_tag_;
  int next_ = 0;                                     // the next channel an import in order fills
  std::array<int, model::kTableSize> line_of_{};     // the line that filled each channel
  std::vector<Entry> waiting_;                       // gqrx bookmarks for the channels left
  bool holding_ = false;                             // --bank: the file's numbers may yet be kept
  bool all_own_ = true, all_low_ = true;             // every entry held in the bank's channels, in 1 to 40
  std::vector<Entry> held_;
  std::vector<std::int64_t> known_;                  // --merge: the frequencies in the list, in 100 Hz
};

// A field as a comma-separated file writes it: in quotes when it holds a
// comma, a quote or a line end.
std::string csv_field(std::string_view text);

std::string trim(std::string_view text);

// A whole decimal number with blanks around it: at most `max_length`
// characters beside the blanks, all digits but (with `negative`) a leading
// minus sign.
bool parse_whole(std::string_view text, std::size_t max_length, bool negative, std::int64_t& value);

}  // namespace convert
