// The dual view: frame, headings and the 80 channels of a bank pair on the
// 80 x 50 screen, paging through the pairs, and the ways out.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "console/console.h"
#include "harness/headless.h"
#include "mouse/mouse.h"
#include "bank/dualview.h"

using headless::attr_at;
using headless::char_at;
using headless::row_text;

namespace {

// Descriptions cycle through the keyword colours: fire red (4), police light
// blue (9), nh green (2), none cyan (3).
int colour_of(int n) {
  static const int kColours[] = {3, 4, 9, 2};
  return kColours[n % 4];
}

std::string name_of(int n) {
  static const char* const kWords[] = {"Airport", "Fire", "Police", "NH"};
  return std::string(kWords[n % 4]) + " unit " + std::to_string(n);
}

std::string freq_text(int n) {
  // Two channels reach 1000 and more: 9 and 10 characters.
  if (n == 80) return "1000.0000";
  if (n == 50) return "12345.5000";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d.2500", n);
  return buf;
}

void fill_table() {
  for (int n = 1; n <= 400; ++n) {
    std::string name = name_of(n);
    std::memcpy(channels[n].name, name.c_str(), name.size() + 1);
    channels[n].freq = n == 80 ? 1000.0f : n == 50 ? 12345.5f : static_cast<float>(n) + 0.25f;
  }
}

// One channel row of the inside, 78 cells, from the layout: numbers at
// columns 1 and 40, descriptions at 6 and 45, frequencies at 32 and 71;
// nothing past column 78.
std::string expected_row(int n) {
  std::string row(78, ' ');
  auto put = [&row](int col, const std::string& s) {
    for (std::size_t i = 0; i < s.size() && col - 1 + i < row.size(); ++i) row[col - 1 + i] = s[i];
  };
  char num[16];
  std::snprintf(num, sizeof num, "%4d.", n);
  put(1, num);
  put(6, name_of(n));
  put(32, freq_text(n));
  std::snprintf(num, sizeof num, "%4d.", n + 40);
  put(40, num);
  put(45, name_of(n + 40));
  put(71, freq_text(n + 40));
  return row;
}

// Everything on the 80 x 50 screen for the pair starting at bank `left`
// (0-based); "" when it all matches, else the first mismatch.
std::string check_view(int left) {
  auto where = [](const char* what, int x, int y) {
    return std::string(what) + " at column " + std::to_string(x) + ", row " + std::to_string(y);
  };
  // Frame and title in 31.
  if (char_at(1, 1) != 201 || char_at(80, 1) != 187 || char_at(1, 50) != 200 || char_at(80, 50) != 188)
    return "frame corners";
  for (int x = 2; x <= 79; ++x) {
    if (char_at(x, 50) != 205) return where("bottom edge", x, 50);
    if (x < 5 || x > 17)
      if (char_at(x, 1) != 205) return where("top edge", x, 1);
  }
  for (int y = 2; y <= 49; ++y)
    if (char_at(1, y) != 186 || char_at(80, y) != 186) return where("side edges", 1, y);
  for (int x = 1; x <= 80; ++x)
    if (attr_at(x, 1) != 31 || attr_at(x, 50) != 31) return where("frame attribute", x, 1);
  for (int y = 1; y <= 50; ++y)
    if (attr_at(1, y) != 31 || attr_at(80, y) != 31) return where("frame attribute", 1, y);
  if (row_text(1, 5, 17) != "DUALVIEW MODE") return "title: " + row_text(1, 5, 17);

  // Headings on window row 3 (screen row 4) in 9.
  std::string h1 = "BANK " + std::to_string(left + 1), h2 = "BANK " + std::to_string(left + 2);
  std::string heading(78, ' ');
  heading.replace(9, h1.size(), h1);
  heading.replace(49, h2.size(), h2);
  if (row_text(4, 2, 79) != heading) return "heading row: " + row_text(4, 2, 79);
  for (std::size_t i = 0; i < h1.size(); ++i)
    if (attr_at(11 + static_cast<int>(i), 4) != 9) return "first heading attribute";
  for (std::size_t i = 0; i < h2.size(); ++i)
    if (attr_at(51 + static_cast<int>(i), 4) != 9) return "second heading attribute";

  // Empty rows: window rows 1, 2, 4, 5 and 46 to 48.
  for (int y : {2, 3, 5, 6, 47, 48, 49})
    for (int x = 2; x <= 79; ++x)
      if (char_at(x, y) != ' ' || attr_at(x, y) != 3) return where("empty row", x, y);

  // Channel rows: window row i + 5 is screen row i + 6.
  for (int i = 1; i <= 40; ++i) {
    int n = 40 * left + i, y = i + 6;
    std::string want = expected_row(n);
    if (row_text(y, 2, 79) != want)
      return "row " + std::to_string(y) + ":\n got  " + row_text(y, 2, 79) + "\n want " + want;
    for (int half = 0; half < 2; ++half) {
      int ch = n + 40 * half;
      int num_col = half ? 41 : 2, desc_col = half ? 46 : 7, freq_col = half ? 72 : 33;
      for (int x = num_col; x < num_col + 5; ++x)
        if (attr_at(x, y) != 3) return where("number attribute", x, y);
      int desc_end = desc_col + static_cast<int>(name_of(ch).size());
      for (int x = desc_col; x < desc_end; ++x)
        if (attr_at(x, y) != colour_of(ch)) return where("description attribute", x, y);
      for (int x = desc_end; x < freq_col; ++x)
        if (attr_at(x, y) != 3) return where("cell between description and frequency", x, y);
      int freq_end = std::min(freq_col + static_cast<int>(freq_text(ch).size()), 80);
      for (int x = freq_col; x < freq_end; ++x)
        if (attr_at(x, y) != colour_of(ch)) return where("frequency attribute", x, y);
    }
  }
  return "";
}

class DualViewTest : public headless::Test {
 protected:
  void SetUp() override {
    headless::Test::SetUp();
    fill_table();
    host.mouse_on = true;  // as the program's start-up leaves it
  }

  // What F4 does around the view, up to the switch back to 25 rows.
  bool open(headless::Script script) {
    host.load(std::move(script));
    return headless::run([] {
      pc::textmode(pc::C4350);
      Mhide();
      pc::_setcursortype(pc::NOCURSOR);
      bscreen();
      brefresh();
    });
  }

  // A script step that records what the screen shows at that moment.
  std::function<void()> look(std::vector<std::string>& seen, int left) {
    return [&seen, left] { seen.push_back(check_view(left)); };
  }
};

TEST_F(DualViewTest, FirstOpeningShowsBanks1And2AndEscLeaves) {
  std::vector<std::string> seen;
  EXPECT_FALSE(open(headless::Script().call(look(seen, 0)).key(27))) << "Esc leaves the view";
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "");
  EXPECT_EQ(check_view(0), "");
  EXPECT_EQ(banknum, 0);
  EXPECT_EQ(pc::screen_rows(), 50) << "the caller switches back";
  EXPECT_EQ(host.beeps, 0);
}

TEST_F(DualViewTest, PgDnAndPgUpStepThroughThePairsAndWrap) {
  banknumber = 3;
  std::vector<std::string> seen;
  headless::Script s;
  s.call(look(seen, 0));
  for (int left : {2, 4, 6, 8, 0}) s.ext(81).call(look(seen, left));
  for (int left : {8, 6, 4, 2, 0}) s.ext(73).call(look(seen, left));
  s.key(27);
  EXPECT_FALSE(open(s));
  ASSERT_EQ(seen.size(), 11u);
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], "") << "drawing " << i;
}

TEST_F(DualViewTest, FromBank10ItShowsBanks9And10OnEveryDrawing) {
  banknumber = 9;
  banknum = 2;
  std::vector<std::string> seen;
  EXPECT_FALSE(open(headless::Script()
                        .call(look(seen, 8))
                        .ext(81)
                        .call(look(seen, 8))
                        .ext(73)
                        .call(look(seen, 8))
                        .ext(73)
                        .call(look(seen, 8))
                        .key(27)));
  ASSERT_EQ(seen.size(), 4u);
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], "") << "drawing " << i;
  EXPECT_EQ(banknum, 8);
}

TEST_F(DualViewTest, ThePairShownLastComesBackOnTheNextOpening) {
  EXPECT_FALSE(open(headless::Script().ext(81).ext(81).key(27)));
  EXPECT_EQ(banknum, 4);
  banknumber = 1;
  std::vector<std::string> seen;
  EXPECT_FALSE(open(headless::Script().call(look(seen, 4)).key(27)));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "");
}

TEST_F(DualViewTest, TheRightButtonLeaves) {
  struct Case {
    const char* name;
    int ifmouse;
    std::vector<int> buttons;  // reports at cell (40, 20), one a step
    bool leaves;
  } cases[] = {
      {"right press", 1, {0, 2}, true},
      {"left press and release", 1, {1, 0}, false},
      {"middle press", 1, {4, 0}, false},
      {"right and left together", 1, {3}, true},
      {"right press while ifmouse is 0", 0, {2, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ifmouse = c.ifmouse;
    mousedrv::push({40, 20, 0});
    headless::Script s;
    for (int b : c.buttons) s.move(40, 20, b);
    s.tick(3);
    bool still_open = open(s);
    EXPECT_EQ(still_open, !c.leaves);
    EXPECT_EQ(check_view(0), "");
  }
}

TEST_F(DualViewTest, ARightButtonHeldAsItOpensClosesItInTheFirstPass) {
  mousedrv::push({40, 20, 2});
  // The first pass polls the mouse (the held button) and waits once for a
  // key; a second pass would run the script out.
  EXPECT_FALSE(open(headless::Script().tick()));
  EXPECT_TRUE(host.script_done());
  EXPECT_EQ(check_view(0), "");
  EXPECT_EQ(banknum, 0);
}

TEST_F(DualViewTest, OtherKeysDoNothing) {
  banknumber = 4;
  std::vector<unsigned char> shown;
  CHANNEL table_before[401];
  std::memcpy(table_before, channels, sizeof channels);
  headless::Script s;
  s.call([&] { shown = headless::snapshot(); });
  s.text("aZ 1").key(13).key(8).key(9).key(7);
  for (int scan : {59, 60, 62, 67, 68, 71, 72, 75, 77, 79, 80, 82, 83, 84, 30}) s.ext(scan);
  EXPECT_TRUE(open(s)) << "none of them leaves the view";
  EXPECT_EQ(headless::snapshot(), shown);
  EXPECT_EQ(check_view(0), "");
  EXPECT_EQ(host.beeps, 0);
  EXPECT_EQ(std::memcmp(table_before, channels, sizeof channels), 0);
  EXPECT_EQ(pc::keys_pending(), 0u) << "every key is taken whole";
  EXPECT_EQ(banknum, 0);
}

TEST_F(DualViewTest, AFrequencyThatDoesNotFitStopsAtTheFrame) {
  // Channel 80 (1000.0000) stands on the last channel row, right half: its
  // ninth character would fall on the empty row below.
  EXPECT_FALSE(open(headless::Script().key(27)));
  EXPECT_EQ(row_text(46, 72, 79), "1000.000");
  EXPECT_EQ(char_at(80, 46), 186);
  EXPECT_EQ(row_text(47, 2, 79), std::string(78, ' '));
}

}  // namespace
