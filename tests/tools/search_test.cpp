// Frequency search: the hit test, the hits in channel order with the typed
// value, one whole key per hit, and the screen under the box put back.
#include <cstring>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "harness/headless.h"
#include "tools/tools.h"

using headless::row_text;

namespace {

// What the box shows on its two text rows while it waits.
struct Shown {
  std::string line2;  // screen row 11, inside the frame
  std::string line3;  // screen row 12, inside the frame
};

std::string pad(std::string s, std::size_t n = 27) {
  s.resize(n, ' ');
  return s;
}

class Search : public headless::Test {
 protected:
  void SetUp() override {
    headless::Test::SetUp();
    Mshow();
  }
  // Types the frequency and Enter, then answers `keys` waits, recording
  // what the box shows at each one.  keys[i] < 0 is the extended key -keys[i].
  headless::Script typed(const std::string& text, const std::vector<int>& keys) {
    headless::Script s;
    s.text(text).key(13);
    for (int k : keys) {
      s.call([this] { shown.push_back({row_text(11, 26, 52), row_text(12, 26, 52)}); });
      if (k < 0)
        s.ext(-k);
      else
        s.key(k);
    }
    return s;
  }
  // Runs a search that must end with the script.
  void run_search(headless::Script s) {
    host.load(std::move(s));
    ASSERT_FALSE(headless::run(search)) << "the search was still waiting";
    EXPECT_TRUE(host.script_done()) << "the search ended before its script";
  }
  std::vector<Shown> shown;
};

const std::string kEnd = pad("      End of Search");

TEST_F(Search, HitTestWithinOneTenThousandthInSinglePrecision) {
  struct Case {
    const char* typed;
    double held;  // the channel's frequency, as the program would store it
    bool hit;
    const char* line;
  } cases[] = {
      {"154.43", 154.4300, true, "154.4300 is Channel# 1"},
      {"100", 100.0001, true, "100.0000 is Channel# 1"},
      {"460.0125", 460.0126, true, "460.0125 is Channel# 1"},
      {"154", 154.0001, false, ""},
      {"154.0001", 154.0, false, ""},
      {" +1.5e2", 150.0, true, "150.0000 is Channel# 1"},
      {"-7.25", -7.25, true, "-7.2500 is Channel# 1"},
      {"154.43001", 154.43, true, "154.4300 is Channel# 1"},  // the ninth character is ignored
      {"155\b4.43", 154.43, true, "154.4300 is Channel# 1"},  // Backspace erases
      {"154.43x9", 154.43, true, "154.4300 is Channel# 1"},   // conversion stops at x
      {"154.", 154.0, true, "154.0000 is Channel# 1"},
      {".5", 0.5, true, "0.5000 is Channel# 1"},
      {"2e1x", 20.0, true, "20.0000 is Channel# 1"},
      {"7e+", 7.0, true, "7.0000 is Channel# 1"},  // an exponent without digits is no exponent
      {"1e99999", 0.0, false, ""},                 // too large: infinity, near nothing
      {"0x9A", 154.0, false, ""},                             // decimal only: this is 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    shown.clear();
    reset_channels();
    for (int n = 1; n <= 400; ++n) channels[n].freq = 999.0f;
    channels[1].freq = static_cast<float>(c.held);
    std::snprintf(channels[1].name, sizeof channels[1].name, "Dispatch");
    if (c.hit) {
      run_search(typed(c.typed, {' ', ' '}));
      ASSERT_EQ(shown.size(), 2u);
      EXPECT_EQ(shown[0].line2, pad(c.line));
      EXPECT_EQ(shown[0].line3, pad("Dispatch"));
      EXPECT_EQ(shown[1].line2, kEnd);
    } else {
      run_search(typed(c.typed, {' '}));
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].line2, kEnd);
    }
  }
}

TEST_F(Search, HitsInChannelOrderAcrossBanksWithTheTypedValue) {
  for (int n = 1; n <= 400; ++n) channels[n].freq = 460.5f;
  channels[399].freq = 154.43f;
  channels[5].freq = 154.43005f;  // inside the tolerance, shown with the typed value
  channels[45].freq = 154.43f;
  std::strcpy(channels[5].name, "County Fire");
  std::strcpy(channels[45].name, "State Police");
  std::strcpy(channels[399].name, "Airport");
  banknumber = 3;
  run_search(typed("154.43", {' ', ' ', ' ', ' '}));
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].line2, pad("154.4300 is Channel# 5"));
  EXPECT_EQ(shown[0].line3, pad("County Fire"));
  EXPECT_EQ(shown[1].line2, pad("154.4300 is Channel# 45"));
  EXPECT_EQ(shown[1].line3, pad("State Police"));
  EXPECT_EQ(shown[2].line2, pad("154.4300 is Channel# 399"));
  EXPECT_EQ(shown[2].line3, pad("Airport"));
  EXPECT_EQ(shown[3].line2, kEnd);
}

TEST_F(Search, EmptyInputOrZeroSearchesNothing) {
  // On a new table every frequency is 0: none of these walks the 400 empty
  // channels any more; the notice comes at once.
  for (const char* text : {"", "   ", "0", " 0.0", "-0", "0x9A"}) {
    SCOPED_TRACE(text);
    shown.clear();
    reset_channels();
    run_search(typed(text, {' '}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].line2, kEnd);
  }
}

TEST_F(Search, TextFindsDescriptionsInAllBanksIgnoringCase) {
  auto set = [](int n, const char* name, float freq) {
    std::strcpy(channels[n].name, name);
    channels[n].freq = freq;
  };
  struct Case {
    const char* typed;
    std::vector<std::string> lines;  // what each hit shows, then the notice
  } cases[] = {
      {"marine",
       {"156.8000 is Channel# 1", "157.1000 is Channel# 40", "0.0000 is Channel# 41", "161.6000 is Channel# 400"}},
      {"  MaRiNe",
       {"156.8000 is Channel# 1", "157.1000 is Channel# 40", "0.0000 is Channel# 41", "161.6000 is Channel# 400"}},
      {"ch 16", {"156.8000 is Channel# 1"}},
      {"port", {"118.1000 is Channel# 200"}},
      {"harbour", {}},
      {"16", {}},    // a number: the frequency 16, which no channel has
      {"+ops", {}},  // a sign without a number is text: no description holds "+ops"
      {"ops 2", {"161.6000 is Channel# 400"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    shown.clear();
    reset_channels();
    set(1, "Marine Ch 16", 156.8f);
    set(40, "USCG marine", 157.1f);
    set(41, "marine (no freq)", 0.0f);
    set(200, "Airport", 118.1f);
    set(400, "MARINE OPS 2", 161.6f);
    run_search(typed(c.typed, std::vector<int>(c.lines.size() + 1, ' ')));
    ASSERT_EQ(shown.size(), c.lines.size() + 1);
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(shown[i].line2, pad(c.lines[i]));
    EXPECT_EQ(shown.back().line2, kEnd);
  }
  // The description on the second row, as for a frequency.
  shown.clear();
  run_search(typed("airport", {' ', ' '}));
  EXPECT_EQ(shown[0].line3, pad("Airport"));
}

TEST_F(Search, EscLeavesTheEntryOrTheHitsWithoutTheNotice) {
  channels[7].freq = 162.5f;
  channels[300].freq = 162.5f;
  frame();
  refresh();
  std::vector<unsigned char> before = headless::snapshot();
  headless::Script in_entry;
  in_entry.text("162").key(27);
  headless::Script at_hit = typed("162.5", {27});
  for (auto* s : {&in_entry, &at_hit}) {
    shown.clear();
    run_search(*s);
    EXPECT_EQ(headless::snapshot(), before) << "the screen under the box is back, no notice over it";
    headless::expect_list_state("after Esc");
  }
  EXPECT_EQ(shown.size(), 1u) << "Esc at the first hit shows no second one";
}

TEST_F(Search, CtrlZAndCtrlYTypeNothingInTheEntry) {
  channels[7].freq = 154.43f;
  constexpr int kCtrlZ = 26, kCtrlY = 25;
  headless::Script s;
  s.text("154").key(kCtrlZ).key(kCtrlY).text(".43").key(13);
  s.call([this] { shown.push_back({row_text(11, 26, 52), row_text(12, 26, 52)}); }).key(' ');
  s.call([this] { shown.push_back({row_text(11, 26, 52), row_text(12, 26, 52)}); }).key(' ');
  run_search(s);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].line2, pad("154.4300 is Channel# 7"));
  EXPECT_EQ(shown[1].line2, kEnd);
}

TEST_F(Search, FunctionAndCursorKeysCloseAHitWhole) {
  channels[7].freq = 162.5f;
  channels[300].freq = 162.5f;
  constexpr int kF1 = 59, kUp = 72, kLeft = 75;
  run_search(typed("162.5", {-kF1, -kUp, -kLeft}));
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].line2, pad("162.5000 is Channel# 7"));
  EXPECT_EQ(shown[1].line2, pad("162.5000 is Channel# 300"));
  EXPECT_EQ(shown[2].line2, kEnd) << "the closing notice waits for a key of its own";
  EXPECT_EQ(pc::keys_pending(), 0u);
}

TEST_F(Search, ScreenUnderTheBoxRestoredAndMainScreenStateBack) {
  for (int n = 1; n <= 400; ++n) {
    std::snprintf(channels[n].name, sizeof channels[n].name, "Chan %d", n);
    channels[n].freq = 100.0f + static_cast<float>(n % 7);
  }
  frame();
  refresh();
  pc::textattr(0x47);  // whatever the caller left: the search sets its own
  std::vector<unsigned char> before = headless::snapshot();
  std::vector<std::vector<unsigned char>> during;
  headless::Script s;
  s.text("103").key(13);
  constexpr int kHits = 57;  // channels 3, 10, ... 399
  for (int i = 0; i < kHits + 1; ++i) {
    s.call([&] {
      during.push_back(headless::snapshot());
      EXPECT_EQ(mousedrv::hide_count(), -1) << "the pointer stays hidden, also for the closing notice";
      EXPECT_EQ(pc::cursor_shape(), pc::NOCURSOR);
    });
    s.key(' ');
  }
  run_search(std::move(s));
  ASSERT_EQ(during.size(), static_cast<std::size_t>(kHits + 1));
  // While a hit waits, the box is framed in yellow on blue.
  EXPECT_EQ(during[0][160 * 9 + 2 * 24], 201);
  EXPECT_EQ(during[0][160 * 12 + 2 * 52], 188);
  EXPECT_EQ(during[0][160 * 10 + 2 * 25 + 1], 30);
  EXPECT_TRUE(headless::snapshot() == before) << "the cells under the box are put back";
  headless::expect_list_state();
}

TEST_F(Search, PromptAndFieldInTheBox) {
  std::vector<std::string> rows;
  headless::Script s;
  s.call([&] { rows = {row_text(11, 25, 53), row_text(12, 25, 53)}; }).text("1234567890");
  s.call([&] {
    rows.push_back(row_text(12, 25, 53));
    EXPECT_EQ(headless::attr_at(37, 12), 30);
  });
  s.key(13).key(' ');
  host.load(std::move(s));
  EXPECT_FALSE(headless::run(search));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "\xBA     Enter frequency:      \xBA");
  EXPECT_EQ(rows[1], "\xBA                           \xBA");
  EXPECT_EQ(rows[2], "\xBA           12345678        \xBA") << "at most eight characters, from column 37";
}

}  // namespace
