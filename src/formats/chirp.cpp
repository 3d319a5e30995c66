// CHIRP's generic CSV file: one row per memory, columns found by their
// header names, frequencies in MHz with six decimals, CR LF line ends.
#include <cstdio>
#include <map>

#include "formats/bc125at.h"
#include "formats/check.h"
#include "formats/csv.h"
#include "formats/fieldmap.h"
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

// The columns from Tone to CrossMode for a channel's tone: CHIRP's own
// values of a new memory for none, TSQL for a CTCSS tone (the tone the
// radio listens for, in cToneFreq, and the same sent in rToneFreq), DTCS
// for a DCS code.
std::string tone_columns(int code) {
  if (model::ctcss_tenths(code)) {
    const std::string hz = model::tone_text(code);
    return "TSQL," + hz + "," + hz + ",023,NN,023,Tone->Tone,";
  }
  if (int d = model::dcs_number(code)) {
    char dcs[8];
    std::snprintf(dcs, sizeof dcs, "%03d", d);
    return std::string("DTCS,88.5,88.5,") + dcs + ",NN," + dcs + ",Tone->Tone,";
  }
  return ",88.5,88.5,023,NN,023,Tone->Tone,";
}

// A CTCSS tone in CHIRP's text ("123.0"), -1 for one the scanner lacks.
int ctcss_of(const std::string& text) {
  float hz = 0;
  if (!parse_mhz(text, hz)) return -1;
  return model::ctcss_code(static_cast<int>(hz * 10.0f + 0.5f));
}

// A DCS code in CHIRP's text ("023", "23"), -1 for one the scanner lacks.
int dcs_of(const std::string& text) {
  std::int64_t n = 0;
  if (!parse_whole(text, 3, false, n)) return -1;
  return model::dcs_code(static_cast<int>(n));
}

// What the scanner listens for, from the tone columns: TSQL's cToneFreq,
// DTCS's code (normal polarity), Cross's receive side.  "Tone" is what a
// radio sends to open a repeater, not what it listens for: a scanner set
// to it would stay silent for a repeater that does not send it back, so it
// is not kept (nor are the reversed squelch modes TSQL-R and DTCS-R).  -1
// where something is not kept; `sent` tells of a transmit side not kept.
template <class Field>
int chirp_tone(Field field, bool& sent) {
  const std::string mode = field("Tone");
  sent = false;
  if (mode.empty()) return model::tone::none;
  if (mode == "TSQL") return ctcss_of(field("cToneFreq"));
  const std::string polarity = field("DtcsPolarity");
  if (mode == "DTCS") return polarity.empty() || polarity == "NN" ? dcs_of(field("DtcsCode")) : -1;
  if (mode == "Cross") {
    const std::string cross = field("CrossMode");
    const std::size_t arrow = cross.find("->");
    if (arrow == std::string::npos) return -1;
    sent = arrow > 0;
    const std::string rx = cross.substr(arrow + 2);
    if (rx.empty()) return model::tone::none;
    if (rx == "Tone") return ctcss_of(field("cToneFreq"));
    if (rx == "DTCS") return polarity.size() == 2 && polarity[1] == 'N' ? dcs_of(field("RxDtcsCode")) : -1;
  }
  return -1;
}

}  // namespace

Exported export_chirp(const ChannelArray& table, int bank) {
  Exported out;
  out.bytes = kHeader;
  out.bytes += "\r\n";
  for_each_exported(table, bank, out.notes, [&](int n, const CHANNEL& ch, const OnStep& f) {
    const model::Fields& fields = ch.fields;
    // CHIRP's Skip: S passes the memory over in a scan (the lockout), P
    // makes it a priority one; a memory has one or the other.
    const char* skip = fields.lockout ? "S" : fields.priority ? "P" : "";
    const std::string unkept = unkept_fields(fields, {true, true, true, false});
    if (!unkept.empty())
      out.notes.push_back(
          {2 * n - 1, false, "channel " + std::to_string(n) + ": CHIRP's file has no place for " + unkept});
    out.bytes += std::to_string(n) + "," + csv_field(name_to_utf8(ch.name)) + "," + hz_text(f.hz);
    out.bytes += ",,0.000000," + tone_columns(fields.tone) + chirp_mode(fields.modulation, f.hz) + "," + f.step + "," +
                 skip + "," + kPower + ",Bank " + std::to_string(model::bank1_of(n)) + ",,,,\r\n";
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

// The memory's fields the list keeps into e.ch.fields, and what it has no
// place for into e.lost (bits 1 << Lost); a value the export writes anyway
// (50 W, the bank's comment) is not lost.
void row_fields(const Record& rec, const ChirpColumns& cols, Entry& e) {
  const float mhz = e.ch.freq;
  auto lose = [&](Lost kind) { e.lost |= 1u << static_cast<unsigned>(kind); };
  auto field = [&](const char* name) { return named_field(cols.column, rec, name); };
  // CHIRP keeps an Offset on every memory (0.600000 on a new one) and
  // uses it only with a Duplex of +, - or split.
  const std::string duplex = field("Duplex");
  if (duplex == "+" || duplex == "-" || duplex == "split") lose(Lost::duplex);
  bool sent = false;
  const int tone = chirp_tone(field, sent);
  if (tone >= 0) e.ch.fields.tone = static_cast<std::uint8_t>(tone);
  if (tone < 0 || sent) lose(Lost::tone);
  const std::string mode = field("Mode");
  const std::int64_t hz = exportable(mhz) ? on_step(to_100hz(mhz)).hz : 0;
  if (!mode.empty() && exportable(mhz) && !imported_mode(mode, hz, e.ch.fields.modulation)) lose(Lost::mode);
  const std::string power = field("Power");
  if (!power.empty() && !default_power(power)) lose(Lost::power);
  const std::string skip = field("Skip");
  e.ch.fields.lockout = skip == "S";
  e.ch.fields.priority = skip == "P";
  const std::string comment = field("Comment");
  if (!comment.empty() && !bank_comment(comment)) lose(Lost::comment);
  for (const char* call : {"URCALL", "RPT1CALL", "RPT2CALL", "DVCODE"})
    if (!field(call).empty()) lose(Lost::dstar);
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
    row_fields(rec, cols, e);
    if (e.ch.freq == 0) return;  // CHIRP's own empty memory
    placer.add(std::move(e));
  });
  if (!have_header && !in.failed()) in.notes.push_back({1, true, "no header line (Location,Name,Frequency,...)"});
}

}  // namespace formats
