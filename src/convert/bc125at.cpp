// The BC125AT scanner's channel list as the bc125csv tool keeps it: a
// header, a "# Bank N" comment before each bank, one row per channel, LF
// line ends.  The scanner has 10 banks of 50: channel i of bank b is the
// scanner's channel 50 (b - 1) + i.
#include <algorithm>
#include <cstring>
#include <map>

#include "convert/convert.h"

namespace convert {

namespace {

constexpr const char* kHeader = "Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority\n";
constexpr std::size_t kMaxScannerName = 16;

bool scanner_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // The NUL test comes first because strchr also finds the string's terminator, which would let a
  // NUL pass.
  return c != '\0' && std::strchr("!@#$%&*()-/<>.? ", c) != nullptr;
}

// The plain letter of an accented one (code page 437), 0 for none.
char plain_letter(unsigned char c) {
  // Indexed from 0x80, so 0x81 gives u and 0x90, the 17th letter, gives E; its order and length
  // must match the range test below.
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

}  // namespace

// An empty name passes. The scan stops at 30 bytes, so a full field without a terminator is not
// read past that.
bool scanner_name_ok(const char* name) {
  std::size_t len = strnlen(name, 30);
  if (len > kMaxScannerName) return false;
  for (std::size_t i = 0; i < len; ++i)
    if (!scanner_char(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// Units are 100 Hz, 10000 to the MHz: 54 MHz is 540000 and still received, 540001 is not.
bool bc125at_receives(std::int64_t units) {
  struct Band {
    std::int64_t low, high;  // MHz, both ends received
  };
  static constexpr Band kBands[] = {{25, 54}, {108, 174}, {225, 380}, {400, 512}};
  for (const Band& b : kBands)
    if (units >= b.low * 10000 && units <= b.high * 10000) return true;
  return false;
}

// Trims the outer blanks, cuts to 16, then swaps characters one for one, so the length holds. A
// description of 20 bytes with 2 leading blanks becomes its bytes 3 to 18, with trimmed and cut
// both set.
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

// Walks 10 banks of 40 table channels and numbers them in the scanner's banks of 50, so table
// channel 41, the first of bank 2, is written as 51. A bank's comment line is written even when no
// channel in it is used.
Exported export_bc125at(const Table& table) {
  Exported out;
  out.bytes = kHeader;
  for (int b = 1; b <= 10; ++b) {
    out.bytes += "# Bank " + std::to_string(b) + "\n";
    for (int i = 1; i <= 40; ++i) {
      const int n = 40 * (b - 1) + i;
      const CHANNEL& ch = table[n];
      // The negated test also skips a NaN, for which freq <= 0 would be false.
      if (!(ch.freq > 0)) continue;
      std::size_t len = strnlen(ch.name, sizeof ch.name);
      std::string name;
      bool replaced = false;
      for (std::size_t k = 0; k < len && k < kMaxScannerName; ++k) {
        auto c = static_cast<unsigned char>(ch.name[k]);
        if (scanner_char(c)) {
          name.push_back(static_cast<char>(c));
        } else {
          char p = plain_letter(c);
          name.push_back(p ? p : '?');
          replaced = true;
        }
      }
      std::string what;
      if (len > kMaxScannerName) what = "cut to 16 characters";
      if (replaced) what += std::string(what.empty() ? "" : ", ") + "characters the scanner lacks replaced";
      if (!what.empty())
        out.notes.push_back({2 * n - 1, false, "channel " + std::to_string(n) + ": name " + what + ": \"" + name + "\""});
      // The name needs no CSV quoting: a comma or a double quote is not in the scanner's set and
      // has become ? by now.
      out.bytes += std::to_string(50 * (b - 1) + i) + "," + name + "," + mhz_text(to_100hz(ch.freq), 4) +
                   ",AUTO,none,2,no,no\n";
    }
  }
  return out;
}

Imported import_bc125at(std::string_view bytes, bool force) {
  Imported in;
  std::vector<Record> records = read_csv(bytes, in.notes);
  if (in.failed()) return in;
  // Positions for a file without a header, whose first record is then data.
  std::size_t chan_col = 0, name_col = 1, freq_col = 2;
  bool has_name = true;
  std::size_t first = 0;
  if (!records.empty() && !records[0].fields.empty() && trim(records[0].fields[0]) == "Channel") {
    std::map<std::string, std::size_t> column;
    // emplace keeps the first of two columns with the same name.
    for (std::size_t c = 0; c < records[0].fields.size(); ++c) column.emplace(trim(records[0].fields[c]), c);
    if (!column.count("Frequency")) {
      in.notes.push_back({records[0].line, true, "the header has no Frequency column"});
      return in;
    }
    freq_col = column["Frequency"];
    has_name = column.count("Name") != 0;
    if (has_name) name_col = column["Name"];
    first = 1;
  }
  // A bad row is noted and the loop goes on, so one run reports the problems of later rows too.
  for (std::size_t r = first; r < records.size(); ++r) {
    const Record& rec = records[r];
    const std::size_t need = std::max({chan_col, freq_col, has_name ? name_col : 0}) + 1;
    std::string freq_text = freq_col < rec.fields.size() ? trim(rec.fields[freq_col]) : std::string();
    float mhz = 0;
    if (!freq_text.empty() && !parse_mhz(freq_text, mhz)) {
      in.notes.push_back({rec.line, true, "Frequency \"" + freq_text + "\" is not a number of MHz"});
      continue;
    }
    // Tested before the field count and the channel number, so a row without a frequency is passed
    // over whatever else it holds.
    if (freq_text.empty() || mhz == 0) continue;  // an empty channel
    if (rec.fields.size() < need) {
      in.notes.push_back({rec.line, true, "the row has " + std::to_string(rec.fields.size()) + " fields"});
      continue;
    }
    std::int64_t c = 0;
    if (!parse_whole(rec.fields[chan_col], 9, false, c)) {
      in.notes.push_back({rec.line, true, "Channel \"" + rec.fields[chan_col] + "\" is not a whole number"});
      continue;
    }
    if (c < 1 || c > 500) {
      in.notes.push_back({rec.line, false, "Channel " + std::to_string(c) + " is not a scanner channel (1 to 500): skipped"});
      continue;
    }
    // Counting from 0 for the division keeps a bank's last channel in it: 50 gives bank 1, channel
    // 50, and 51 gives bank 2, channel 1.
    const long bank = (c - 1) / 50 + 1;
    const long i = (c - 1) % 50 + 1;
    // Without this, scanner channel 41 would land on table channel 41, the first of bank 2.
    if (i > 40) {
      in.notes.push_back({rec.line, false,
                          "Channel " + std::to_string(c) + " is channel " + std::to_string(i) + " of bank " +
                              std::to_string(bank) + "; TUNELOG's banks hold 40: skipped"});
      continue;
    }
    // The index runs from 1 to 400. When two rows name one channel, the later one's frequency
    // stands.
    CHANNEL& ch = in.table[static_cast<std::size_t>(40 * (bank - 1) + i)];
    name_from_utf8(has_name ? rec.fields[name_col] : std::string(), rec.line, force, in.notes, ch.name);
    ch.freq = mhz;
  }
  return in;
}

}  // namespace convert
