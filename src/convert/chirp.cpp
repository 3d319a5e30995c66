// CHIRP's generic CSV file: one row per memory, columns found by their
// header names, frequencies in MHz with six decimals, CR LF line ends.
#include <cstdio>
#include <map>

#include "convert/convert.h"

namespace convert {

namespace {

constexpr const char* kHeader =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,RxDtcsCode,"
    "CrossMode,Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE";

// The tuning step CHIRP itself picks for the frequency: 5 kHz, else
// 12.5 kHz, else 6.25 kHz, else 2.5 kHz; 5 kHz for a frequency no step
// reaches.  In units of 100 Hz: a multiple of 50, of 125 or of 25 (an odd
// multiple of 6.25 kHz always ends in 50 Hz, so 6.25 never comes up once
// rounded, and a multiple of 12.5 kHz is already one of 6.25).
const char* tuning_step(std::int64_t units) {
  if (units % 50 == 0) return "5.00";
  if (units % 125 == 0) return "12.50";
  if (units % 25 == 0) return "2.50";
  return "5.00";
}

}  // namespace

Exported export_chirp(const Table& table) {
  Exported out;
  out.bytes = kHeader;
  out.bytes += "\r\n";
  for (int n = 1; n <= 400; ++n) {
    const CHANNEL& ch = table[n];
    if (!(ch.freq > 0)) continue;
    std::int64_t units = to_100hz(ch.freq);
    out.bytes += std::to_string(n) + "," + csv_field(name_to_utf8(ch.name)) + "," + mhz_text(units, 6) +
                 ",,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM," + tuning_step(units) + ",,,Bank " +
                 std::to_string((n - 1) / 40 + 1) + ",,,,\r\n";
  }
  return out;
}

Imported import_chirp(std::string_view bytes, bool force) {
  Imported in;
  std::vector<Record> records = read_csv(bytes, in.notes);
  if (in.failed()) return in;
  if (records.empty()) {
    in.notes.push_back({1, true, "no header line (Location,Name,Frequency,...)"});
    return in;
  }
  const Record& header = records.front();
  std::map<std::string, std::size_t> column;
  for (std::size_t c = 0; c < header.fields.size(); ++c) column.emplace(trim(header.fields[c]), c);
  for (const char* needed : {"Location", "Frequency"}) {
    if (!column.count(needed)) {
      in.notes.push_back({header.line, true, std::string("the header has no ") + needed + " column"});
      return in;
    }
  }
  const std::size_t loc_col = column["Location"];
  const std::size_t freq_col = column["Frequency"];
  const bool has_name = column.count("Name") != 0;
  const std::size_t name_col = has_name ? column["Name"] : 0;
  std::map<std::int64_t, int> seen;  // channel -> line
  for (std::size_t r = 1; r < records.size(); ++r) {
    const Record& rec = records[r];
    if (rec.fields.size() < header.fields.size()) {
      in.notes.push_back({rec.line, true,
                          "the row has " + std::to_string(rec.fields.size()) + " fields, the header " +
                              std::to_string(header.fields.size())});
      continue;
    }
    std::int64_t location = 0;
    if (!parse_whole(rec.fields[loc_col], 9, true, location)) {
      in.notes.push_back({rec.line, true, "Location \"" + rec.fields[loc_col] + "\" is not a whole number"});
      continue;
    }
    float mhz = 0;
    if (!parse_mhz(rec.fields[freq_col], mhz)) {
      in.notes.push_back({rec.line, true, "Frequency \"" + rec.fields[freq_col] + "\" is not a number of MHz"});
      continue;
    }
    if (location < 1 || location > 400) {
      in.notes.push_back({rec.line, false, "Location " + std::to_string(location) + " is not a channel (1 to 400): skipped"});
      continue;
    }
    auto [it, fresh] = seen.emplace(location, rec.line);
    if (!fresh) {
      in.notes.push_back({rec.line, false,
                          "Location " + std::to_string(location) + " again (first on line " + std::to_string(it->second) +
                              "): this row is kept"});
      it->second = rec.line;
    }
    CHANNEL& ch = in.table[static_cast<std::size_t>(location)];
    name_from_utf8(has_name ? rec.fields[name_col] : std::string(), rec.line, force, in.notes, ch.name);
    ch.freq = mhz;
  }
  return in;
}

}  // namespace convert
