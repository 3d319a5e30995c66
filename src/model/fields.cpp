/*
 * Turns the channels' extra fields into a text file and back, one line a channel, and translates
 * tone, modulation and delay values to and from their texts. Reading splits the bytes into lines,
 * parses each into a temporary record, and copies its fields into the table when frequency and
 * description still match that channel. Other lines that are neither blank nor comments are
 * returned with a reason, and writing puts the ones it is handed at the end as comments. Reader
 * and writer share the same frequency and name helpers, so a written line can be matched again.
 */
#include "model/fields.h"

#include <cstdio>
#include <cstring>

#include "model/channel.h"
#include "model/decimal.h"
#include "model/format.h"

namespace model {

namespace {

// The scanner's CTCSS tones in tenths of a hertz (codes 64 to 113) and its
// DCS codes as written (codes 128 to 231), from its programming command list.
constexpr int kCtcssFirst = 64;
// An entry's code is its position plus kCtcssFirst, so 670 (67.0 Hz) is 64 and 2541 is 113. Moving
// or inserting an entry changes what later codes mean; the assertion below checks the counts, not
// the order.
constexpr int kCtcss[] = {670,  693,  719,  744,  770,  797,  825,  854,  885,  915,  948,  974,  1000,
                          1035, 1072, 1109, 1148, 1188, 1230, 1273, 1318, 1365, 1413, 1462, 1514, 1567,
                          1598, 1622, 1655, 1679, 1713, 1738, 1773, 1799, 1835, 1862, 1899, 1928, 1966,
                          1995, 2035, 2065, 2107, 2181, 2257, 2291, 2336, 2418, 2503, 2541};
constexpr int kDcsFirst = 128;
// Written as plain decimal integers without their leading zeros: 23 stands for DCS 023, code 128.
// The digits are octal in use but are matched here just as digits.
constexpr int kDcs[] = {23,  25,  26,  31,  32,  36,  43,  47,  51,  53,  54,  65,  71,  72,  73,  74,  114, 115,
                        116, 122, 125, 131, 132, 134, 143, 145, 152, 155, 156, 162, 165, 172, 174, 205, 212, 223,
                        225, 226, 243, 244, 245, 246, 251, 252, 255, 261, 263, 265, 266, 271, 274, 306, 311, 315,
                        325, 331, 332, 343, 346, 351, 356, 364, 365, 371, 411, 412, 413, 423, 431, 432, 445, 446,
                        452, 454, 455, 462, 464, 465, 466, 503, 506, 516, 523, 526, 532, 546, 565, 606, 612, 624,
                        627, 631, 632, 654, 662, 664, 703, 712, 723, 731, 732, 734, 743, 754};
constexpr int kCtcssCount = sizeof kCtcss / sizeof kCtcss[0];
constexpr int kDcsCount = sizeof kDcs / sizeof kDcs[0];
static_assert(kCtcssCount == 50 && kDcsCount == 104);

// Indexed by the value of Modulation, and parse_modulation casts the index back, so the order here
// must be that of the enumeration.
constexpr const char* kModulations[] = {"AUTO", "AM", "FM", "NFM"};

// Folds ASCII letters alone, so matching keywords does not depend on the process locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// A text in double quotes, appended piece by piece: "\"" + std::string
// draws a false -Wrestrict from g++ 12 at -O2.
std::string quoted(std::string_view text) {
  std::string out(1, '"');
  out += text;
  out += '"';
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Digits only, at most `max` of them; false for anything else.
bool digits(std::string_view s, std::size_t max, int& value) {
  // The length limit also keeps value from overflowing. On a bad character value holds the digits
  // read up to there, so callers use it only after true.
  if (s.empty() || s.size() > max) return false;
  value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// "123", "123.0", "67.05" is not a tone: at most one decimal.
bool tenths(std::string_view s, int& value) {
  std::size_t dot = s.find('.');
  int whole = 0, frac = 0;
  // With no point, dot is npos and the whole text is taken. Both sides of a point need digits:
  // "67" and "67.0" give 670, while "67." and ".5" are refused. Working in tenths allows an exact
  // integer comparison with the table.
  if (!digits(s.substr(0, dot), 3, whole)) return false;
  if (dot != std::string_view::npos && !digits(s.substr(dot + 1), 1, frac)) return false;
  value = whole * 10 + frac;
  return true;
}

// A frequency as the channel file writes it, with six decimals.
std::string frequency_text(float freq) {
  char line[64];
  const double v = static_cast<double>(freq);
  // A negative length means format_fixed left the number to printf, which needs the "C" locale to
  // be sure of a full stop as the decimal point.
  int len = format_fixed(line, sizeof line, v, 6, 0);
  if (len < 0) {
    decimal::CLocaleScope c_numbers;
    len = std::snprintf(line, sizeof line, "%f", v);
  }
  return std::string(line, len > 0 ? static_cast<std::size_t>(len) : 0);
}

// A view into the record itself, valid while the record lives and its name is unchanged. The bound
// stops the scan at the field's end if there is no NUL.
std::string_view name_of(const CHANNEL& ch) { return std::string_view(ch.name, strnlen(ch.name, sizeof ch.name)); }

// One line's parts; false with the reason where it cannot be read.
struct Line {
  int channel = 0;
  float freq = 0;
  // Points into the text given to parse_line, which must outlive this record.
  std::string_view description;
  Fields fields;
};

bool field(std::string_view token, Fields& f, std::string& why) {
  // A flag must come without "=" and a setting with it, so "lockout=1" and a bare "mod" both end
  // as unknown fields. If a key is repeated on a line, the last one counts.
  const std::size_t eq = token.find('=');
  const std::string_view key = token.substr(0, eq);
  const std::string_view value = eq == std::string_view::npos ? std::string_view() : token.substr(eq + 1);
  const bool has_value = eq != std::string_view::npos;
  if (same_text(key, "lockout") && !has_value) {
    f.lockout = true;
  } else if (same_text(key, "priority") && !has_value) {
    f.priority = true;
  } else if (same_text(key, "mod") && has_value) {
    // The comma operator stores the reason and then returns false; the other refusals here and in
    // parse_line use the same form.
    if (!parse_modulation(value, f.modulation)) return why = "unknown modulation " + quoted(value), false;
  } else if (same_text(key, "tone") && has_value) {
    int code = 0;
    if (!parse_tone(value, code)) return why = "unknown tone " + quoted(value), false;
    f.tone = static_cast<std::uint8_t>(code);
  } else if (same_text(key, "delay") && has_value) {
    bool minus = !value.empty() && value.front() == '-';
    int d = 0;
    // The sign is taken off first because digits accepts none: "-10" is read as 10 and checked as
    // -10, while "-3" has the right form but is not a valid delay.
    if (!digits(value.substr(minus ? 1 : 0), 2, d) || !valid_delay(minus ? -d : d))
      return why = "delay " + quoted(value) + " is not one the scanner has (-10, -5, 0 to 5)", false;
    f.delay = static_cast<std::int8_t>(minus ? -d : d);
  } else {
    return why = "unknown field " + quoted(token), false;
  }
  return true;
}

bool parse_line(std::string_view text, Line& out, std::string& why) {
  // First quote to last quote, so a description may hold quotes itself: "Say "hi"" gives Say "hi".
  // A lone quote makes both positions equal and is refused.
  const std::size_t open = text.find('"');
  const std::size_t close = text.rfind('"');
  if (open == std::string_view::npos || close == open) return why = "no description in double quotes", false;
  if (!trim(text.substr(close + 1)).empty()) return why = "text after the description's closing quote", false;
  // Left untrimmed, since read_fields compares it byte for byte with the channel's name.
  out.description = text.substr(open + 1, close - open - 1);
  std::string_view head = text.substr(0, open);
  std::vector<std::string_view> tokens;
  while (!(head = trim(head)).empty()) {
    std::size_t end = 0;
    while (end < head.size() && !blank(head[end])) ++end;
    tokens.push_back(head.substr(0, end));
    head.remove_prefix(end);
  }
  if (tokens.size() < 2) return why = "no channel number and frequency", false;
  if (!digits(tokens[0], 3, out.channel) || out.channel < 1 || out.channel > kChannels)
    return why = quoted(tokens[0]) + " is not a channel (1 to 400)", false;
  decimal::Scanner number;
  std::size_t taken = 0;
  while (taken < tokens[1].size() && number.take(tokens[1][taken])) ++taken;
  // The whole token must be a number: "154.4x" stops the scanner early, and "1.5e" is taken to its
  // end but has a whole length of just 3.
  if (taken != tokens[1].size() || number.whole_length() != taken || taken > 40)
    return why = quoted(tokens[1]) + " is not a frequency", false;
  out.freq = decimal::to_float(tokens[1].data(), taken);
  for (std::size_t i = 2; i < tokens.size(); ++i)
    if (!field(tokens[i], out.fields, why)) return false;
  return true;
}

}  // namespace

const char* modulation_name(Modulation m) {
  const auto i = static_cast<std::size_t>(m);
  // A value outside the table reads as AUTO instead of indexing past its end.
  return i < 4 ? kModulations[i] : "AUTO";
}

bool parse_modulation(std::string_view text, Modulation& m) {
  for (std::size_t i = 0; i < 4; ++i)
    if (same_text(text, kModulations[i])) {
      m = static_cast<Modulation>(i);
      return true;
    }
  return false;
}

bool valid_tone(int code) {
  return code == tone::none || code == tone::search || code == tone::no_tone ||
         (code >= kCtcssFirst && code < kCtcssFirst + kCtcssCount) ||
         (code >= kDcsFirst && code < kDcsFirst + kDcsCount);
}

bool valid_delay(int delay) { return delay == -10 || delay == -5 || (delay >= 0 && delay <= 5); }

int ctcss_code(int tenths) {
  for (int i = 0; i < kCtcssCount; ++i)
    if (kCtcss[i] == tenths) return kCtcssFirst + i;
  return -1;
}

int ctcss_tenths(int code) {
  // Zero is no entry of the table, so tone_text can use it to mean "not a CTCSS code"; dcs_number
  // does the same.
  return code >= kCtcssFirst && code < kCtcssFirst + kCtcssCount ? kCtcss[code - kCtcssFirst] : 0;
}

int dcs_code(int number) {
  for (int i = 0; i < kDcsCount; ++i)
    if (kDcs[i] == number) return kDcsFirst + i;
  return -1;
}

int dcs_number(int code) { return code >= kDcsFirst && code < kDcsFirst + kDcsCount ? kDcs[code - kDcsFirst] : 0; }

std::string tone_text(int code) {
  char text[32];
  if (code == tone::none) return "none";
  if (code == tone::search) return "search";
  if (code == tone::no_tone) return "notone";
  if (int t = ctcss_tenths(code)) {
    std::snprintf(text, sizeof text, "%d.%d", t / 10, t % 10);
    return text;
  }
  if (int n = dcs_number(code)) {
    // Padded to three digits because parse_tone accepts no other length: 23 becomes "DCS023".
    std::snprintf(text, sizeof text, "DCS%03d", n);
    return text;
  }
  return "";
}

bool parse_tone(std::string_view text, int& code) {
  text = trim(text);
  if (same_text(text, "none")) return code = tone::none, true;
  if (same_text(text, "search")) return code = tone::search, true;
  if (same_text(text, "notone") || same_text(text, "no tone")) return code = tone::no_tone, true;
  int n = 0;
  // The longer prefix must be tried first; with "D" first, "DCS023" would leave "CS023" and be
  // refused.
  for (std::string_view prefix : {"DCS", "D"})
    if (text.size() > prefix.size() && same_text(text.substr(0, prefix.size()), prefix)) {
      // Only the three-digit form: DCS codes are written with their zeros.
      const std::string_view number = trim(text.substr(prefix.size()));
      if (number.size() == 3 && digits(number, 3, n) && (code = dcs_code(n)) >= 0) return true;
      return false;
    }
  // A unit is optional, so "67.0 Hz" and "67.0" both give code 64. On failure code may have been
  // set to -1, so callers must check the result.
  if (text.size() > 2 && same_text(text.substr(text.size() - 2), "hz")) text = trim(text.substr(0, text.size() - 2));
  if (tenths(text, n) && (code = ctcss_code(n)) >= 0) return true;
  return false;
}

std::string fields_path(std::string_view list_path) { return std::string(list_path) + std::string(kFieldsSuffix); }

FieldsRead read_fields(std::string_view bytes, Table table) {
  FieldsRead read;
  // Every channel starts from the defaults, so one without an applied line, or a file without the
  // header, does not keep its earlier fields.
  for (CHANNEL& ch : table) ch.fields = Fields{};
  int seen[kTableSize] = {};  // the line that gave each channel its fields
  int number = 0;
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    std::string_view text = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    ++number;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (number == 1) {
      // The header constant's last character, its line end, is left out because text has already
      // lost its own. This test comes before the comment test below, and a first line that is not
      // the header goes on to be handled like the rest.
      read.header = text == kFieldsHeader.substr(0, kFieldsHeader.size() - 1);
      if (read.header) continue;
    }
    if (trim(text).empty() || trim(text).front() == '#') continue;
    SetAside aside{number, std::string(text), ""};
    // Fresh for each line, so fields parsed before an error reach neither the table nor the next
    // line.
    Line line;
    if (!read.header) {
      aside.reason =
          "the file does not start with " + quoted(kFieldsHeader.substr(0, kFieldsHeader.size() - 1));
    } else if (parse_line(text, line, aside.reason)) {
      CHANNEL& ch = table[static_cast<std::size_t>(line.channel)];
      const std::string now = frequency_text(ch.freq);
      // The first applied line wins. A line set aside does not mark its channel, so a later
      // matching line can still apply.
      if (seen[line.channel]) {
        aside.reason = "channel " + std::to_string(line.channel) + " has a line already (line " +
                       std::to_string(seen[line.channel]) + ")";
      } else if (frequency_text(line.freq) != now || line.description != name_of(ch)) {
        aside.reason =
            "channel " + std::to_string(line.channel) + " is now " + now + " " + quoted(name_of(ch));
      } else {
        // Frequencies were compared as six-decimal text after rounding to single precision: 154.43
        // in the list and "154.429993" here are the same float, so they match.
        ch.fields = line.fields;
        seen[line.channel] = number;
        ++read.applied;
        continue;
      }
    }
    read.aside.push_back(std::move(aside));
  }
  return read;
}

std::string fields_bytes(ConstTable table, std::span<const SetAside> aside) {
  std::string out(kFieldsHeader);
  out += "# channel frequency fields \"description\"\n";
  // Supplies the defaults to compare with: just the differences are written, and reading fills in
  // the rest. A channel 12 that is merely locked out might give: 12 154.429993 lockout "Fire".
  const Fields none;
  for (int n = 1; n <= kChannels; ++n) {
    const CHANNEL& ch = table[static_cast<std::size_t>(n)];
    const Fields& f = ch.fields;
    if (f.is_default()) continue;
    out += std::to_string(n) + " " + frequency_text(ch.freq);
    if (f.modulation != none.modulation) out += std::string(" mod=") + modulation_name(f.modulation);
    if (f.tone != none.tone) {
      // A code the scanner lacks cannot come from a read; written as its
      // number, it is set aside when read back rather than turned into a tone.
      const std::string t = tone_text(f.tone);
      out += " tone=" + (t.empty() ? std::to_string(f.tone) : t);
    }
    if (f.delay != none.delay) out += " delay=" + std::to_string(f.delay);
    if (f.lockout) out += " lockout";
    if (f.priority) out += " priority";
    out += " \"";
    out += name_of(ch);
    out += "\"\n";
  }
  // The leading "#" makes the next read skip these lines, so they stay in the file as text without
  // being tried again.
  for (const SetAside& a : aside) out += "# set aside: " + a.text + "\n";
  return out;
}

bool any_fields(ConstTable table) {
  // Starts at 1 because slot 0 is no channel.
  for (std::size_t n = 1; n < table.size(); ++n)
    if (!table[n].fields.is_default()) return true;
  return false;
}

}  // namespace model
