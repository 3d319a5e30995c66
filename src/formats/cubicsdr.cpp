// CubicSDR's bookmarks.xml: under the root cubicsdr_bookmarks, <modems>
// holds groups of <modem> bookmarks, each with a frequency and a bandwidth
// in Hz, a modulation type and a label.  CubicSDR reads a label made only
// of 0-9, a-f and "%" as %xx bytes and any other as plain text, so a plain
// "cafe" or "911" would not come back as written: every label goes out as
// %xx of its UTF-8 bytes.  The layout is the one CubicSDR 0.2.7 saves
// (groups in byte order of their names, bookmarks by frequency, four
// blanks an indent), so its own save changes nothing of an export.
#include <algorithm>
#include <charconv>

#include "formats/csv.h"
#include "formats/fieldmap.h"
#include "formats/formats.h"
#include "formats/frequency.h"
#include "formats/names.h"
#include "formats/readers.h"
#include "formats/sdr.h"
#include "formats/xml.h"

namespace formats {

namespace {

constexpr const char* kHead =
    "<?xml version=\"1.0\" ?>\n"
    "<cubicsdr_bookmarks>\n"
    "    <header>\n"
    "        <version>%30%2e%32%2e%37</version>\n"
    "    </header>\n"
    "    <branches>\n"
    "        <active>1</active>\n"
    "        <range>0</range>\n"
    "        <bookmark>1</bookmark>\n"
    "        <recent>1</recent>\n"
    "    </branches>\n"
    "    <ranges />\n";
constexpr const char* kTail =
    "    <recent_modems />\n"
    "</cubicsdr_bookmarks>\n";

constexpr std::string_view kIndent = "    ";

std::string encoded_label(const std::string& utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[u >> 4];
    out += kHex[u & 15];
  }
  return out;
}

// A label as CubicSDR reads it: %xx bytes when the text is made only of
// 0-9, a-f and "%", else the text itself.  A text of those characters
// that is not %xx pairs throughout is taken as it stands.
std::string decoded_label(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789abcdef%") != std::string::npos) return text;
  std::string out;
  for (std::size_t k = 0; k < text.size(); k += 3) {
    if (text[k] != '%' || k + 2 >= text.size() || text[k + 1] == '%' || text[k + 2] == '%') return text;
    unsigned value = 0;
    std::from_chars(text.data() + k + 1, text.data() + k + 3, value, 16);
    out += static_cast<char>(value);
  }
  return out;
}

// One group element, at the indent of a child of <modems>; its own lines
// at the indents CubicSDR writes.
std::string group_element(int b, std::vector<SdrBookmark> marks, const std::string& expanded) {
  std::stable_sort(marks.begin(), marks.end(), [](const SdrBookmark& x, const SdrBookmark& y) { return x.hz < y.hz; });
  const std::string in2(2 * kIndent.size(), ' '), in3(3 * kIndent.size(), ' '), in4(4 * kIndent.size(), ' ');
  std::string s = "<group name=\"" + bank_name(b) + "\" expanded=\"" + xml_escape(expanded) + "\">\n";
  for (const SdrBookmark& m : marks) {
    s += in3 + "<modem>\n";
    s += in4 + "<frequency>" + std::to_string(m.hz) + "</frequency>\n";
    s += in4 + "<type>" + (m.am ? "AM" : "NBFM") + "</type>\n";
    s += in4 + "<bandwidth>" + std::to_string(m.am ? kAmBandwidth : kNarrowFmBandwidth) + "</bandwidth>\n";
    s += m.name.empty() ? in4 + "<user_label />\n" : in4 + "<user_label>" + encoded_label(m.name) + "</user_label>\n";
    s += in3 + "</modem>\n";
  }
  return s + in2 + "</group>";
}

// The <modems> element of `items` (each a child's whole text), closed at
// one indent.
std::string modems_element(const std::vector<std::string>& items) {
  if (items.empty()) return "<modems />";
  std::string s = "<modems>\n";
  for (const std::string& item : items) s += std::string(2 * kIndent.size(), ' ') + item + "\n";
  return s + std::string(kIndent) + "</modems>";
}

bool whole_hz(const XmlElement* e, std::int64_t& hz) {
  return e && e->children.empty() && parse_whole(e->text, 15, false, hz);
}

}  // namespace

Exported export_cubicsdr(const ChannelArray& table, int bank) {
  Exported out;
  std::vector<std::string> groups;
  std::vector<std::vector<SdrBookmark>> marks = all_bookmarks(table, bank, out.notes, "CubicSDR's file");
  for (int b : banks_in_name_order(bank))
    if (!marks[static_cast<std::size_t>(b)].empty())
      groups.push_back(group_element(b, std::move(marks[static_cast<std::size_t>(b)]), "true"));
  out.bytes = std::string(kHead) + std::string(kIndent) + modems_element(groups) + "\n" + kTail;
  return out;
}

bool cubicsdr_file(std::string_view bytes, std::string& why) {
  if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) return true;  // empty: nothing to lose
  XmlDocument doc = parse_xml(bytes);
  if (!doc.root) {
    why = "line " + std::to_string(doc.error_line) + ": " + doc.error;
    return false;
  }
  if (doc.root->name != "cubicsdr_bookmarks") {
    why = "its root element is <" + doc.root->name + ">, not <cubicsdr_bookmarks>";
    return false;
  }
  return true;
}

Exported merge_cubicsdr(std::string_view existing, const ChannelArray& table, int bank) {
  XmlDocument doc = parse_xml(existing);
  if (!doc.root || doc.root->name != "cubicsdr_bookmarks") return export_cubicsdr(table, bank);
  Exported out;
  const XmlElement& root = *doc.root;
  const XmlElement* modems = root.child("modems");
  // The other groups and bookmarks as they are; ours in byte order of the
  // names among them, as CubicSDR keeps them.
  std::vector<std::string> items;
  std::vector<std::string> names;  // each item's group name; empty for anything else
  std::string expanded[model::kBanks + 1];
  for (std::string& e : expanded) e = "true";
  if (modems) {
    for (const auto& c : modems->children) {
      const std::string* name = c->name == "group" ? c->attribute("name") : nullptr;
      const int b = name ? bank_of_name(*name) : 0;
      if (b > 0 && (bank == 0 || b == bank)) {
        if (const std::string* x = c->attribute("expanded")) expanded[b] = *x;
        continue;
      }
      items.emplace_back(existing.substr(c->begin, c->end - c->begin));
      names.push_back(name ? *name : std::string());
    }
  }
  std::vector<std::vector<SdrBookmark>> all = all_bookmarks(table, bank, out.notes, "CubicSDR's file");
  for (int b : banks_in_name_order(bank)) {
    std::vector<SdrBookmark>& marks = all[static_cast<std::size_t>(b)];
    if (marks.empty()) continue;
    // Before the first group whose name comes after ours; what is not a
    // group stays where it stood among the groups.
    std::size_t at = 0;
    while (at < items.size() && (names[at].empty() || names[at] < bank_name(b))) ++at;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), group_element(b, std::move(marks), expanded[b]));
    names.insert(names.begin() + static_cast<std::ptrdiff_t>(at), bank_name(b));
  }
  const std::string element = modems_element(items);
  if (modems) {
    out.bytes = std::string(existing.substr(0, modems->begin)) + element + std::string(existing.substr(modems->end));
  } else if (root.empty_tag) {
    out.bytes = std::string(existing.substr(0, root.begin)) + "<cubicsdr_bookmarks>\n" + std::string(kIndent) +
                element + "\n</cubicsdr_bookmarks>" + std::string(existing.substr(root.end));
  } else {
    out.bytes = std::string(existing.substr(0, root.content_end)) + std::string(kIndent) + element + "\n" +
                std::string(existing.substr(root.content_end));
  }
  return out;
}

void read_cubicsdr(std::string_view bytes, bool lossy, Imported& in, Placer& placer) {
  XmlDocument doc = parse_xml(bytes);
  if (!doc.root) {
    in.notes.push_back({doc.error_line, true, doc.error});
    return;
  }
  if (doc.root->name != "cubicsdr_bookmarks") {
    in.notes.push_back(
        {doc.root->line, true,
         "the root element is <" + doc.root->name + ">; CubicSDR's bookmarks.xml has <cubicsdr_bookmarks>"});
    return;
  }
  const XmlElement* modems = doc.root->child("modems");
  if (!modems) return;  // no bookmarks: "no channels found"
  auto add = [&](const XmlElement& modem, int bank, bool other_group) {
    const XmlElement* f = modem.child("frequency");
    std::int64_t hz = 0;
    if (!whole_hz(f, hz)) {
      in.notes.push_back({f ? f->line : modem.line, false,
                          f ? "the frequency \"" + printable(trim(f->text)) + "\" is not a whole number of Hz: skipped"
                            : std::string("a bookmark without a frequency: skipped")});
      ++in.summary.skipped;
      return;
    }
    Entry e;
    e.line = modem.line;
    e.bank = bank;
    const XmlElement* label = modem.child("user_label");
    name_from_utf8(label ? decoded_label(label->text) : std::string(), e.line, lossy, in.notes, e.ch.name);
    parse_mhz(hz_text(hz), e.ch.freq);
    auto lose = [&](Lost kind) { e.lost |= 1u << static_cast<unsigned>(kind); };
    // AM and narrow FM are the scanner's AM and FM (AUTO on their own band);
    // the bandwidth is the one CubicSDR gives the bookmark's mode.
    const XmlElement* type = modem.child("type");
    const std::string mode = type ? trim(type->text) : std::string();
    bool am = am_band(hz);
    if (mode == "AM" || mode == "NBFM") {
      am = mode == "AM";
      imported_mode(am ? "AM" : "FM", hz, e.ch.fields.modulation);
    } else {
      lose(Lost::mode);
    }
    std::int64_t bandwidth = 0;
    if (!whole_hz(modem.child("bandwidth"), bandwidth) || bandwidth != (am ? kAmBandwidth : kNarrowFmBandwidth))
      lose(Lost::bandwidth);
    if (other_group) lose(Lost::tags);
    placer.add(std::move(e));
  };
  for (const auto& c : modems->children) {
    if (c->name == "modem") {
      add(*c, 0, false);
    } else if (c->name == "group") {
      const std::string* name = c->attribute("name");
      const int b = name ? bank_of_name(*name) : 0;
      for (const auto& m : c->children)
        if (m->name == "modem") add(*m, b, b == 0);
    }
  }
}

}  // namespace formats
