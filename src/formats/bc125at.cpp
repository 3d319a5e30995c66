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
#include "formats/placer.h"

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
    for (int i = 1; i <= model::kBankChannels; ++i) {
      const int n = model::kBankChannels * (b - 1) + i;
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

void read_bc125at(std::string_view bytes, bool lossy, Imported& in, Placer& placer) {
  bool have_header = false;
  bool stop = false;
  std::map<std::string, std::size_t> column;
  std::size_t chan_col = 0, name_col = 1, freq_col = 2;
  bool has_name = true;
  auto field = [&](const Record& rec, const char* name) { return named_field(column, rec, name); };
  read_csv(bytes, in.notes, [&](const Record& rec) {
    if (stop) return;
    if (!have_header) {
      have_header = true;
      // bc125csv takes the first line for the header whatever it holds, so
      // a file without one would lose its first channel there.
      if (rec.fields.empty() || trim(rec.fields[0]) != "Channel") {
        in.notes.push_back({rec.line, true, "the header (Channel,Name,Frequency,...) is missing"});
        stop = true;
        return;
      }
      for (std::size_t c = 0; c < rec.fields.size(); ++c) column.emplace(trim(rec.fields[c]), c);
      if (!column.count("Frequency")) {
        in.notes.push_back({rec.line, true, "the header has no Frequency column"});
        stop = true;
        return;
      }
      freq_col = column["Frequency"];
      has_name = column.count("Name") != 0;
      if (has_name) name_col = column["Name"];
      return;
    }
    const std::size_t need = std::max({chan_col, freq_col, has_name ? name_col : 0}) + 1;
    std::string freq_text = freq_col < rec.fields.size() ? trim(rec.fields[freq_col]) : std::string();
    // bc125csv takes "154.4300 MHz" (any case, blanks or none before it).
    if (freq_text.size() >= 3 && strcasecmp(freq_text.c_str() + freq_text.size() - 3, "mhz") == 0)
      freq_text = trim(freq_text.substr(0, freq_text.size() - 3));
    float mhz = 0;
    if (!freq_text.empty() && !parse_mhz(freq_text, mhz)) {
      in.notes.push_back({rec.line, true, "Frequency \"" + printable(freq_text) + "\" is not a number of MHz"});
      return;
    }
    if (freq_text.empty() || mhz == 0) return;  // an empty channel
    if (rec.fields.size() < need) {
      in.notes.push_back({rec.line, true, "the row has " + std::to_string(rec.fields.size()) + " fields"});
      return;
    }
    std::int64_t c = 0;
    if (trim(rec.fields[chan_col]).empty()) {
      // bc125csv passes over a row without a channel number.
      in.notes.push_back({rec.line, false, "the row has no Channel: skipped"});
      ++in.summary.skipped;
      return;
    }
    if (!parse_whole(rec.fields[chan_col], 9, false, c)) {
      in.notes.push_back({rec.line, true, "Channel \"" + printable(rec.fields[chan_col]) + "\" is not a whole number"});
      return;
    }
    Entry e;
    e.line = rec.line;
    e.label = "Channel " + std::to_string(c);
    e.channel = tunelog_channel(c);
    if (c < 1 || c > kScannerChannels)
      e.why = e.label + " is not a scanner channel (1 to 500)";
    else if (e.channel == 0)
      e.why = e.label + " is channel " + std::to_string((c - 1) % kScannerBankChannels + 1) + " of bank " +
              std::to_string((c - 1) / kScannerBankChannels + 1) + "; TUNELOG's banks hold 40";
    // The scanner keeps no blanks at the ends of a name.
    name_from_utf8(has_name ? trim(rec.fields[name_col]) : std::string(), rec.line, lossy, in.notes, e.ch.name);
    e.ch.freq = mhz;
    auto lose = [&](Lost kind) { e.lost |= 1u << static_cast<unsigned>(kind); };
    // Every field is the scanner's own and kept as it is: AUTO stays AUTO,
    // an FM stays FM.  A value the scanner does not take is not kept.
    model::Fields& f = e.ch.fields;
    const std::string modulation = field(rec, "Modulation");
    if (!modulation.empty() && !model::parse_modulation(modulation, f.modulation)) lose(Lost::mode);
    const std::string tone = field(rec, "CTCSS/DCS");
    const int code = tone.empty() ? model::tone::none : bc125at_tone_code(tone);
    if (code >= 0)
      f.tone = static_cast<std::uint8_t>(code);
    else
      lose(Lost::tone);
    const std::string delay = field(rec, "Delay");
    std::int64_t d = 2;
    if (!delay.empty() && (!parse_whole(delay, 3, true, d) || !model::valid_delay(static_cast<int>(d))))
      lose(Lost::delay);
    else
      f.delay = static_cast<std::int8_t>(d);
    f.lockout = flag_on(field(rec, "Lockout"));
    f.priority = flag_on(field(rec, "Priority"));
    placer.add(std::move(e));
  });
}

}  // namespace formats
