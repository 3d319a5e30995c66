// SDR++ is not in Debian, so this stands in for it: a reader of its
// frequency manager file written from what is known of SDR++ (on Debian's
// nlohmann-json, the JSON library SDR++ itself is built on), a table of the
// shapes that break SDR++ which the reader must refuse, and every kind of
// file export and --into write, which it must load whole, each bank's
// list holding that bank's channels.
//
// Known of SDR++: the file is {"bookmarkDisplayMode": N, "selectedList":
// NAME, "lists": {NAME: {"showOnWaterfall": BOOL, "bookmarks": {BOOKMARK
// NAME: {"frequency": Hz, "bandwidth": Hz, "mode": N}}}}}, modes 0 to 7; a
// bookmark's name is its key, so a second bookmark of a name in a list is
// lost; a list without showOnWaterfall, or a mode given as a string,
// crashes it; a file that does not parse is reset to the defaults, every
// list lost.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "formats/frequency.h"
#include "formats/names.h"
#include "model/chanfile.h"

using formats::ChannelArray;
// In the file's order, so that each list can be compared with its bank
// channel by channel; SDR++ may hold them in another order.
using json = nlohmann::ordered_json;

namespace {

struct Mark {
  std::string name;
  std::int64_t hz;
  int mode;
  std::int64_t bandwidth;
  bool operator==(const Mark&) const = default;
};

struct Loaded {
  std::string problem;  // empty: SDR++ loads the file whole
  std::map<std::string, std::vector<Mark>> lists;
};

Loaded sdrpp_load(const std::string& text) {
  Loaded out;
  // A name given twice in one object: the JSON library keeps one of them.
  std::vector<std::set<std::string>> keys;
  std::string twice;
  bool repeated = false;
  json::parser_callback_t each = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) keys.emplace_back();
    if (event == json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
    if (event == json::parse_event_t::key && !keys.empty() && !keys.back().insert(parsed.get<std::string>()).second &&
        !repeated) {
      repeated = true;
      twice = parsed.get<std::string>();
    }
    return true;
  };
  json root = json::parse(text, each, false);
  if (root.is_discarded()) {
    out.problem = "does not parse: SDR++ resets it, every list lost";
    return out;
  }
  if (repeated) {
    out.problem = "the name \"" + twice + "\" twice in one object: one is lost";
    return out;
  }
  if (!root.is_object() || !root.contains("lists") || !root["lists"].is_object()) {
    out.problem = "no \"lists\" object";
    return out;
  }
  if (!root.contains("bookmarkDisplayMode") || !root["bookmarkDisplayMode"].is_number_integer()) {
    out.problem = "no bookmarkDisplayMode number";
    return out;
  }
  if (!root.contains("selectedList") || !root["selectedList"].is_string() ||
      !root["lists"].contains(root["selectedList"].get<std::string>())) {
    out.problem = "no selectedList naming one of the lists";
    return out;
  }
  for (const auto& [list_name, list] : root["lists"].items()) {
    if (!list.is_object() || !list.contains("showOnWaterfall") || !list["showOnWaterfall"].is_boolean()) {
      out.problem = "the list \"" + list_name + "\" has no showOnWaterfall: SDR++ crashes";
      return out;
    }
    if (!list.contains("bookmarks") || !list["bookmarks"].is_object()) {
      out.problem = "the list \"" + list_name + "\" has no bookmarks object";
      return out;
    }
    std::vector<Mark>& marks = out.lists[list_name];
    for (const auto& [name, mark] : list["bookmarks"].items()) {
      if (!mark.is_object() || !mark.contains("frequency") || !mark["frequency"].is_number() ||
          !mark.contains("bandwidth") || !mark["bandwidth"].is_number()) {
        out.problem = "the bookmark \"" + name + "\" has no frequency or bandwidth number";
        return out;
      }
      if (!mark.contains("mode") || !mark["mode"].is_number_integer()) {
        out.problem = "the bookmark \"" + name + "\" has no mode number: SDR++ crashes on a string";
        return out;
      }
      const int mode = mark["mode"].get<int>();
      if (mode < 0 || mode > 7) {
        out.problem = "the bookmark \"" + name + "\" has mode " + std::to_string(mode) + ", not 0 to 7";
        return out;
      }
      marks.push_back(
          {name, std::llround(mark["frequency"].get<double>()), mode, std::llround(mark["bandwidth"].get<double>())});
    }
  }
  return out;
}

// ---- The reader refuses what breaks SDR++ ----

TEST(SdrppReader, RefusesEveryShapeThatBreaksSdrpp) {
  const std::string good_list = "{\"showOnWaterfall\": true, \"bookmarks\": {}}";
  auto file = [](const std::string& lists, const std::string& selected = "A") {
    return "{\"bookmarkDisplayMode\": 1, \"selectedList\": \"" + selected + "\", \"lists\": {" + lists + "}}";
  };
  auto one = [&](const std::string& marks) {
    return file("\"A\": {\"showOnWaterfall\": true, \"bookmarks\": {" + marks + "}}");
  };
  const std::string fine = "\"x\": {\"frequency\": 154430000, \"bandwidth\": 12500, \"mode\": 0}";
  ASSERT_EQ(sdrpp_load(one(fine)).problem, "");
  ASSERT_EQ(sdrpp_load(one("\"x\": {\"frequency\": 1.5443e8, \"bandwidth\": 12500.0, \"mode\": 2}")).problem, "");
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> broken = {
      {"a trailing comma", one(fine + ",")},
      {"no closing brace", one(fine).substr(0, one(fine).size() - 1)},
      {"a list without showOnWaterfall", file("\"A\": {\"bookmarks\": {" + fine + "}}")},
      {"showOnWaterfall as a string", file("\"A\": {\"showOnWaterfall\": \"true\", \"bookmarks\": {}}")},
      {"a mode given as a string", one("\"x\": {\"frequency\": 154430000, \"bandwidth\": 12500, \"mode\": \"NFM\"}")},
      {"a mode past 7", one("\"x\": {\"frequency\": 154430000, \"bandwidth\": 12500, \"mode\": 8}")},
      {"no frequency", one("\"x\": {\"bandwidth\": 12500, \"mode\": 0}")},
      {"a frequency as a string", one("\"x\": {\"frequency\": \"154430000\", \"bandwidth\": 12500, \"mode\": 0}")},
      {"no bandwidth", one("\"x\": {\"frequency\": 154430000, \"mode\": 0}")},
      {"a name twice in a list", one(fine + ", " + fine)},
      {"a list twice", file("\"A\": " + good_list + ", \"A\": " + good_list)},
      {"lists as an array", "{\"bookmarkDisplayMode\": 1, \"selectedList\": \"A\", \"lists\": []}"},
      {"no lists: SDR++'s own export file", "{\"bookmarks\": {" + fine + "}}"},
      {"a selected list that is not there", file("\"A\": " + good_list, "B")},
      {"no bookmarkDisplayMode", "{\"selectedList\": \"A\", \"lists\": {\"A\": " + good_list + "}}"},
  };
  for (const Case& c : broken) EXPECT_NE(sdrpp_load(c.text).problem, "") << c.what;
}

// ---- export and --into load whole ----

struct Chan {
  int n;
  const char* name;
  float freq;
};

ChannelArray table_of(const std::vector<Chan>& chans) {
  ChannelArray t{};
  for (const Chan& c : chans) {
    std::strncpy(t[c.n].name, c.name, sizeof t[c.n].name - 1);
    t[c.n].freq = c.freq;
  }
  return t;
}

ChannelArray sample_table() {
  ChannelArray t{};
  std::FILE* f = std::fopen(TUNELOG_SAMPLES "/default.frq", "rb");
  EXPECT_NE(f, nullptr);
  if (f) {
    load_channels(f, t);
    std::fclose(f);
  }
  return t;
}

// Bank b's channels as SDR++ must hold them: each frequency on the channel
// grid in Hz, AM (2, 6 kHz) in the airband and CB band, else NFM (0,
// 12.5 kHz), names as the channels have them but made unique.
std::vector<Mark> expected_list(const ChannelArray& t, int b) {
  std::vector<Mark> want;
  for (int n = 40 * b - 39; n <= 40 * b; ++n) {
    if (!formats::exportable(t[n].freq)) continue;
    const std::int64_t hz = formats::on_step(formats::to_100hz(t[n].freq)).hz;
    const bool am = formats::am_band(hz);
    want.push_back({formats::name_to_utf8(t[n].name), hz, am ? 2 : 0, am ? 6000 : 12500});
  }
  return want;
}

void expect_banks(const Loaded& got, const ChannelArray& t, int bank, const std::string& what) {
  for (int b = 1; b <= 10; ++b) {
    if (bank != 0 && b != bank) continue;
    const std::string name = "Bank " + std::to_string(b);
    ASSERT_TRUE(got.lists.count(name)) << what << ": " << name;
    std::vector<Mark> want = expected_list(t, b);
    const std::vector<Mark>& have = got.lists.at(name);
    ASSERT_EQ(have.size(), want.size()) << what << ": " << name;
    for (std::size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(have[k].hz, want[k].hz) << what << ": " << name;
      EXPECT_EQ(have[k].mode, want[k].mode) << what << ": " << name;
      EXPECT_EQ(have[k].bandwidth, want[k].bandwidth) << what << ": " << name;
      // A name made unique keeps the channel's as its start.
      EXPECT_EQ(have[k].name.substr(0, want[k].name.size()), want[k].name) << what << ": " << name;
    }
  }
}

TEST(SdrppReader, LoadsEveryExportAndMergeWhole) {
  const ChannelArray odd = table_of({{1, "Fire", 154.43f},
                                     {2, "Fire", 154.4f},
                                     {3, "Fire (2)", 154.1f},
                                     {4, "\"Quoted\" \\ back", 155.0f},
                                     {5, "", 146.52f},
                                     {6, "", 146.55f},
                                     {7, "Caf\x82 \x01\x7f\xff", 27.185f},
                                     {8, "Tower 8.33", 118.0083f},
                                     {9, "Far", 20000.0f},
                                     {400, "Last", 462.5625f}});
  const std::vector<std::pair<std::string, ChannelArray>> tables = {{"the sample", sample_table()},
                                                                    {"odd names", odd},
                                                                    {"an empty list", ChannelArray{}}};
  const std::vector<std::string> users = {
      "",
      "{\"bookmarkDisplayMode\": 0, \"lists\": {\"General\": {\"bookmarks\": {\"WX\": {\"bandwidth\": 12500.0, "
      "\"frequency\": 162550000.0, \"mode\": 0}}, \"showOnWaterfall\": false}, \"Bank 3\": {\"bookmarks\": {}, "
      "\"showOnWaterfall\": true}}, \"selectedList\": \"General\"}",
      "{\n    \"bookmarkDisplayMode\": 1,\n    \"lists\": {},\n    \"selectedList\": \"Bank 1\"\n}\n",
  };
  for (const auto& [what, t] : tables) {
    for (int bank = 0; bank <= 10; ++bank) {
      const std::string label = what + (bank ? ", bank " + std::to_string(bank) : std::string());
      Loaded got = sdrpp_load(formats::export_sdrpp(t, bank).bytes);
      ASSERT_EQ(got.problem, "") << label;
      EXPECT_EQ(got.lists.size(), bank ? 1u : 10u) << label;
      expect_banks(got, t, bank, label);
      for (std::size_t u = 0; u < users.size(); ++u) {
        // That user's file selects "Bank 1", which a merge of another bank
        // alone does not write.
        if (u == 2 && bank > 1) continue;
        const std::string merged_label = label + ", merged into user file " + std::to_string(u);
        Loaded merged = sdrpp_load(formats::merge_sdrpp(users[u], t, bank).bytes);
        ASSERT_EQ(merged.problem, "") << merged_label;
        expect_banks(merged, t, bank, merged_label);
        if (u == 1) {
          EXPECT_EQ(merged.lists.at("General"), (std::vector<Mark>{{"WX", 162550000, 0, 12500}})) << merged_label;
        }
      }
    }
  }
}

}  // namespace
