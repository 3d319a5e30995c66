// SDR++'s frequency manager file, frequency_manager_config.json: lists of
// bookmarks under "lists", each bookmark keyed by its name with a frequency
// and a bandwidth in Hz and a mode number (0 NFM, 1 WFM, 2 AM, 3 DSB,
// 4 USB, 5 CW, 6 LSB, 7 RAW).  Its import and export file is the
// "bookmarks" object of one list alone.  SDR++ crashes on a list without
// showOnWaterfall and on a mode that is not a number, and a file it cannot
// parse loses every list, so an export and a merge write nothing else.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "formats/csv.h"
#include "formats/fieldmap.h"
#include "formats/formats.h"
#include "formats/frequency.h"
#include "formats/json.h"
#include "formats/names.h"
#include "formats/readers.h"
#include "formats/sdr.h"

namespace formats {

namespace {

constexpr int kModeNfm = 0;
constexpr int kModeAm = 2;

// One list's member text, "Bank N": {...}, its first line at `indent`
// blanks and the rest below it, four blanks a level.
std::string list_member(int b, std::vector<SdrBookmark> marks, std::size_t indent) {
  make_names_unique(marks);
  const std::string i0(indent, ' '), i1(indent + 4, ' '), i2(indent + 8, ' '), i3(indent + 12, ' ');
  std::string s = json_quote(bank_name(b)) + ": {\n" + i1 + "\"bookmarks\": {";
  for (std::size_t k = 0; k < marks.size(); ++k) {
    const SdrBookmark& m = marks[k];
    s += (k == 0 ? "\n" : ",\n") + i2 + json_quote(m.name) + ": {\n";
    s += i3 + "\"bandwidth\": " + std::to_string(m.am ? kAmBandwidth : kNarrowFmBandwidth) + ",\n";
    s += i3 + "\"frequency\": " + std::to_string(m.hz) + ",\n";
    s += i3 + "\"mode\": " + std::to_string(m.am ? kModeAm : kModeNfm) + "\n";
    s += i2 + "}";
  }
  s += marks.empty() ? "},\n" : "\n" + i1 + "},\n";
  return s + i1 + "\"showOnWaterfall\": true\n" + i0 + "}";
}

// An object's text from its members' texts, its closing brace at `indent`.
std::string object_text(const std::vector<std::string>& members, std::size_t indent) {
  if (members.empty()) return "{}";
  std::string s = "{";
  for (std::size_t k = 0; k < members.size(); ++k)
    s += (k == 0 ? "\n" : ",\n") + std::string(indent + 4, ' ') + members[k];
  return s + "\n" + std::string(indent, ' ') + "}";
}

// The lists object's members: the file's other lists as they are (each from
// its name to the end of its value), ours in byte order of the names among
// them.
std::string lists_text(std::string_view bytes, const JsonValue* lists, const ChannelArray& table, int bank,
                       NoteList& notes) {
  std::vector<std::string> members, names;
  if (lists) {
    for (const JsonValue::Member& m : lists->members) {
      const int b = bank_of_name(m.name);
      if (b > 0 && (bank == 0 || b == bank)) continue;
      members.emplace_back(bytes.substr(m.begin, m.value->end - m.begin));
      names.push_back(m.name);
    }
  }
  std::vector<std::vector<SdrBookmark>> all = all_bookmarks(table, bank, notes, "SDR++'s file");
  for (int b : banks_in_name_order(bank)) {
    std::size_t at = 0;
    while (at < names.size() && names[at] < bank_name(b)) ++at;
    members.insert(members.begin() + static_cast<std::ptrdiff_t>(at),
                   list_member(b, std::move(all[static_cast<std::size_t>(b)]), 8));
    names.insert(names.begin() + static_cast<std::ptrdiff_t>(at), bank_name(b));
  }
  return object_text(members, 4);
}

// A JSON number as a whole number of Hz (154430000, 154430000.0, 1.5443e8);
// false for anything else.
bool hz_number(const JsonValue* v, std::int64_t& hz) {
  if (!v || v->kind != JsonValue::Kind::number) return false;
  double d = 0;
  const auto [end, ec] = std::from_chars(v->text.data(), v->text.data() + v->text.size(), d);
  if (ec != std::errc() || end != v->text.data() + v->text.size() || !(d >= 0) || d >= 1e15) return false;
  hz = std::llround(d);
  return true;
}

// A JSON number that is a whole one (2, 2.0), as a mode number.
bool whole_number(const JsonValue* v, std::int64_t& n) {
  if (!v || v->kind != JsonValue::Kind::number) return false;
  double d = 0;
  const auto [end, ec] = std::from_chars(v->text.data(), v->text.data() + v->text.size(), d);
  if (ec != std::errc() || end != v->text.data() + v->text.size() || !(std::fabs(d) < 1e9) || d != std::floor(d))
    return false;
  n = static_cast<std::int64_t>(d);
  return true;
}

// The first shape of a frequency manager file that SDR++ cannot load, or
// empty.
std::string sdrpp_problem(const JsonValue& root) {
  if (root.kind != JsonValue::Kind::object) return "it is not a JSON object";
  const JsonValue* lists = root.get("lists");
  if (!lists)
    return root.get("bookmarks") ? "it is SDR++'s import/export file, not its frequency manager file"
                                 : "it has no \"lists\"";
  if (lists->kind != JsonValue::Kind::object) return "its \"lists\" is not an object";
  for (const JsonValue::Member& list : lists->members) {
    const std::string who = "the list \"" + printable(list.name) + "\" ";
    const JsonValue& l = *list.value;
    if (l.kind != JsonValue::Kind::object) return who + "is not an object";
    const JsonValue* show = l.get("showOnWaterfall");
    if (!show || show->kind != JsonValue::Kind::boolean) return who + "has no showOnWaterfall true or false";
    const JsonValue* marks = l.get("bookmarks");
    if (!marks || marks->kind != JsonValue::Kind::object) return who + "has no \"bookmarks\" object";
    for (const JsonValue::Member& m : marks->members) {
      const std::string mark = who + "has the bookmark \"" + printable(m.name) + "\" ";
      std::int64_t n = 0;
      if (m.value->kind != JsonValue::Kind::object) return mark + "that is not an object";
      if (!hz_number(m.value->get("frequency"), n)) return mark + "without a frequency in Hz";
      if (!hz_number(m.value->get("bandwidth"), n)) return mark + "without a bandwidth in Hz";
      if (!whole_number(m.value->get("mode"), n)) return mark + "without a mode number";
    }
    // SDR++ keys bookmarks by name: a second of one name is lost.
    std::set<std::string> seen;
    for (const JsonValue::Member& m : marks->members)
      if (!seen.insert(m.name).second) return who + "has two bookmarks named \"" + printable(m.name) + "\"";
  }
  return "";
}

}  // namespace

Exported export_sdrpp(const ChannelArray& table, int bank) {
  Exported out;
  const std::string selected = bank_name(bank > 0 ? bank : 1);
  out.bytes = "{\n    \"bookmarkDisplayMode\": 1,\n    \"lists\": " + lists_text("", nullptr, table, bank, out.notes) +
              ",\n    \"selectedList\": " + json_quote(selected) + "\n}\n";
  return out;
}

bool sdrpp_file(std::string_view bytes, std::string& why) {
  if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) return true;  // empty: nothing to lose
  JsonDocument doc = parse_json(bytes);
  if (!doc.root) {
    why = "line " + std::to_string(doc.error_line) + ": " + doc.error;
    return false;
  }
  why = sdrpp_problem(*doc.root);
  return why.empty();
}

Exported merge_sdrpp(std::string_view existing, const ChannelArray& table, int bank) {
  JsonDocument doc = parse_json(existing);
  if (!doc.root || !sdrpp_problem(*doc.root).empty()) return export_sdrpp(table, bank);
  Exported out;
  const JsonValue& root = *doc.root;
  const JsonValue* lists = root.get("lists");
  const std::string text = lists_text(existing, lists, table, bank, out.notes);
  // Only the lists change.  The "selectedList" stays as it was: every bank's
  // list is written, empty or not, so it names none that went away.
  out.bytes = std::string(existing.substr(0, lists->begin)) + text + std::string(existing.substr(lists->end));
  return out;
}

void read_sdrpp(std::string_view bytes, bool lossy, Imported& in, Placer& placer) {
  JsonDocument doc = parse_json(bytes);
  if (!doc.root) {
    in.notes.push_back({doc.error_line, true, doc.error});
    return;
  }
  const JsonValue& root = *doc.root;
  auto add_list = [&](const JsonValue& marks, int bank, bool other_list) {
    for (const JsonValue::Member& m : marks.members) {
      const JsonValue& v = *m.value;
      std::int64_t hz = 0;
      if (v.kind != JsonValue::Kind::object || !hz_number(v.get("frequency"), hz)) {
        in.notes.push_back(
            {v.line, false, "the bookmark \"" + printable(m.name) + "\" has no frequency in Hz: skipped"});
        ++in.summary.skipped;
        continue;
      }
      Entry e;
      e.line = v.line;
      e.bank = bank;
      name_from_utf8(m.name, e.line, lossy, in.notes, e.ch.name);
      parse_mhz(hz_text(hz), e.ch.freq);
      auto lose = [&](Lost kind) { e.lost |= 1u << static_cast<unsigned>(kind); };
      // AM and NFM are the scanner's AM and FM (AUTO on their own band);
      // the bandwidth is the one of the bookmark's mode.
      bool am = am_band(hz);
      std::int64_t mode = -1, bandwidth = 0;
      if (whole_number(v.get("mode"), mode) && (mode == kModeAm || mode == kModeNfm)) {
        am = mode == kModeAm;
        imported_mode(am ? "AM" : "FM", hz, e.ch.fields.modulation);
      } else {
        lose(Lost::mode);
      }
      if (!hz_number(v.get("bandwidth"), bandwidth) || bandwidth != (am ? kAmBandwidth : kNarrowFmBandwidth))
        lose(Lost::bandwidth);
      if (other_list) lose(Lost::tags);
      placer.add(std::move(e));
    }
  };
  const JsonValue* lists = root.kind == JsonValue::Kind::object ? root.get("lists") : nullptr;
  const JsonValue* marks = root.kind == JsonValue::Kind::object ? root.get("bookmarks") : nullptr;
  if (lists && lists->kind == JsonValue::Kind::object) {
    for (const JsonValue::Member& list : lists->members) {
      const JsonValue* l = list.value->kind == JsonValue::Kind::object ? list.value->get("bookmarks") : nullptr;
      if (!l || l->kind != JsonValue::Kind::object) {
        in.notes.push_back(
            {list.value->line, false, "the list \"" + printable(list.name) + "\" has no bookmarks: skipped"});
        continue;
      }
      const int b = bank_of_name(list.name);
      add_list(*l, b, b == 0);
    }
  } else if (marks && marks->kind == JsonValue::Kind::object) {
    add_list(*marks, 0, false);
  } else {
    in.notes.push_back({root.line, true,
                        "not an SDR++ bookmark file: no \"lists\" (frequency_manager_config.json) or \"bookmarks\" "
                        "(its export) object"});
  }
}

}  // namespace formats
