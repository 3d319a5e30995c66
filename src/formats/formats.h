// tunelog-convert: the channel table in other programs' files.  Every format
// is a pair of pure functions, table to bytes and bytes to table; reading and
// writing "default.frq" itself is left to the channel file code.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "formats/notes.h"
#include "formats/summary.h"
#include "model/channel.h"

namespace formats {

// A whole channel list of its own (model::Table is a view of one):
// channels 1 to 400, slot 0 unused, as in the editor's table.
using ChannelArray = std::array<CHANNEL, model::kTableSize>;

// radioreference is read only: RadioReference's frequency database export.
enum class Format { chirp, gqrx, bc125at, radioreference, cubicsdr, sdrpp };

// "chirp", "gqrx", "bc125at", "radioreference" (or "rr"), "cubicsdr",
// "sdrpp"; false for any other name.
bool parse_format(std::string_view name, Format& format);

struct Exported {
  std::string bytes;
  NoteList notes;
};

// What an import came to; it gives the command's exit status by one rule:
// 2 for a source that holds nothing usable (an error in it, no channel in
// it, or only channels the list cannot keep), 1 when the list had no room
// for what was found, 0 otherwise.
enum class Outcome {
  error,    // an error in the source: nothing of it is used (2)
  nothing,  // channels found, none of them one the list can keep (2)
  no_room,  // channels found that the list had no room for, none placed (1)
  placed,   // channels placed, or all of them in the list already (0)
};

// The exit status of an outcome.
int exit_status(Outcome outcome);

struct Imported {
  ChannelArray table{};
  NoteList notes;
  Summary summary;
  bool failed() const { return notes.any_error(); }
  Outcome outcome() const;
};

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
Exported export_table(Format format, const ChannelArray& table, int bank = 0);

// A file of the format read into a table: an empty one, or with a bank
// given, `base` with that bank emptied, or with merge, `base` as it is
// with the file's channels in its free ones.  A file without a single
// channel (placed, skipped or already in the list) is an error (line 0).
Imported import_bytes(Format format, std::string_view bytes, const ImportOptions& options, const ChannelArray* base = nullptr);

// The same with the file's own numbering; `lossy` as in ImportOptions.
Imported import_bytes(Format format, std::string_view bytes, bool lossy);

Exported export_chirp(const ChannelArray& table, int bank = 0);
Exported export_gqrx(const ChannelArray& table, int bank = 0);
Exported export_bc125at(const ChannelArray& table, int bank = 0);
Exported export_cubicsdr(const ChannelArray& table, int bank = 0);
Exported export_sdrpp(const ChannelArray& table, int bank = 0);

// The bookmarks.csv `existing` with TUNELOG's banks put in: its bookmarks
// tagged "Bank 1" to "Bank 10" (only "Bank N" with a bank given) are
// replaced by the table's, every other line is kept as it is.
Exported merge_gqrx(std::string_view existing, const ChannelArray& table, int bank = 0);

// CubicSDR's bookmarks.xml `existing` with TUNELOG's banks put in: its
// groups "Bank 1" to "Bank 10" (only "Bank N" with a bank given) replaced
// by the table's, every other byte kept.
Exported merge_cubicsdr(std::string_view existing, const ChannelArray& table, int bank = 0);

// SDR++'s frequency_manager_config.json `existing` with TUNELOG's banks put
// in: its lists "Bank 1" to "Bank 10" (only "Bank N" with a bank given)
// replaced by the table's, every other byte kept.
Exported merge_sdrpp(std::string_view existing, const ChannelArray& table, int bank = 0);

// Whether bytes are a file the merge above may write into: an empty one,
// or CubicSDR's bookmarks.xml (SDR++'s frequency_manager_config.json in a
// shape SDR++ loads); why not into `why`.
bool cubicsdr_file(std::string_view bytes, std::string& why);
bool sdrpp_file(std::string_view bytes, std::string& why);

}  // namespace formats
