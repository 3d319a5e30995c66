// gqrx's bookmarks.csv: a block of tags (name and colour), an empty line,
// then one bookmark a line, five fields separated by ";": frequency in Hz,
// name, modulation, bandwidth, tags (several separated by ",").  Columns
// are padded as gqrx pads them.
#include <cstdio>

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

// One colour per bank, as gqrx shows the tag.
constexpr const char* kColours[10] = {"#e6194b", "#3cb44b", "#ffe119", "#4363d8", "#f58231",
                                      "#911eb4", "#46f0f0", "#f032e6", "#bcf60c", "#fabebe"};

constexpr const char* kBandwidth = "10000";

std::string left(const std::string& text, std::size_t width) {
  std::size_t len = utf8_length(text);
  return len >= width ? text : text + std::string(width - len, ' ');
}

std::string right(const std::string& text, std::size_t width) {
  std::size_t len = utf8_length(text);
  return len >= width ? text : std::string(width - len, ' ') + text;
}

// The lines of a file one at a time; LF, CR LF and CR all end one.
class Lines {
 public:
  explicit Lines(std::string_view bytes) : bytes_(bytes) {}
  // The next line into `line`; false at the end.
  bool next(std::string_view& line) {
    if (pos_ >= bytes_.size()) return false;
    std::size_t end = bytes_.find_first_of("\r\n", pos_);
    if (end == std::string_view::npos) end = bytes_.size();
    line = bytes_.substr(pos_, end - pos_);
    pos_ = end;
    if (pos_ < bytes_.size()) pos_ += bytes_.compare(pos_, 2, "\r\n") == 0 ? 2 : 1;
    ++number_;
    return true;
  }
  int number() const { return number_; }  // of the line last given

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  int number_ = 0;
};

// The bank of a tag "Bank 1" to "Bank 10"; 0 for any other tag.
int bank_tag(const std::string& tag) {
  std::int64_t b = 0;
  if (tag.rfind("Bank ", 0) != 0 || !parse_whole(tag.substr(5), 2, false, b) || b < 1 || b > model::kBanks) return 0;
  return static_cast<int>(b);
}

std::string tag_line(int b) { return left("Bank " + std::to_string(b), 20) + "; " + kColours[b - 1] + "\n"; }

const std::string kColumnLine = left("# Frequency", 12) + "; " + left("Name", 25) + "; " + left("Modulation", 20) +
                             "; " + right("Bandwidth", 10) + "; " + "Tags\n";

// The bookmark lines of the table (of one bank with a bank given).
std::string bookmarks(const ChannelArray& table, int bank, NoteList& notes) {
  std::string s;
  for_each_exported(table, bank, notes, [&](int n, const CHANNEL& ch, const OnStep& f) {
    std::string name = name_to_utf8(ch.name);
    // Only ";" ends a field for gqrx; a "," in a name stays as it is.
    bool replaced = false;
    for (char& c : name) {
      if (c == ';') {
        c = ',';
        replaced = true;
      }
    }
    if (replaced)
      notes.push_back({2 * n - 1, false, "channel " + std::to_string(n) + ": \";\" in the name becomes \",\""});
    const std::string unkept = unkept_fields(ch.fields, {true, false, false, false});
    if (!unkept.empty())
      notes.push_back({2 * n - 1, false, "channel " + std::to_string(n) + ": gqrx's file has no place for " + unkept});
    // gqrx has one FM for voice, "Narrow FM": the scanner's FM and NFM both.
    s += right(std::to_string(f.hz), 12) + "; " + left(name, 25) + "; " +
         left(chirp_mode(ch.fields.modulation, f.hz) == "AM" ? "AM" : "Narrow FM", 20) + "; " + right(kBandwidth, 10) +
         "; " + "Bank " + std::to_string(model::bank1_of(n)) + "\n";
  });
  return s;
}

}  // namespace

Exported export_gqrx(const ChannelArray& table, int bank) {
  Exported out;
  std::string& s = out.bytes;
  s += left("# Tag name", 20) + "; " + " color\n";
  for (int b = 1; b <= model::kBanks; ++b)
    if (bank == 0 || b == bank) s += tag_line(b);
  s += "\n";
  s += kColumnLine;
  s += bookmarks(table, bank, out.notes);
  return out;
}

Exported merge_gqrx(std::string_view existing, const ChannelArray& table, int bank) {
  Exported out;
  Lines lines(existing);
  std::string_view line;
  std::string tags;
  bool have_tag[11] = {};
  bool column_line = false;
  // The tag block as it is, with the banks' tags added where missing.
  while (lines.next(line)) {
    std::string t = trim(line);
    if (t.empty()) break;
    std::vector<std::string> f = split(t, ';');
    if (t[0] != '#' && f.size() == 2) have_tag[bank_tag(trim(f[0]))] = true;
    tags += std::string(line) + "\n";
  }
  if (tags.empty()) tags = left("# Tag name", 20) + "; " + " color\n";
  for (int b = 1; b <= model::kBanks; ++b)
    if ((bank == 0 || b == bank) && !have_tag[b]) tags += tag_line(b);
  std::string kept;
  while (lines.next(line)) {
    std::string t = trim(line);
    if (t.empty()) continue;
    if (t[0] == '#') {
      column_line = true;
      kept += std::string(line) + "\n";
      continue;
    }
    std::vector<std::string> f = split(t, ';');
    bool ours = false;
    if (f.size() == 5) {
      for (const std::string& tag : split(f[4], ',')) {
        int b = bank_tag(trim(tag));
        if (b > 0 && (bank == 0 || b == bank)) ours = true;
      }
    }
    if (!ours) kept += std::string(line) + "\n";
  }
  out.bytes = tags + "\n" + (column_line ? "" : kColumnLine) + kept + bookmarks(table, bank, out.notes);
  return out;
}

void read_gqrx(std::string_view bytes, bool lossy, Imported& in, Placer& placer) {
  Lines lines(bytes);
  std::string_view text;
  // Tags, up to the first empty line.
  while (lines.next(text)) {
    std::string t = trim(text);
    if (t.empty()) break;
    if (t[0] == '#') continue;
    const std::size_t fields = split(t, ';').size();
    if (fields != 2) {
      // gqrx passes over it too.
      in.notes.push_back({lines.number(), false,
                          "a tag line is name ; colour, this line has " + std::to_string(fields) +
                              (fields == 1 ? " field" : " fields") + ": skipped, as gqrx does"});
    }
  }
  while (lines.next(text)) {
    const int line = lines.number();
    std::string t = trim(text);
    if (t.empty() || t[0] == '#') continue;
    std::vector<std::string> fields = split(t, ';');
    if (fields.size() != 5) {
      // gqrx itself passes over such a line.
      in.notes.push_back({line, false, "a bookmark has 5 fields separated by \";\", this line " +
                                           std::to_string(fields.size()) + ": skipped, as gqrx does"});
      ++in.summary.skipped;
      continue;
    }
    std::int64_t hz = 0;
    if (!parse_whole(fields[0], 15, false, hz)) {
      in.notes.push_back(
          {line, true, "the frequency \"" + printable(trim(fields[0])) + "\" is not a whole number of Hz"});
      continue;
    }
    Entry e;
    e.line = line;
    name_from_utf8(trim(fields[1]), line, lossy, in.notes, e.ch.name);
    parse_mhz(hz_text(hz), e.ch.freq);
    auto lose = [&](Lost kind) { e.lost |= 1u << static_cast<unsigned>(kind); };
    const std::string modulation = trim(fields[2]);
    if (modulation == "AM" || modulation == "Narrow FM") {
      imported_mode(modulation == "AM" ? "AM" : "FM", hz, e.ch.fields.modulation);
    } else {
      lose(Lost::mode);
    }
    if (trim(fields[3]) != kBandwidth) lose(Lost::bandwidth);
    for (const std::string& tag : split(fields[4], ',')) {
      const std::string name = trim(tag);
      const int b = bank_tag(name);
      if (b > 0 && e.bank == 0)
        e.bank = b;
      else if (!name.empty() && name != "Untagged")
        lose(Lost::tags);
    }
    placer.add(std::move(e));
  }
}

}  // namespace formats
