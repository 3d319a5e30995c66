// Where the screen stands on the device: a device one row short shows it
// with the next-to-last row left out, one two rows short without the second
// row as well, and either takes a click on its last row as one on the
// screen's last row; on a larger device, clicks outside the screen do
// nothing at all.
#include <string>
#include <vector>

#include "app/app.h"
#include "bank/bank.h"
#include "console/display_map.h"
#include "harness/headless.h"
#include "harness/scratch.h"

namespace {

TEST(DisplayMap, RowsAndCellsForEachDeviceSize) {
  struct Case {
    int rows, device_rows, device_cols;
    bool fits;
    int dropped;
    std::vector<std::pair<int, int>> device_rows_of;  // screen row -> device row
    std::vector<std::vector<int>> cells;               // device col, row -> screen col, row (or -1)
  } cases[] = {
      {25, 25, 80, true, 0, {{0, 0}, {23, 23}, {24, 24}}, {{0, 0, 0, 0}, {79, 24, 79, 24}, {80, 0, -1, -1}}},
      {25, 24, 80, true, 1, {{0, 0}, {22, 22}, {23, -1}, {24, 23}},
       {{5, 22, 5, 22}, {5, 23, 5, 24}, {5, 24, -1, -1}}},
      {50, 49, 80, true, 1, {{47, 47}, {48, -1}, {49, 48}}, {{0, 48, 0, 49}, {0, 47, 0, 47}}},
      // Two rows short: rows 1 and 23 (49 and 1) left out, the mouse mapped
      // past each of them.
      {25, 23, 80, true, 2, {{0, 0}, {1, -1}, {2, 1}, {22, 21}, {23, -1}, {24, 22}},
       {{5, 0, 5, 0}, {5, 1, 5, 2}, {79, 21, 79, 22}, {5, 22, 5, 24}, {5, 23, -1, -1}}},
      {50, 48, 80, true, 2, {{0, 0}, {1, -1}, {2, 1}, {47, 46}, {48, -1}, {49, 47}},
       {{0, 0, 0, 0}, {0, 1, 0, 2}, {0, 46, 0, 47}, {0, 47, 0, 49}, {0, 48, -1, -1}}},
      {25, 30, 100, true, 0, {{24, 24}}, {{99, 10, -1, -1}, {40, 25, -1, -1}, {40, 27, -1, -1}, {79, 24, 79, 24}}},
      {50, 30, 100, false, 0, {}, {{0, 0, -1, -1}}},
      {50, 47, 80, false, 0, {}, {{0, 0, -1, -1}}},
      {25, 22, 80, false, 0, {}, {{0, 0, -1, -1}}},
      {25, 25, 79, false, 0, {}, {{0, 0, -1, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows on " + std::to_string(c.device_cols) + " x " +
                 std::to_string(c.device_rows));
    pc::DisplayMap m = pc::DisplayMap::make(c.rows, c.device_rows, c.device_cols);
    EXPECT_EQ(m.fits(), c.fits);
    EXPECT_EQ(m.drops_row(), c.dropped > 0);
    EXPECT_EQ(m.dropped_rows(), c.dropped);
    for (auto [row, device] : c.device_rows_of) EXPECT_EQ(m.device_row(row), device) << "screen row " << row;
    for (const auto& cell : c.cells) {
      int col = -1, row = -1;
      bool on = m.to_screen(cell[0], cell[1], col, row);
      SCOPED_TRACE("device cell " + std::to_string(cell[0]) + "," + std::to_string(cell[1]));
      EXPECT_EQ(on, cell[2] >= 0);
      if (on) {
        EXPECT_EQ(col, cell[2]);
        EXPECT_EQ(row, cell[3]);
      }
    }
  }
}

class DeviceSize : public headless::Test {
 protected:
  // Starts the program on a device of the given size, leaves the title
  // screen and plays the script.
  void play(int rows, int cols, const headless::Script& script) {
    host.resize(rows, cols);
    headless::Script s;
    s.key(' ').tick();
    for (const auto& step : script.steps) s.steps.push_back(step);
    host.load(s);
    ASSERT_TRUE(headless::run(program_main)) << "the loop never returns";
  }
  headless::ScratchDir scratch{"size", headless::ScratchDir::Cwd::Enter};
};

const char* const kBar = "F1-Print F2-Save F3-Open F4-DualView F5-Sort F6-Code F7-Search ESC-Quit";

// The screen rows (1-based) a terminal of `rows` rows shows, top to bottom.
std::vector<int> rows_shown(int rows) {
  std::vector<int> shown;
  for (int y = 1; y <= 25; ++y)
    if (!(y == 24 && rows <= 24) && !(y == 2 && rows <= 23)) shown.push_back(y);
  return shown;
}

TEST_F(DeviceSize, ATerminalOneOrTwoRowsShortShowsTheScreenWithoutItsSideRows) {
  for (int rows : {24, 23}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    TearDown();
    SetUp();
    std::vector<std::string> shown;
    play(rows, 80, headless::Script().call([&] {
      for (int y = 1; y <= rows; ++y) shown.push_back(host.shown.row_text(y));
    }));
    std::vector<int> want = rows_shown(rows);
    ASSERT_EQ(shown.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_EQ(shown[i], headless::row_text(want[i])) << "device row " << i + 1 << ", screen row " << want[i];
    EXPECT_NE(shown.back().find(kBar), std::string::npos);
    // The rows left out hold only the frame's sides and blanks.
    for (int y : {2, 24}) {
      std::string left_out = headless::row_text(y);
      EXPECT_EQ(left_out.substr(1, 78).find_first_not_of(' '), std::string::npos) << left_out;
    }
  }
}

TEST_F(DeviceSize, EveryBarLabelWorksOnTheLastRowOfA24Or23RowTerminal) {
  struct Case {
    int col;
    const char* shows;
  } cases[] = {
      {6, "Print report to printer?"}, {15, "Overwrite existing file?"}, {25, "Open default file?"},
      {46, "Sort bank alphabetically?"}, {62, "Enter frequency:"}, {70, "Do you want to exit?"},
  };
  for (int rows : {24, 23}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.shows) + " in " + std::to_string(rows) + " rows");
      TearDown();
      SetUp();
      std::string seen;
      play(rows, 80, headless::Script().press(c.col, rows - 1).tick().release(c.col, rows - 1).tick().call([&] {
        for (int y = 1; y <= rows; ++y) seen += host.shown.row_text(y) + "\n";
      }));
      EXPECT_NE(seen.find(c.shows), std::string::npos) << seen;
    }
  }
}

// Two rows short, a click on a list row or the scroll bar lands on the
// screen row shown there, one below the device row.
TEST_F(DeviceSize, ClicksInA23RowTerminalActWhereTheyAreShown) {
  struct Case {
    const char* name;
    headless::Script input;
    int bank, channel;
  } cases[] = {
      {"the second list row (device row 3)", headless::Script().click(10, 3).tick(2), 0, 2},
      {"a right-hand list row (device row 5)", headless::Script().click(50, 5).tick(2), 0, 24},
      {"the last list row (device row 21)", headless::Script().click(10, 21).tick(2), 0, 20},
      {"the down arrow (device row 22)", headless::Script().click(79, 21).tick(2), 1, 41},
      {"the up arrow, from bank 2", headless::Script().click(79, 21).tick(2).click(79, 1).tick(2), 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    play(23, 80, c.input);
    EXPECT_EQ(banknumber, c.bank);
    EXPECT_EQ(oldchan, c.channel);
  }
}

TEST_F(DeviceSize, GrowingAndShrinkingSwitchesTheRowsAtOnce) {
  std::vector<std::string> at25, at24;
  play(24, 80, headless::Script()
                   .call([&] { host.resize(25, 80); })
                   .tick()
                   .call([&] {
                     for (int y = 1; y <= 25; ++y) at25.push_back(host.shown.row_text(y));
                   })
                   .call([&] { host.resize(24, 80); })
                   .tick()
                   .call([&] {
                     for (int y = 1; y <= 24; ++y) at24.push_back(host.shown.row_text(y));
                   }));
  ASSERT_EQ(at25.size(), 25u);
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(at25[y - 1], headless::row_text(y)) << "row " << y;
  ASSERT_EQ(at24.size(), 24u);
  EXPECT_EQ(at24[23], headless::row_text(25));
  EXPECT_EQ(at24[22], headless::row_text(23));
}

// In a larger terminal, presses, releases and motion outside the screen are
// ignored whole: no bank turned by a click right of the scroll bar, no
// question from one below the key bar.
TEST_F(DeviceSize, ClicksOutsideTheScreenDoNothing) {
  struct Case {
    const char* name;
    headless::Script input;
    int bank, channel;
  } cases[] = {
      {"right of the down arrow", headless::Script().click(99, 22).tick(2), 0, 1},
      {"right of a list row", headless::Script().click(85, 10).tick(2), 0, 1},
      {"below the ESC-Quit label", headless::Script().click(70, 27).tick(2), 0, 1},
      {"just below the screen", headless::Script().click(70, 25).tick(2), 0, 1},
      {"on the screen, for comparison", headless::Script().click(10, 10).tick(2), 0, 8},
      {"a drag that leaves and comes back on another row",
       headless::Script().press(10, 4).tick().move(90, 6, 1).tick().move(90, 12, 1).tick().move(10, 8, 1).tick()
           .release(10, 8).tick(2),
       0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::string seen;
    headless::Script s = c.input;
    s.call([&] {
      for (int y = 1; y <= 25; ++y) seen += host.shown.row_text(y) + "\n";
    });
    play(30, 100, s);
    EXPECT_EQ(banknumber, c.bank);
    EXPECT_EQ(oldchan, c.channel);
    EXPECT_EQ(seen.find("Do you want to exit?"), std::string::npos);
    EXPECT_NE(seen.find(kBar), std::string::npos);
  }
}

// A button let go outside the screen is let go: the keys act again at
// once, and nothing is clicked where the button came up.
TEST_F(DeviceSize, AReleaseOutsideTheScreenLetsGoOfTheButton) {
  constexpr int kDownScan = 80;
  struct Case {
    const char* name;
    headless::Script input;
    int bank, channel;
  } cases[] = {
      {"the down arrow, released to its right",
       headless::Script().press(79, 22).tick().move(99, 22, 1).tick().release(99, 22).tick().ext(kDownScan).tick(2), 1,
       42},
      {"the down arrow, released below the screen",
       headless::Script().press(79, 22).tick().move(79, 28, 1).tick().release(79, 28).tick().ext(kDownScan).tick(2), 1,
       42},
      {"the down arrow, the right button pressed outside as the left comes up",
       headless::Script().press(79, 22).tick().move(99, 22, 1).tick().move(99, 22, 2).tick().ext(kDownScan).tick(2), 1,
       42},
      {"a list row, released to the right",
       headless::Script().press(10, 10).tick().move(90, 10, 1).tick().release(90, 10).tick().ext(kDownScan).tick(2), 0,
       9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    int buttons = -1;
    headless::Script s = c.input;
    s.call([&] { buttons = M_buttonstatus; });
    play(30, 100, s);
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(banknumber, c.bank);
    EXPECT_EQ(oldchan, c.channel);
  }
}

// While the pointer is outside the screen it stays drawn on the last cell
// it was on the screen, never on an edge cell it never reached.
TEST_F(DeviceSize, ThePointerIsNotDrawnOnTheEdgeForAPlaceOutside) {
  int col = -1, row = -1;
  play(30, 100, headless::Script().move(30, 12).tick().move(95, 28).tick().call([&] {
    col = mousedrv::pointer_col();
    row = mousedrv::pointer_row();
  }));
  EXPECT_EQ(col, 30);
  EXPECT_EQ(row, 12);
  EXPECT_EQ(host.shown.attr_at(31, 13), headless::attr_at(31, 13) ^ 0x77);
  EXPECT_EQ(host.shown.attr_at(80, 25), headless::attr_at(80, 25));
}

}  // namespace
