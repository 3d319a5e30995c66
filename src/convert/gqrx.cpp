// gqrx's bookmarks.csv: a block of tags (name and colour), an empty line,
// then one bookmark a line, five fields separated by ";": frequency in Hz,
// name, modulation, bandwidth, tags.  Columns are padded as gqrx pads them.
#include <cstdio>

#include "convert/convert.h"

namespace convert {

namespace {

// One colour per bank, as gqrx shows the tag.
constexpr const char* kColours[10] = {"#e6194b", "#3cb44b", "#ffe119", "#4363d8", "#f58231",
                                      "#911eb4", "#46f0f0", "#f032e6", "#bcf60c", "#fabebe"};

// Pads by characters, not bytes, so names with accents still line up. A text at or over the width
// is returned whole, which also keeps width - len from wrapping below zero.
std::string left(const std::string& text, std::size_t width) {
  std::size_t len = utf8_length(text);
  return len >= width ? text : text + std::string(width - len, ' ');
}

std::string right(const std::string& text, std::size_t width) {
  std::size_t len = utf8_length(text);
  return len >= width ? text : std::string(width - len, ' ') + text;
}

// Gives one part more than there are separators, empty ones included: "a;;b" is "a", "" and "b",
// and an empty text is one empty part. The field counts in import_gqrx rest on this.
std::vector<std::string> split(std::string_view text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace

Exported export_gqrx(const Table& table) {
  Exported out;
  std::string& s = out.bytes;
  s += left("# Tag name", 20) + "; " + " color\n";
  for (int b = 1; b <= 10; ++b) s += left("Bank " + std::to_string(b), 20) + "; " + kColours[b - 1] + "\n";
  s += "\n";
  s += left("# Frequency", 12) + "; " + left("Name", 25) + "; " + left("Modulation", 20) + "; " +
       right("Bandwidth", 10) + "; " + "Tags\n";
  for (int n = 1; n <= 400; ++n) {
    const CHANNEL& ch = table[n];
    // A channel without a frequency gets no line, so its number is lost: an import packs the
    // bookmarks from channel 1 on.
    if (!(ch.freq > 0)) continue;
    std::string name = name_to_utf8(ch.name);
    bool replaced = false;
    for (char& c : name) {
      // A ";" left in the name would make a sixth field, and import_gqrx refuses such a line.
      if (c == ';' || c == ',') {
        c = '/';
        replaced = true;
      }
    }
    if (replaced)
      out.notes.push_back({2 * n - 1, false, "channel " + std::to_string(n) + ": \";\" and \",\" in the name become \"/\""});
    // Units of 100 Hz with "00" behind them are Hz: 146.52 MHz is 1465200, written 146520000. The
    // bank comes from whole division: channel 40 is in Bank 1, channel 41 in Bank 2.
    s += right(std::to_string(to_100hz(ch.freq)) + "00", 12) + "; " + left(name, 25) + "; " + left("Narrow FM", 20) +
         "; " + right("10000", 10) + "; " + "Bank " + std::to_string((n - 1) / 40 + 1) + "\n";
  }
  return out;
}

Imported import_gqrx(std::string_view bytes, bool force) {
  Imported in;
  std::vector<std::string> lines = split(bytes, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();  // the last line's end
  std::size_t k = 0;
  // Tags, up to the first empty line.
  for (; k < lines.size(); ++k) {
    std::string t = trim(lines[k]);
    if (t.empty()) break;
    if (t[0] == '#') continue;
    if (split(t, ';').size() != 2) {
      in.notes.push_back({static_cast<int>(k + 1), true, "a tag line has two fields, name ; colour"});
      // A broken tag block ends the import, while a bad bookmark further down costs just its own
      // line.
      return in;
    }
  }
  int next = 1;
  // Steps over the empty line. Without one, k is already past the end and no bookmark is read.
  for (++k; k < lines.size(); ++k) {
    const int line = static_cast<int>(k + 1);
    std::string t = trim(lines[k]);
    if (t.empty() || t[0] == '#') continue;
    std::vector<std::string> fields = split(t, ';');
    if (fields.size() != 5) {
      in.notes.push_back({line, true, "a bookmark has 5 fields separated by \";\", this line " +
                                          std::to_string(fields.size())});
      continue;
    }
    std::int64_t hz = 0;
    if (!parse_whole(fields[0], 15, false, hz)) {
      in.notes.push_back({line, true, "the frequency \"" + trim(fields[0]) + "\" is not a whole number of Hz"});
      continue;
    }
    // Tested after the line's own checks, so errors past the 400th bookmark are still reported.
    // `next` moves only for a bookmark taken, so bad lines leave no gap.
    if (next > 400) {
      in.notes.push_back({line, false, "more than 400 bookmarks: skipped"});
      continue;
    }
    CHANNEL& ch = in.table[static_cast<std::size_t>(next++)];
    name_from_utf8(trim(fields[1]), line, force, in.notes, ch.name);
    char text[40];
    // Split in whole numbers, so no rounding creeps in. The zeros matter: 145050000 gives 145 and
    // 50000, which must read 145.050000, not 145.50000.
    std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(hz / 1000000),
                  static_cast<long long>(hz % 1000000));
    parse_mhz(text, ch.freq);
  }
  return in;
}

}  // namespace convert
