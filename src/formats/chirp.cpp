// CHIRP's generic CSV file: one row per memory, columns found by their
// header names, frequencies in MHz with six decimals, CR LF line ends.
#include <cstdio>
#include <map>

#include "formats/bc125at.h"
#include "formats/check.h"
#include "formats/csv.h"
#include "formats/formats.h"
#include "formats/frequency.h"
#include "formats/names.h"
#include "formats/readers.h"

namespace formats {

namespace {

constexpr const char* kHeader =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,RxDtcsCode,"
    "CrossMode,Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE";

// CHIRP reads the Power column of every row and fails a row whose power it
// cannot parse, an empty one too; 50 W is what it writes itself for a CSV
// memory without a power.
constexpr const char* kPower = "50W";

bool bank_comment(const std::string& text) {
  std::int64_t b = 0;
  return text.rfind("Bank ", 0) == 0 && parse_whole(text.substr(5), 2, false, b) && b >= 1 && b <= model::kBanks;
}

// A number of watts as CHIRP's Power column has it ("50W", "50", "5.0 W").
bool default_power(std::string text) {
  if (!text.empty() && (text.back() == 'W' || text.back() == 'w')) text.pop_back();
  float watts = 0;
  return parse_mhz(text, watts) && watts == 50.0f;
}

}  // namespace

Exported export_chirp(const ChannelArray& table, int bank) {
  Exported out;
  out.bytes = kHeader;
  out.bytes += "\r\n";
  for_each_exported(table, bank, out.notes, [&](int n, const CHANNEL& ch, const OnStep& f) {
    out.bytes += std::to_string(n) + "," + csv_field(name_to_utf8(ch.name)) + "," + hz_text(f.hz);
    out.bytes += std::string(",,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,") + (am_band(f.hz) ? "AM" : "FM") + "," +
                 f.step + ",," + kPower + ",Bank " + std::to_string(model::bank1_of(n)) + ",,,,\r\n";
  });
  return out;
}

namespace {

// The columns a CHIRP file's header names.
struct ChirpColumns {
  std::map<std::string, std::size_t> column;
  std::size_t count = 0;  // the header's fields: a row with fewer is an error
  std::size_t location = 0, frequency = 0;
};

// The header line's columns into cols; false, with the error noted, when
// one the reader needs is missing.
bool read_header(const Record& rec, NoteList& notes, ChirpColumns& cols) {
  cols.count = rec.count;
  for (std::size_t c = 0; c < rec.fields.size(); ++c) cols.column.emplace(trim(rec.fields[c]), c);
  for (const char* needed : {"Location", "Frequency"}) {
    if (!cols.column.count(needed)) {
      notes.push_back({rec.line, true, std::string("the header has no ") + needed + " column"});
      return false;
    }
  }
  cols.location = cols.column["Location"];
  cols.frequency = cols.column["Frequency"];
  return true;
}

// A memory's row as the channel it gives: its location, frequency and
// name; false, with the error noted, for a location or a frequency that is
// not a number.
bool read_memory(const Record& rec, const ChirpColumns& cols, bool lossy, NoteList& notes, Entry& e) {
  std::int64_t location = 0;
  if (!parse_whole(rec.fields[cols.location], 9, true, location)) {
    notes.push_back(
        {rec.line, true, "Location \"" + printable(rec.fields[cols.location]) + "\" is not a whole number"});
    return false;
  }
  float mhz = 0;
  if (!parse_mhz(rec.fields[cols.frequency], mhz)) {
    notes.push_back(
        {rec.line, true, "Frequency \"" + printable(rec.fields[cols.frequency]) + "\" is not a number of MHz"});
    return false;
  }
  e.line = rec.line;
  e.label = "Location " + std::to_string(location);
  if (location >= 1 && location <= model::kChannels)
    e.channel = static_cast<int>(location);
  else
    e.why = e.label + " is not a channel (1 to 400)";
  // The name as it is, blanks and all: CHIRP keeps them too.
  auto name_at = cols.column.find("Name");
  name_from_utf8(name_at == cols.column.end() ? std::string() : rec.fields[name_at->second], rec.line, lossy, notes,
                 e.ch.name);
  e.ch.freq = mhz;
  return true;
}

// What of a memory of mhz the list has no place for (bits 1 << Lost); a
// value the export writes anyway (FM or AM by band, 50 W, the bank's
// comment) is not lost.
unsigned lost_values(const Record& rec, const ChirpColumns& cols, float mhz) {
  unsigned lost = 0;
  auto lose = [&](Lost kind) { lost |= 1u << static_cast<unsigned>(kind); };
  auto field = [&](const char* name) { return named_field(cols.column, rec, name); };
  // CHIRP keeps an Offset on every memory (0.600000 on a new one) and
  // uses it only with a Duplex of +, - or split.
  const std::string duplex = field("Duplex");
  if (duplex == "+" || duplex == "-" || duplex == "split") lose(Lost::duplex);
  if (!field("Tone").empty()) lose(Lost::tone);
  const std::string mode = field("Mode");
  if (!mode.empty() && exportable(mhz) && mode != (am_band(on_step(to_100hz(mhz)).hz) ? "AM" : "FM")) lose(Lost::mode);
  const std::string power = field("Power");
  if (!power.empty() && !default_power(power)) lose(Lost::power);
  const std::string skip = field("Skip");
  if (skip == "S") lose(Lost::lockout);
  if (skip == "P") lose(Lost::priority);
  const std::string comment = field("Comment");
  if (!comment.empty() && !bank_comment(comment)) lose(Lost::comment);
  for (const char* call : {"URCALL", "RPT1CALL", "RPT2CALL", "DVCODE"})
    if (!field(call).empty()) lose(Lost::dstar);
  return lost;
}

}  // namespace

void read_chirp(std::string_view bytes, bool lossy, Imported& in, Placer& placer) {
  bool have_header = false;
  bool stop = false;
  ChirpColumns cols;
  read_csv(bytes, in.notes, [&](const Record& rec) {
    if (stop) return;
    if (!have_header) {
      have_header = true;
      stop = !read_header(rec, in.notes, cols);
      return;
    }
    if (short_row(rec, cols.count, in.notes)) return;
    Entry e;
    if (!read_memory(rec, cols, lossy, in.notes, e)) return;
    e.lost = lost_values(rec, cols, e.ch.freq);
    if (e.ch.freq == 0) return;  // CHIRP's own empty memory
    placer.add(std::move(e));
  });
  if (!have_header && !in.failed()) in.notes.push_back({1, true, "no header line (Location,Name,Frequency,...)"});
}

}  // namespace formats
