// The BC125AT scanner's channel list as the bc125csv tool keeps it: a
// header, a "# Bank N" comment before each bank, one row per channel, LF
// line ends.  The scanner has 10 banks of 50: channel i of bank b is the
// scanner's channel 50 (b - 1) + i.
#include <algorithm>
#include <cctype>
#include <strings.h>
#include <cstring>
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

constexpr std::size_t kMaxScannerName = 16;

bool scanner_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("!@#$%&*()-/<>.? ", c) != nullptr;
}

// The plain letter of an accented one (code page 437), 0 for none.
char plain_letter(unsigned char c) {
  static const char kPlain[] = "CueaaaaceeeiiiAAE";  // 0x80 to 0x90
  if (c >= 0x80 && c <= 0x90) return kPlain[c - 0x80];
  switch (c) {
    case 0x93: case 0x94: case 0x95: case 0xA2: return 'o';
    case 0x96: case 0x97: case 0xA3: return 'u';
    case 0x98: return 'y';
    case 0x99: return 'O';
    case 0x9A: return 'U';
    case 0xA0: return 'a';
    case 0xA1: return 'i';
    case 0xA4: return 'n';
    case 0xA5: return 'N';
    default: return 0;
  }
}

// Lockout and Priority as bc125csv reads them: 1, yes or true, in any case.
bool flag_on(const std::string& value) {
  const std::string v = upper(value);
  return v == "1" || v == "YES" || v == "TRUE";
}

}  // namespace

bool scanner_name_ok(const char* name) {
  std::size_t len = strnlen(name, 30);
  if (len > kMaxScannerName) return false;
  for (std::size_t i = 0; i < len; ++i)
    if (!scanner_char(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

bool bc125at_receives(std::int64_t units) {
  struct Band {
    std::int64_t low, high;  // MHz, both ends received
  };
  static constexpr Band kBands[] = {{25, 54}, {108, 174}, {225, 380}, {400, 512}};
  for (const Band& b : kBands)
    if (units >= b.low * 10000 && units <= b.high * 10000) return true;
  return false;
}

ScannerName bc125at_name_of(const char* description) {
  ScannerName out;
  const std::size_t len = strnlen(description, 30);
  std::size_t b = 0;
  std::size_t e = len;
  while (b < e && description[b] == ' ') ++b;
  while (e > b && description[e - 1] == ' ') --e;
  out.trimmed = b > 0 || e < len;
  if (e - b > kMaxScannerName) {
    out.cut = true;
    e = b + kMaxScannerName;
  }
  for (std::size_t k = b; k < e; ++k) {
    auto c = static_cast<unsigned char>(description[k]);
    if (scanner_char(c)) {
      out.name.push_back(static_cast<char>(c));
    } else {
      char p = plain_letter(c);
      out.name.push_back(p ? p : '?');
      out.replaced = true;
    }
  }
  // The scanner drops the blanks a cut leaves at the end, so names that
  // differ only there would become one.
  while (!out.name.empty() && out.name.back() == ' ') out.name.pop_back();
  return out;
}

std::string bc125at_name(const char* description) { return bc125at_name_of(description).name; }

Exported export_bc125at(const ChannelArray& table, int bank) {
  Exported out;
  out.bytes = kScannerCsvHeader;
  for (int b = 1; b <= model::kBanks; ++b) {
    if (bank > 0 && b != bank) continue;
    out.bytes += "# Bank " + std::to_string(b) + "\n";
    const int first = model::first_of_bank1(b);
    for (int n = first; n < first + model::kBankChannels; ++n) {
      const CHANNEL& ch = table[n];
      if (ch.freq == 0) continue;
      std::int64_t units = 0;
      if (!export_units(n, ch, out.notes, units)) continue;
      ScannerName name = bc125at_name_of(ch.name);
      std::string what;
      if (name.cut) what = "cut to 16 characters";
      if (name.replaced) what += std::string(what.empty() ? "" : ", ") + "characters the scanner lacks replaced";
      if (!what.empty())
        out.notes.push_back(
            {2 * n - 1, false, "channel " + std::to_string(n) + ": name " + what + ": \"" + name.name + "\""});
      // Four decimals: the scanner works in steps of 100 Hz.
      const model::Fields& f = ch.fields;
      out.bytes += std::to_string(scanner_channel(n)) + "," + name.name + "," + mhz_text(units, 4) + "," +
                   model::modulation_name(f.modulation) + "," + bc125at_tone_text(f.tone) + "," +
                   std::to_string(f.delay) + "," + (f.lockout ? "yes" : "no") + "," + (f.priority ? "yes" : "no") +
                   "\n";
    }
  }
  return out;
}

namespace {

// The columns a BC125AT CSV's header names; without a header of names the
// columns are bc125csv's first three.
struct ScannerColumns {
  std::map<std::string, std::size_t> column;
  std::size_t channel = 0, name = 1, frequency = 2;
  bool has_name = true;
};

// The header line's columns into cols; false, with the error noted, when
// it is no header or lacks the Frequency column.
bool read_header(const Record& rec, NoteList& notes, ScannerColumns& cols) {
  // bc125csv takes the first line for the header whatever it holds, so
  // a file without one would lose its first channel there.
  if (rec.fields.empty() || trim(rec.fields[0]) != "Channel") {
    notes.push_back({rec.line, true, "the header (Channel,Name,Frequency,...) is missing"});
    return false;
  }
  for (std::size_t c = 0; c < rec.fields.size(); ++c) cols.column.emplace(trim(rec.fields[c]), c);
  if (!cols.column.count("Frequency")) {
    notes.push_back({rec.line, true, "the header has no Frequency column"});
    return false;
  }
  cols.frequency = cols.column["Frequency"];
  cols.has_name = cols.column.count("Name") != 0;
  if (cols.has_name) cols.name = cols.column["Name"];
  return true;
}

// A row's frequency into mhz, 0 for an empty channel; false, with the
// error noted, for one that is not a number.
bool row_frequency(const Record& rec, const ScannerColumns& cols, NoteList& notes, float& mhz) {
  std::string text = cols.frequency < rec.fields.size() ? trim(rec.fields[cols.frequency]) : std::string();
  // bc125csv takes "154.4300 MHz" (any case, blanks or none before it).
  if (text.size() >= 3 && strcasecmp(text.c_str() + text.size() - 3, "mhz") == 0)
    text = trim(text.substr(0, text.size() - 3));
  mhz = 0;
  if (!text.empty() && !parse_mhz(text, mhz)) {
    notes.push_back({rec.line, true, "Frequency \"" + printable(text) + "\" is not a number of MHz"});
    return false;
  }
  return true;
}

// A row's channel number into c; false, with the error or the warning
// noted, for a row too short to hold its columns or one without a channel
// number (skipped, as bc125csv passes over it) or with another text there.
bool row_channel(const Record& rec, const ScannerColumns& cols, Imported& in, std::int64_t& c) {
  const std::size_t need = std::max({cols.channel, cols.frequency, cols.has_name ? cols.name : 0}) + 1;
  if (rec.fields.size() < need) {
    in.notes.push_back({rec.line, true, "the row has " + std::to_string(rec.fields.size()) + " fields"});
    return false;
  }
  if (trim(rec.fields[cols.channel]).empty()) {
    in.notes.push_back({rec.line, false, "the row has no Channel: skipped"});
    ++in.summary.skipped;
    return false;
  }
  if (!parse_whole(rec.fields[cols.channel], 9, false, c)) {
    in.notes.push_back(
        {rec.line, true, "Channel \"" + printable(rec.fields[cols.channel]) + "\" is not a whole number"});
    return false;
  }
  return true;
}

// Scanner channel c of mhz as the channel it gives: TUNELOG's channel, or
// why it has none, and the name.
Entry scanner_entry(const Record& rec, const ScannerColumns& cols, std::int64_t c, float mhz, bool lossy,
                    NoteList& notes) {
  Entry e;
  e.line = rec.line;
  e.label = "Channel " + std::to_string(c);
  e.channel = tunelog_channel(c);
  if (c < 1 || c > kScannerChannels) {
    e.why = e.label + " is not a scanner channel (1 to 500)";
  } else if (e.channel == 0) {
    const int bank = scanner_bank1_of(static_cast<int>(c));
    e.why = e.label + " is channel " + std::to_string(c - scanner_first_of_bank1(bank) + 1) + " of bank " +
            std::to_string(bank) + "; TUNELOG's banks hold 40";
  }
  // The scanner keeps no blanks at the ends of a name.
  name_from_utf8(cols.has_name ? trim(rec.fields[cols.name]) : std::string(), rec.line, lossy, notes, e.ch.name);
  e.ch.freq = mhz;
  return e;
}

// The row's fields into e.ch.fields, and what the list has no place for
// into e.lost (bits 1 << Lost).  Every field is the scanner's own and kept
// as it is: AUTO stays AUTO, an FM stays FM.  A value the scanner does not
// take is not kept.
void row_fields(const Record& rec, const ScannerColumns& cols, Entry& e) {
  auto lose = [&](Lost kind) { e.lost |= 1u << static_cast<unsigned>(kind); };
  auto field = [&](const char* name) { return named_field(cols.column, rec, name); };
  model::Fields& f = e.ch.fields;
  const std::string modulation = field("Modulation");
  if (!modulation.empty() && !model::parse_modulation(modulation, f.modulation)) lose(Lost::mode);
  const std::string tone = field("CTCSS/DCS");
  const int code = tone.empty() ? model::tone::none : bc125at_tone_code(tone);
  if (code >= 0)
    f.tone = static_cast<std::uint8_t>(code);
  else
    lose(Lost::tone);
  const std::string delay = field("Delay");
  std::int64_t d = 2;
  if (!delay.empty() && (!parse_whole(delay, 3, true, d) || !model::valid_delay(static_cast<int>(d))))
    lose(Lost::delay);
  else
    f.delay = static_cast<std::int8_t>(d);
  f.lockout = flag_on(field("Lockout"));
  f.priority = flag_on(field("Priority"));
}

}  // namespace

void read_bc125at(std::string_view bytes, bool lossy, Imported& in, Placer& placer) {
  bool have_header = false;
  bool stop = false;
  ScannerColumns cols;
  read_csv(bytes, in.notes, [&](const Record& rec) {
    if (stop) return;
    if (!have_header) {
      have_header = true;
      stop = !read_header(rec, in.notes, cols);
      return;
    }
    float mhz = 0;
    if (!row_frequency(rec, cols, in.notes, mhz)) return;
    if (mhz == 0) return;  // an empty channel
    std::int64_t c = 0;
    if (!row_channel(rec, cols, in, c)) return;
    Entry e = scanner_entry(rec, cols, c, mhz, lossy, in.notes);
    row_fields(rec, cols, e);
    placer.add(std::move(e));
  });
}

}  // namespace formats
