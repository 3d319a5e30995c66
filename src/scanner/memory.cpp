#include "scanner/memory.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>

#include "formats/bc125at.h"
#include "formats/csv.h"
#include "formats/fieldmap.h"
#include "formats/frequency.h"

namespace scanner {

using formats::csv_field;
using formats::lower;
using formats::mhz_text;
using formats::NoteList;
using formats::parse_whole;
using formats::Record;
using formats::trim;

namespace {


// A frequency in MHz with at most four decimals, as a count of 100 Hz.
bool parse_units(const std::string& text, std::int64_t& units) {
  // Without a dot, substr(0, npos) takes the whole text and the fraction is empty. A second dot
  // ends up in the fraction and fails the digit test, as does a sign anywhere.
  std::size_t dot = text.find('.');
  std::string whole = text.substr(0, dot);
  std::string frac = dot == std::string::npos ? "" : text.substr(dot + 1);
  // A bare "." is refused, but ".5" and "5." pass. Four digits on each side keep the result at
  // 99999999 or below.
  if ((whole.empty() && frac.empty()) || whole.size() > 4 || frac.size() > 4) return false;
  for (char c : whole + frac)
    if (c < '0' || c > '9') return false;
  // Padding on the right gives the decimals their weight: "156.8" has the fraction "8", which
  // becomes "8000", so units is 156 * 10000 + 8000 = 1568000.
  frac.resize(4, '0');
  std::int64_t w = 0, f = 0;
  if (!whole.empty()) std::from_chars(whole.data(), whole.data() + whole.size(), w);
  std::from_chars(frac.data(), frac.data() + frac.size(), f);
  units = w * 10000 + f;
  return true;
}

// Leaves flag as it was when the text is neither a yes nor a no, so the caller must look at the
// result before relying on it.
bool parse_flag(const std::string& text, bool& flag) {
  std::string t = lower(text);
  if (t == "yes" || t == "1" || t == "true") {
    flag = true;
  } else if (t == "no" || t == "0" || t == "false") {
    flag = false;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// An empty name passes. A byte above 0x7F is refused whether char is signed (it is then below
// 0x20) or unsigned (above 0x7E).
bool link_name_ok(std::string_view name) {
  if (name.size() > 16) return false;
  for (char c : name)
    if (c < 0x20 || c > 0x7E || c == ',') return false;
  return true;
}

std::string upload_name(const char* description) {
  // Looks at no more than 30 bytes, so a description that fills its field without a closing zero
  // is not read past its end.
  std::string text(description, strnlen(description, 30));
  const std::size_t b = text.find_first_not_of(' ');
  text = b == std::string::npos ? std::string() : text.substr(b, text.find_last_not_of(' ') - b + 1);
  // Cut before the characters are replaced: each one yields exactly one below, so the length stays
  // at 16 or less.
  if (text.size() > 16) text.resize(16);
  std::string out;
  for (char c : text) {
    if (link_name_ok(std::string_view(&c, 1))) {
      out.push_back(c);
    } else {
      // The plain letter of an accented one, as every other name the
      // companion writes for the scanner has it; '?' else.
      const char one[2] = {c, 0};
      const std::string plain = formats::bc125at_name(one);
      // Anything but exactly one character back counts as having no plain letter, which keeps one
      // character out for each one in.
      out.push_back(plain.size() == 1 ? plain[0] : '?');
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string tone_text(int code) { return formats::bc125at_tone_text(code); }

int tone_code(std::string_view text) { return formats::bc125at_tone_code(text); }

std::string freq_text(std::int64_t units) { return units == 0 ? "empty" : mhz_text(units, 4) + " MHz"; }

std::string shown_channel(const Channel& ch) {
  if (ch.empty()) return "empty";
  std::string out(1, '"');  // not "\"" + ...: a false -Wrestrict from g++ 12 at -O2
  out += trim(ch.name);
  out += "\" ";
  out += freq_text(ch.freq);
  return out;
}

std::string scanner_csv(const ScannerMemory& memory) {
  std::string out = formats::kScannerCsvHeader;
  for (int b = 1; b <= model::kBanks; ++b) {
    out += "# Bank " + std::to_string(b) + "\n";
    const int first = formats::scanner_first_of_bank1(b);
    for (int n = first; n < first + formats::kScannerBankChannels; ++n) {
      const scanner::Channel& ch = memory[static_cast<std::size_t>(n)];
      out += std::to_string(n) + "," + csv_field(trim(ch.name)) + ",";
      if (!ch.empty()) out += mhz_text(ch.freq, 4);
      out += "," + ch.mod + "," + tone_text(ch.tone) + "," + std::to_string(ch.delay) + "," +
             (ch.lockout ? "yes" : "no") + "," + (ch.priority ? "yes" : "no") + "\n";
    }
  }
  return out;
}

namespace {

// The columns of a BC125AT CSV, and where each one is in a row.
namespace column {
// The order matters: each value is the column's place in a file without a header and its index
// into kNames. kCols must stay last, as it is the count.
enum Col { channel, name, frequency, modulation, tone, delay, lockout, priority, kCols };
}  // namespace column
using column::kCols;
using Columns = std::array<int, kCols>;

// Where the columns are: by the header's names where the first record is a
// header (first is then 1), else in the order the header has them.  False
// when the header has no Frequency column (noted).
bool read_header(const std::vector<Record>& records, NoteList& notes, Columns& where, std::size_t& first) {
  // In lower case, since the header's fields are lowered before they are compared, and in the
  // order of Col.
  static const char* const kNames[kCols] = {"channel", "name",  "frequency", "modulation",
                                            "ctcss/dcs", "delay", "lockout",   "priority"};
  for (int c = 0; c < kCols; ++c) where[c] = c;
  first = 0;
  // Only a first field of "channel" makes the record a header. Otherwise it is data, read with the
  // default places set above.
  if (records.empty() || records[0].fields.empty() || lower(trim(records[0].fields[0])) != "channel") return true;
  // From here -1 means the header lacks the column, and its fields then read as blank. For
  // "Channel,Frequency,Name", name gets 2, frequency 1 and the rest stay -1.
  for (int& w : where) w = -1;
  for (std::size_t k = 0; k < records[0].fields.size(); ++k)
    for (int c = 0; c < kCols; ++c)
      if (lower(trim(records[0].fields[k])) == kNames[c]) where[c] = static_cast<int>(k);
  // Frequency is the one column that must be there: without it each row would read as an empty
  // channel, and the upload would erase what the scanner holds there.
  if (where[column::frequency] < 0) {
    notes.push_back({records[0].line, true, "the header has no Frequency column"});
    return false;
  }
  first = 1;
  return true;
}

// The fields of a row that holds a frequency, after it: each one given is
// set in f; false when one is not what the scanner takes (each such one
// said through bad).
template <class Field, class Bad>
bool read_settings(Field field, Bad bad, Fields& f) {
  // Cleared rather than returned on, so that every bad field of the row is reported at once. A
  // refused value may still be stored in f, which is harmless only because the caller drops the
  // row on false.
  bool ok = true;
  std::string v;
  if (!(v = field(column::name)).empty()) {
    if (!link_name_ok(v)) {
      bad("Name", v);
      ok = false;
    }
    f.name = v;
  }
  if (!(v = field(column::modulation)).empty()) {
    const std::string m = formats::upper(v);
    if (!scanner::valid_mod(m)) {
      bad("Modulation", v);
      ok = false;
    }
    f.mod = m;
  }
  if (!(v = field(column::tone)).empty()) {
    int code = tone_code(v);
    if (code < 0) {
      bad("CTCSS/DCS", v);
      ok = false;
    }
    f.tone = code;
  }
  if (!(v = field(column::delay)).empty()) {
    std::int64_t d = 0;
    if (!parse_whole(v, 3, true, d) || !scanner::valid_delay(static_cast<int>(d))) {
      bad("Delay", v);
      ok = false;
    }
    f.delay = static_cast<int>(d);
  }
  bool flag = false;
  if (!(v = field(column::lockout)).empty()) {
    if (!parse_flag(v, flag)) {
      bad("Lockout", v);
      ok = false;
    }
    f.lockout = flag;
  }
  if (!(v = field(column::priority)).empty()) {
    if (!parse_flag(v, flag)) {
      bad("Priority", v);
      ok = false;
    }
    f.priority = flag;
  }
  return ok;
}

}  // namespace

std::vector<ScannerRow> read_scanner_csv(std::string_view bytes, NoteList& notes) {
  std::vector<ScannerRow> rows;
  // A backup holds 500 rows: they are all kept, so the header can be read
  // before them.
  std::vector<Record> records;
  read_csv(bytes, notes, [&](const Record& r) { records.push_back(r); });
  Columns where;
  std::size_t first = 0;
  if (!read_header(records, notes, where, first)) return rows;
  // Channel number to the line that first gave it. A number is entered before its frequency is
  // checked, so a row dropped later still makes a second one a repeat.
  std::map<int, int> seen;
  for (std::size_t r = first; r < records.size(); ++r) {
    const Record& rec = records[r];
    // A column the header lacks and a row too short to reach it both give an empty string, so
    // short rows need no special case.
    auto field = [&](int c) {
      return where[c] >= 0 && static_cast<std::size_t>(where[c]) < rec.fields.size() ? trim(rec.fields[where[c]])
                                                                                       : std::string();
    };
    auto bad = [&](const char* what, const std::string& value) {
      notes.push_back({rec.line, true, std::string(what) + " \"" + value + "\" is not one the scanner takes"});
    };
    ScannerRow row;
    row.line = rec.line;
    std::int64_t index = 0;
    // The upper bound matters beyond this file's syntax: plan_upload uses the index on the channel
    // array unchecked.
    if (!parse_whole(field(column::channel), 3, false, index) || index < 1 || index > scanner::kMemoryChannels) {
      bad("Channel", field(column::channel));
      continue;
    }
    row.index = static_cast<int>(index);
    // emplace leaves an existing entry alone, so a third row for the same channel is also told the
    // line of the first.
    if (auto [at, fresh] = seen.emplace(row.index, rec.line); !fresh) {
      notes.push_back({rec.line, true,
                       "channel " + std::to_string(row.index) + " is given again (first on line " +
                           std::to_string(at->second) + ")"});
      continue;
    }
    const std::string v = field(column::frequency);
    // A blank frequency keeps this 0, the same as a written "0" or "0.0000".
    std::int64_t units = 0;
    if (!v.empty() && !parse_units(v, units)) {
      bad("Frequency", v);
      continue;
    }
    // Set even when it is 0, so each row returned has a frequency. For 0 the settings are not even
    // read, and a bad value among them raises no error.
    row.fields.freq = units;
    // An empty channel: the rest of the row means nothing.
    if (units == 0 || read_settings(field, bad, row.fields)) rows.push_back(row);
  }
  return rows;
}

}  // namespace scanner
