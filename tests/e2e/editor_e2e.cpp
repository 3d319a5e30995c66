// The real tunelog binary in the terminal emulator, driven the way a user
// drives it: the main screen and its keys, the shell, the quit question, a
// save and a load of the channel file, and the three bank tools.
//
// Rows and columns here are the emulator's, 0-based.  The list window starts
// at screen column 2, row 2, so a list-window position (x, y) is the
// emulator's column x, row y: channel 1's description starts at (3, 6), the
// right half's at column 45, and the dialogs' box spans columns 24-52, rows
// 9-12.
//
// An update can reach the emulator in pieces, so every check of a screen
// that is still being drawn waits until all of it holds (settle), including
// something drawn last: the bottom rows, or the cursor's final place.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <vterm.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "e2e/tunelog_run.h"
#include "e2e/vterm_terminal.h"

namespace {

namespace keys = e2e::keys;
namespace fs = std::filesystem;

using e2e::Scratch;
using e2e::Snapshot;

// The program paints in PC colours; the terminal receives the ANSI index of
// the same colour, in which red and blue trade places.
constexpr int kBlack = 0;        // PC 0
constexpr int kRed = 1;          // PC 4: "fire"
constexpr int kGreen = 2;        // PC 2: scroll bar
constexpr int kBrown = 3;        // PC 6: "sheriff"
constexpr int kBlue = 4;         // PC 1: frame, bar and box background
constexpr int kCyan = 6;         // PC 3: the list
constexpr int kDarkGrey = 8;     // PC 8: the question's shadow
constexpr int kLightGreen = 10;  // PC 10: function-key bar
constexpr int kYellow = 11;      // PC 14: frame, bar, boxes
constexpr int kWhite = 15;       // PC 15: bank label

constexpr const char kKeyBar[] = "F1-Print F2-Save F3-Open F4-DualView F5-Sort F6-Code F7-Search ESC-Quit";

std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

bool colours(const e2e::Cell& c, int fg, int bg) { return c.fg.is(fg) && c.bg.is(bg); }

std::string describe(const e2e::Cell& c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "U+%04X fg %d bg %d", static_cast<unsigned>(c.ch), c.fg.index, c.bg.index);
  return buf;
}

std::string at(int row, int col) { return "(" + std::to_string(row) + "," + std::to_string(col) + ")"; }

// What the screen should show; collects every difference.
class Screen {
 public:
  explicit Screen(const e2e::Terminal& t) : t_(t) {}

  Screen& text(int row, int col, const std::string& want) {
    int n = 0;
    for (unsigned char c : want) n += (c & 0xC0) != 0x80;  // code points
    std::string got = e2e::cells(t_, row, col, n);
    if (got != want) complain(at(row, col) + " shows \"" + got + "\", want \"" + want + "\"");
    return *this;
  }
  Screen& colour(int row, int col, int fg, int bg) {
    e2e::Cell c = t_.cell(row, col);
    if (!colours(c, fg, bg))
      complain(at(row, col) + " is " + describe(c) + ", want fg " + std::to_string(fg) + " bg " + std::to_string(bg));
    return *this;
  }
  // The highlight bar on the 24-cell field from (row, col) and nowhere else,
  // the cursor waiting on its first cell.  The frequency columns are not
  // looked at: after Tab the input field's cells that the number does not
  // cover stay yellow on blue until the list is redrawn.
  Screen& bar(int row, int col) {
    for (int c = col; c < col + 24; ++c) colour(row, c, kYellow, kBlue);
    for (int r = 3; r <= 22; ++r)
      for (int start : {6, 45}) {
        if (r == row && start == col) continue;
        for (int c = start; c <= start + 24; ++c)
          if (colours(t_.cell(r, c), kYellow, kBlue)) complain("bar colours also at " + at(r, c));
      }
    if (colours(t_.cell(row, col + 24), kYellow, kBlue)) complain("bar colours behind the bar");
    return cursor(row, col);
  }
  Screen& cursor(int row, int col) {
    if (!t_.modes().cursor_visible) complain("the cursor is hidden");
    if (t_.cursor() != std::make_pair(row, col))
      complain("the cursor is at " + at(t_.cursor().first, t_.cursor().second) + ", want " + at(row, col));
    return *this;
  }
  Screen& same_as(const Snapshot& before) {
    Snapshot now = e2e::snapshot(t_);
    for (std::size_t i = 0; i < now.cells.size(); ++i)
      if (!e2e::same_cell(before.cells[i], now.cells[i])) {
        int row = static_cast<int>(i) / t_.cols(), col = static_cast<int>(i) % t_.cols();
        complain(at(row, col) + " was " + describe(before.cells[i]) + ", now " + describe(now.cells[i]));
        break;
      }
    if (now.cursor != before.cursor || now.cursor_visible != before.cursor_visible)
      complain("the cursor is at " + at(now.cursor.first, now.cursor.second) + " (visible " +
               std::to_string(now.cursor_visible) + "), was at " + at(before.cursor.first, before.cursor.second));
    return *this;
  }
  const std::string& wrong() const { return wrong_; }

 private:
  void complain(const std::string& s) { wrong_ += s + "\n"; }
  const e2e::Terminal& t_;
  std::string wrong_;
};

// Waits until the screen shows everything `want` describes.
::testing::AssertionResult settle(e2e::Terminal& t, const std::function<void(Screen&)>& want,
                                  int timeout_ms = 5000) {
  std::string last;
  if (t.wait_until(
          [&] {
            Screen s(t);
            want(s);
            last = s.wrong();
            return last.empty();
          },
          timeout_ms))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << last << t.screen_text();
}

// The main screen's frame, complete down to its bottom-right corner.
void whole_frame(Screen& s, const char* label) {
  s.text(0, 0, "╔═══TUNELOG v.1.1═").text(0, 49, label).text(0, 79, "╗");
  s.text(24, 0, "╚═══").text(24, 4, kKeyBar).text(24, 75, "════╝");
}

class EditorE2E : public ::testing::Test {
 protected:
  void TearDown() override { term_.reset(); }  // the program ends before its directory goes

  std::string file(const std::string& name) const { return dir_.file(name); }
  void copy_sample(const std::string& name) { dir_.copy_sample(name); }
  std::string read(const std::string& name) const { return dir_.read_file(name); }

  // Starts the program in the scratch directory, leaves the title screen
  // with F10 and waits for the main screen with the bar on channel 1.
  void start(std::vector<std::pair<std::string, std::string>> env = {}) {
    e2e::Options o = e2e::tunelog_in(dir_);
    o.env = std::move(env);
    term_ = std::make_unique<e2e::Terminal>(o);
    ASSERT_TRUE(t().wait_text("TUNELOG FREQUENCY MANAGEMENT")) << t().screen_text();
    t().send(keys::F(10));
    ASSERT_TRUE(settle(t(), [](Screen& s) {
      whole_frame(s, "Bank  1");
      s.bar(3, 6);
    }));
  }

  // F3 and "y" over the sample channel file.
  void load_sample() {
    copy_sample("default.frq");
    t().send(keys::F(3));
    ASSERT_TRUE(settle(t(), [](Screen& s) { s.text(10, 29, "Open default file?").text(11, 33, "[Yes/No]"); }));
    t().send("y");
    // Channel 10 is the last one the sample gives bank 1.
    ASSERT_TRUE(settle(t(), [](Screen& s) {
      s.text(3, 6, "County Fire Dispatch").text(12, 6, "Fire Training").bar(3, 6);
    }));
  }

  e2e::Terminal& t() { return *term_; }

  Scratch dir_;
  std::unique_ptr<e2e::Terminal> term_;
};

// ---------------------------------------------------------------- main screen

TEST_F(EditorE2E, MainScreenGlyphsAndColours) {
  ASSERT_NO_FATAL_FAILURE(start());
  struct Case {
    const char* what;
    int row, col;
    const char* glyph;
    int fg, bg;
  };
  const Case cases[] = {
      {"top-left corner", 0, 0, "╔", kYellow, kBlue},
      {"top-right corner", 0, 79, "╗", kYellow, kBlue},
      {"bottom-left corner", 24, 0, "╚", kYellow, kBlue},
      {"bottom-right corner", 24, 79, "╝", kYellow, kBlue},
      {"top edge", 0, 1, "═", kYellow, kBlue},
      {"bottom edge", 24, 78, "═", kYellow, kBlue},
      {"left edge", 12, 0, "║", kYellow, kBlue},
      {"right edge", 1, 79, "║", kYellow, kBlue},
      {"title", 0, 4, "T", kYellow, kBlue},
      {"bank label", 0, 49, "B", kWhite, kBlue},
      {"bank number", 0, 55, "1", kWhite, kBlue},
      {"function-key bar", 24, 4, "F", kLightGreen, kBlue},
      {"function-key bar's end", 24, 74, "t", kLightGreen, kBlue},
      {"scroll bar up arrow", 2, 79, "▲", kGreen, kBlue},
      {"scroll bar thumb, bank 1", 3, 79, "■", kGreen, kBlue},
      {"scroll bar shade", 4, 79, "▒", kGreen, kBlue},
      {"scroll bar down arrow", 22, 79, "▼", kGreen, kBlue},
      {"column header", 2, 1, "C", kCyan, kBlack},
      {"channel number 1", 3, 4, "1", kCyan, kBlack},
      {"frequency of channel 1", 3, 32, "0", kCyan, kBlack},
      {"channel number 21", 3, 42, "2", kCyan, kBlack},
      {"bar's first cell", 3, 6, " ", kYellow, kBlue},
      {"bar's last cell", 3, 29, " ", kYellow, kBlue},
      {"cell behind the bar", 3, 30, " ", kCyan, kBlack},
      {"description of channel 2", 4, 6, " ", kCyan, kBlack},
  };
  for (const Case& c : cases) {
    Screen s(t());
    s.text(c.row, c.col, c.glyph).colour(c.row, c.col, c.fg, c.bg);
    EXPECT_EQ(s.wrong(), "") << c.what;
  }
  Screen s(t());
  s.text(2, 1, pad("CH   Description                 Freq  CH   Description                 Freq", 78));
  s.text(3, 1, "   1." + blanks(26) + "0.0000    21." + blanks(25) + "0.0000   ");
  s.text(22, 1, "  20." + blanks(26) + "0.0000    40." + blanks(25) + "0.0000   ");
  for (int r = 5; r <= 21; ++r) s.text(r, 79, "▒");
  EXPECT_EQ(s.wrong(), "") << t().screen_text();
}

// The key that ends the title screen is taken whole: nothing of it reaches
// the main screen.  Right afterwards must land on channel 21 of bank 1 with
// channel 1 still empty, which it would not after a stray Down, PgDn or
// character.
TEST_F(EditorE2E, KeyThatEndsTheTitleScreenLeavesNothingBehind) {
  struct Case {
    const char* what;
    std::string key;
  };
  const Case cases[] = {{"F10", keys::F(10)}, {"Down", keys::kDown}, {"PgDn", keys::kPgDn}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch dir;
    e2e::Terminal t(e2e::tunelog_in(dir));
    ASSERT_TRUE(t.wait_text("TUNELOG FREQUENCY MANAGEMENT")) << t.screen_text();
    t.send(c.key);
    ASSERT_TRUE(settle(t, [](Screen& s) { whole_frame(s, "Bank  1"); }));
    t.send(keys::kRight);
    ASSERT_TRUE(settle(t, [](Screen& s) {
      s.bar(3, 45).text(0, 49, "Bank  1").text(3, 1, "   1." + blanks(26) + "0.0000  ");
    }));
  }
}

TEST_F(EditorE2E, ArrowKeysMoveTheBarWithItsWraps) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(load_sample());
  // Each step: the bar lands on (row, col) showing `shown`; the cell where it
  // stood goes back to that channel's keyword colour.
  struct Step {
    const char* what;
    const char* key;
    int row, col;
    const char* shown;
    int old_fg;
  };
  const Step steps[] = {
      {"Down from 1 to 2", keys::kDown, 4, 6, "Fireground 1", kRed},
      {"Right from 2 to 22", keys::kRight, 4, 45, "", kRed},
      {"Left from 22 to 2", keys::kLeft, 4, 6, "Fireground 1", kCyan},
      {"Up from 2 to 1", keys::kUp, 3, 6, "County Fire Dispatch", kRed},
      {"Up from 1 wraps to 40", keys::kUp, 22, 45, "", kRed},
      {"Down from 40 wraps to 1", keys::kDown, 3, 6, "County Fire Dispatch", kCyan},
      {"End to 40", keys::kEnd, 22, 45, "", kRed},
      {"Left from 40 to 20", keys::kLeft, 22, 6, "", kCyan},
      {"Down from 20 to 21", keys::kDown, 3, 45, "", kCyan},
      {"Up from 21 to 20", keys::kUp, 22, 6, "", kCyan},
      {"Enter from 20 to 21", keys::kEnter, 3, 45, "", kCyan},
      {"Home to 1", keys::kHome, 3, 6, "County Fire Dispatch", kCyan},
  };
  int old_row = 3, old_col = 6;
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    t().send(st.key);
    ASSERT_TRUE(settle(t(), [&](Screen& s) {
      s.bar(st.row, st.col).text(st.row, st.col, pad(st.shown, 24)).colour(old_row, old_col, st.old_fg, kBlack);
    }));
    old_row = st.row;
    old_col = st.col;
  }
  // The channels the bar left show their descriptions again.
  Screen s(t());
  s.text(4, 6, pad("Fireground 1", 25)).colour(4, 6, kRed, kBlack);
  EXPECT_EQ(s.wrong(), "");
}

TEST_F(EditorE2E, PageKeysChangeTheBankLabelAndTheThumb) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The bar keeps its cell across bank changes: put it on row 5 of the right
  // half (channel 23 of bank 1).
  t().send(keys::kRight);
  t().send(keys::kDown);
  t().send(keys::kDown);
  ASSERT_TRUE(settle(t(), [](Screen& s) { s.bar(5, 45); }));
  struct Step {
    const char* what;
    const char* key;
    const char* label;
    int thumb_row;
    const char* top;     // channel numbers on row 3, left and right
    const char* bottom;  // and on row 22
  };
  const Step steps[] = {
      {"PgDn to bank 2", keys::kPgDn, "Bank  2", 5, "  41.", "  80."},
      {"PgDn to bank 3", keys::kPgDn, "Bank  3", 7, "  81.", " 120."},
      {"PgUp to bank 2", keys::kPgUp, "Bank  2", 5, "  41.", "  80."},
      {"PgUp to bank 1", keys::kPgUp, "Bank  1", 3, "   1.", "  40."},
      {"PgUp wraps to bank 10", keys::kPgUp, "Bank 10", 21, " 361.", " 400."},
      {"PgDn wraps to bank 1", keys::kPgDn, "Bank  1", 3, "   1.", "  40."},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    t().send(st.key);
    ASSERT_TRUE(settle(t(), [&](Screen& s) {
      s.text(0, 49, st.label).colour(0, 49, kWhite, kBlue).colour(0, 55, kWhite, kBlue);
      for (int r = 3; r <= 21; ++r) s.text(r, 79, r == st.thumb_row ? "■" : "▒");
      s.text(3, 1, st.top).text(22, 40, st.bottom).bar(5, 45);
    }));
  }
}

TEST_F(EditorE2E, EscAnsweredNoThenYes) {
  ASSERT_NO_FATAL_FAILURE(start());
  t().send(keys::kEnd);
  ASSERT_TRUE(settle(t(), [](Screen& s) { s.bar(22, 45); }));
  Snapshot before = e2e::snapshot(t());

  auto asked = [](Screen& s) {
    s.text(9, 24, "╔").text(10, 24, "║   Do you want to exit?    ║").text(11, 24, "║        [Yes/No]           ║");
    s.text(12, 24, "╚").text(12, 52, "╝").colour(10, 30, kYellow, kBlue);
    s.colour(13, 26, kDarkGrey, kBlack).colour(13, 53, kDarkGrey, kBlack).colour(10, 53, kDarkGrey, kBlack);
  };
  t().send(keys::kEsc);
  ASSERT_TRUE(settle(t(), asked));
  t().send("n");
  ASSERT_TRUE(settle(t(), [&](Screen& s) { s.same_as(before); }));

  t().send(keys::kEsc);
  ASSERT_TRUE(settle(t(), asked));
  t().send("y");
  ASSERT_TRUE(t().wait_exit());
  e2e::expect_quit_and_given_back(t());
}

// F9, with a shell of the test's own (SHELL), also with the terminal resized
// while the shell runs: either way the main screen comes back whole.
TEST_F(EditorE2E, F9RunsTheShellAndComesBackToARedrawnScreen) {
  const std::string shell = file("shell.sh");
  {
    std::ofstream out(shell);
    out << "#!/bin/sh\necho SHELL-RAN\nread x\nexit 0\n";
  }
  ::chmod(shell.c_str(), 0755);
  struct Case {
    const char* what;
    int rows, cols;  // the terminal's size while the shell runs
  };
  // Made too small meanwhile, the terminal is asked for 80 x 25 again (the
  // emulator grants it, as xterm does).
  const Case cases[] = {{"same size", 25, 80}, {"made too small meanwhile", 20, 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(start({{"SHELL", shell}}));
    t().send(keys::kRight);
    ASSERT_TRUE(settle(t(), [](Screen& s) { s.bar(3, 45); }));

    // A cleared screen, the notice, a blank line, then the shell's output.
    t().send(keys::F(9));
    ASSERT_TRUE(t().wait_text("SHELL-RAN")) << t().screen_text();
    EXPECT_EQ(t().screen_text().rfind("Type \"exit\" to return to TUNELOG\n\nSHELL-RAN\n", 0), 0u)
        << t().screen_text();
    EXPECT_EQ(t().modes().mouse, 0) << "mouse reports are off while the shell runs";
    EXPECT_TRUE(t().line_modes().c_lflag & ICANON) << "the shell gets the terminal in its normal line mode";
    EXPECT_TRUE(t().line_modes().c_lflag & ECHO);
    if (c.rows != t().rows() || c.cols != t().cols()) t().resize(c.rows, c.cols);

    t().send("exit\r");
    ASSERT_TRUE(settle(t(), [](Screen& s) {
      whole_frame(s, "Bank  1");
      s.text(2, 1, "CH").text(3, 1, "   1.").text(22, 40, "  40.").text(3, 79, "■").bar(3, 45);
    }));
    EXPECT_EQ(t().screen_text().find("SHELL-RAN"), std::string::npos) << t().screen_text();
    EXPECT_TRUE(t().modes().altscreen);
    EXPECT_EQ(t().modes().mouse, VTERM_PROP_MOUSE_MOVE);
    EXPECT_FALSE(t().exited());
    EXPECT_EQ(t().rows(), 25);
    EXPECT_EQ(t().cols(), 80);
  }
}

// ---------------------------------------------------------------- channel file

TEST_F(EditorE2E, TypedChannelIsSavedByteForByteAndLoadedBack) {
  ASSERT_NO_FATAL_FAILURE(start());
  t().send("County Sheriff");
  t().send(keys::kTab);
  t().send("155.475");
  t().send(keys::kEnter);
  // Channel 1 in the colour of "sheriff", the bar on channel 2.
  ASSERT_TRUE(settle(t(), [](Screen& s) {
    s.text(3, 1, "   1." + pad("County Sheriff", 26) + "155.4750").colour(3, 6, kBrown, kBlack).bar(4, 6);
  }));

  Snapshot before = e2e::snapshot(t());
  t().send(keys::F(2));
  ASSERT_TRUE(settle(t(), [](Screen& s) { s.text(10, 26, "Overwrite existing file?").text(11, 33, "[Yes/No]"); }));
  t().send("y");
  ASSERT_TRUE(settle(t(), [](Screen& s) {
    s.text(10, 27, "File saved as default").text(11, 35, "[OK]").text(12, 52, "╝");
  }));

  // 400 records: channel 1 as typed, every other one empty at 0.
  std::string expected = "County Sheriff\n155.475006\n";
  for (int n = 2; n <= 400; ++n) expected += "\n0.000000\n";
  ASSERT_EQ(expected.size(), 4016u);
  EXPECT_EQ(read("default.frq"), expected);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"default.frq"}) << "nothing else is left in the directory";

  // An extended key closes the notice, taken whole: nothing of it is typed
  // into channel 2.
  t().send(keys::F(10));
  ASSERT_TRUE(settle(t(), [&](Screen& s) { s.same_as(before); }));

  // Change channel 1, then load the file over it.
  t().send(keys::kUp);
  t().send("XYZ");
  t().send(keys::kTab);
  t().send("200");
  t().send(keys::kEnter);
  ASSERT_TRUE(settle(t(), [](Screen& s) { s.text(3, 6, pad("XYZ", 26) + "200.0000").bar(4, 6); }));

  t().send(keys::F(3));
  ASSERT_TRUE(settle(t(), [](Screen& s) { s.text(10, 29, "Open default file?").text(11, 33, "[Yes/No]"); }));
  t().send("y");
  ASSERT_TRUE(settle(t(), [](Screen& s) {
    s.text(3, 1, "   1." + pad("County Sheriff", 26) + "155.4750").colour(3, 6, kBrown, kBlack);
    s.text(22, 1, "  20." + blanks(26) + "0.0000").bar(4, 6);
  }));
  EXPECT_EQ(read("default.frq"), expected) << "loading leaves the file alone";
}

// ---------------------------------------------------------------- undo

TEST_F(EditorE2E, CtrlZCtrlYAndAltBackspaceUndoAndRedo) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(load_sample());
  t().send("Tower");
  t().send(keys::kDown);
  ASSERT_TRUE(settle(t(), [](Screen& s) { s.text(3, 6, pad("Tower", 25)).bar(4, 6); }));
  // The bytes a terminal sends for Ctrl+Z, Ctrl+Y and Alt+Backspace; none
  // of them types a character.
  struct Step {
    const char* what;
    const char* bytes;
    const char* shown;
  };
  const Step steps[] = {
      {"Ctrl+Z", "\x1a", "County Fire Dispatch"},
      {"Ctrl+Y", "\x19", "Tower"},
      {"Alt+Backspace", "\x1b\x7f", "County Fire Dispatch"},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    t().send(st.bytes);
    ASSERT_TRUE(
        settle(t(), [&](Screen& s) { s.text(3, 6, pad(st.shown, 24)).bar(3, 6).text(4, 6, pad("Fireground 1", 25)); }));
  }
  // Undoing the load from bank 2 shows bank 1 empty, as it was before; the
  // file saved then is the empty table's.
  t().send(keys::kPgDn);
  ASSERT_TRUE(settle(t(), [](Screen& s) { s.text(0, 49, "Bank  2"); }));
  t().send("\x1a");
  ASSERT_TRUE(settle(t(), [](Screen& s) {
    s.text(0, 49, "Bank  1").text(3, 1, "   1." + blanks(26) + "0.0000").text(12, 6, blanks(25)).bar(3, 6);
  }));
  t().send(keys::F(2));
  ASSERT_TRUE(settle(t(), [](Screen& s) { s.text(10, 26, "Overwrite existing file?"); }));
  t().send("y");
  ASSERT_TRUE(settle(t(), [](Screen& s) { s.text(10, 27, "File saved as default"); }));
  std::string empty;
  for (int n = 1; n <= 400; ++n) empty += "\n0.000000\n";
  EXPECT_EQ(read("default.frq"), empty);
}

// The channel keys with their modifiers as xterm sends them, and tmux and
// kitty the same (kitty's encoding of these keys is xterm's unless a program
// asks for its own): a channel inserted between two others, a block cut and
// pasted into another bank, a channel moved across a bank's edge, removed
// and the removal undone, "marine" found by name, the help screen, and the
// file saved afterwards.  Under TERM=tmux-256color too, whose terminfo names
// some of these keys itself.
TEST_F(EditorE2E, ChannelKeysAsTerminalsSendThem) {
  constexpr int kLightGrey = 7;  // PC 7: the marked block's background
  for (const char* term : {"xterm-256color", "tmux-256color"}) {
    SCOPED_TRACE(term);
    e2e::Options o = e2e::tunelog_in(dir_, term);
    term_ = std::make_unique<e2e::Terminal>(o);
    ASSERT_TRUE(t().wait_text("TUNELOG FREQUENCY MANAGEMENT")) << t().screen_text();
    t().send(keys::F(10));
    ASSERT_TRUE(settle(t(), [](Screen& s) { s.bar(3, 6); }));
    ASSERT_NO_FATAL_FAILURE(load_sample());

    // Ins on channel 2: Fireground 1 and the rest move down one.
    t().send(keys::kDown);
    t().send(keys::kIns);
    ASSERT_TRUE(settle(t(), [](Screen& s) {
      s.text(4, 6, blanks(24)).text(5, 6, pad("Fireground 1", 25)).text(13, 6, pad("Fire Training", 25)).bar(4, 6);
    }));
    t().send("Relay Tac\t154.1\r");
    ASSERT_TRUE(settle(t(), [](Screen& s) { s.text(4, 6, pad("Relay Tac", 26) + "154.1000").bar(5, 6); }));

    // Channels 10 and 11 marked from the bottom with Shift+Up, cut with
    // Shift+Del, and pasted on bank 2's channels 50 and 51 with Shift+Ins.
    for (int i = 0; i < 8; ++i) t().send(keys::kDown);
    t().send("\x1b[1;2A");
    ASSERT_TRUE(settle(t(), [](Screen& s) {
      s.bar(12, 6).colour(13, 6, kBlack, kLightGrey).colour(13, 29, kBlack, kLightGrey).colour(14, 6, kCyan, kBlack);
    }));
    t().send("\x1b[3;2~");
    ASSERT_TRUE(
        settle(t(), [](Screen& s) { s.text(12, 6, blanks(26) + "0.0000").text(13, 6, blanks(24)).bar(12, 6); }));
    t().send(keys::kPgDn);
    t().send("\x1b[2;2~");
    ASSERT_TRUE(settle(t(), [](Screen& s) {
      s.text(0, 49, "Bank  2")
          .text(12, 6, pad("Forestry Fire", 26) + "159.2700")
          .text(13, 6, "Fire Training")
          .bar(12, 6);
    }));

    // Alt+Up on bank 2's first channel moves it to bank 1's last, shown;
    // Ctrl+Del removes it there and Ctrl+Z brings it back.
    t().send(keys::kHome);
    t().send("\x1b[1;3A");
    ASSERT_TRUE(settle(t(), [](Screen& s) {
      s.text(0, 49, "Bank  1").text(22, 45, pad("City Police Dispatch", 25) + "155.5500").bar(22, 45);
    }));
    t().send("\x1b[3;5~");
    ASSERT_TRUE(settle(t(), [](Screen& s) { s.text(22, 45, blanks(25) + "0.0000").bar(22, 45); }));
    t().send("\x1a");
    ASSERT_TRUE(settle(t(), [](Screen& s) { s.text(22, 45, "City Police Dispatch").bar(22, 45); }));

    // "marine" by name: the first channel found, then Esc ends the search.
    Snapshot before = e2e::snapshot(t());
    t().send(keys::F(7));
    ASSERT_TRUE(settle(t(), [](Screen& s) { s.text(10, 24, "║     Enter frequency:      ║"); }));
    t().send("marine\r");
    ASSERT_TRUE(settle(t(), [](Screen& s) {
      s.text(10, 24, "║156.6000 is Channel# 125   ║").text(11, 24, "║" + pad("Sheriff Marine Unit", 27) + "║");
    }));
    t().send(" ");
    ASSERT_TRUE(settle(t(), [](Screen& s) { s.text(10, 24, "║156.8000 is Channel# 241   ║"); }));
    t().send(keys::kEsc);
    ASSERT_TRUE(settle(t(), [&](Screen& s) { s.same_as(before); }));

    // Alt+H shows every key; a key closes it and does nothing else.
    t().send("\x1bh");
    ASSERT_TRUE(settle(t(), [](Screen& s) {
      s.text(2, 33, " TUNELOG keys ").text(15, 3, "Shift+Up, Down    Mark a block").colour(15, 3, kWhite, kBlue);
    }));
    t().send("x");
    ASSERT_TRUE(settle(t(), [&](Screen& s) { s.same_as(before); }));

    t().send(keys::F(2));
    ASSERT_TRUE(settle(t(), [](Screen& s) { s.text(10, 26, "Overwrite existing file?"); }));
    t().send("y");
    ASSERT_TRUE(settle(t(), [](Screen& s) { s.text(10, 27, "File saved as default"); }));
    // The sample's channels as the keys left them.
    std::vector<std::string> lines;
    {
      std::ifstream in(std::string(TUNELOG_SAMPLES) + "/default.frq");
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 800u);
    auto record = [&](int n) { return std::make_pair(lines[2 * (n - 1)], lines[2 * (n - 1) + 1]); };
    std::map<int, std::pair<std::string, std::string>> want;
    for (int n = 1; n <= 400; ++n) want[n] = record(n);
    for (int n = 40; n > 2; --n) want[n] = record(n - 1);  // the insert
    want[2] = {"Relay Tac", "154.100006"};
    want[50] = want[10];  // the paste
    want[51] = want[11];
    want[10] = want[11] = {"", "0.000000"};  // the cut
    want[40] = record(41);                   // the move, whose removal was undone
    want[41] = {"", "0.000000"};
    EXPECT_EQ(read("default.frq"), e2e::channel_file(want));
    t().send("\r");
    ASSERT_NO_FATAL_FAILURE(e2e::quit_by_esc(t()));
    term_.reset();
    std::filesystem::remove(file("default.frq"));
    std::filesystem::remove(file("default.frq~"));
  }
}

// ---------------------------------------------------------------- bank tools

TEST_F(EditorE2E, F5SortsTheShownBank) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(load_sample());
  t().send(keys::F(5));
  ASSERT_TRUE(settle(t(), [](Screen& s) { s.text(10, 26, "Sort bank alphabetically?").text(11, 33, "[Yes/No]"); }));
  t().send("y");
  // Bank 1 of the sample, ordered by lower-cased description: "fire " sorts
  // before "fireg" because the space comes first.  Frequencies travel along.
  const char* sorted[][2] = {
      {"County Fire Dispatch", "154.4300"}, {"Fire Paging", "158.9850"},   {"Fire Tac 5", "153.8300"},
      {"Fire Training", "154.3100"},        {"Fireground 1", "154.2800"},  {"Fireground 2", "154.2650"},
      {"Fireground 3", "154.2950"},         {"Forestry Fire", "159.2700"}, {"Mutual Aid Fire", "154.3025"},
      {"Rural Fire Dist", "154.1750"},
  };
  ASSERT_TRUE(settle(t(), [&](Screen& s) {
    for (int i = 0; i < 10; ++i) s.text(3 + i, 6, pad(sorted[i][0], 26) + sorted[i][1]);
    for (int r = 13; r <= 22; ++r) s.text(r, 6, blanks(26) + "0.0000");
    for (int r = 3; r <= 22; ++r) s.text(r, 45, blanks(25) + "0.0000");
    s.bar(3, 6);
  }));
}

TEST_F(EditorE2E, F7ListsEveryChannelOfAFrequency) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(load_sample());
  Snapshot before = e2e::snapshot(t());

  t().send(keys::F(7));
  ASSERT_TRUE(settle(t(), [](Screen& s) {
    s.text(9, 24, "╔").text(10, 24, "║     Enter frequency:      ║").text(12, 52, "╝").colour(10, 30, kYellow, kBlue);
  }));
  t().send("155.475");
  ASSERT_TRUE(settle(t(), [](Screen& s) { s.text(11, 36, "155.475"); }));
  t().send(keys::kEnter);

  // Channels 43 and 86 of the sample carry 155.475, one box each, each
  // closed by a key of its own.
  ASSERT_TRUE(settle(t(), [](Screen& s) {
    s.text(10, 24, "║155.4750 is Channel# 43    ║").text(11, 24, "║" + pad("Police Car-to-Car", 27) + "║");
  }));
  t().send(keys::kDown);
  ASSERT_TRUE(settle(t(), [](Screen& s) {
    s.text(10, 24, "║155.4750 is Channel# 86    ║").text(11, 24, "║" + pad("State Police Mutual", 27) + "║");
  }));
  t().send(keys::F(10));
  ASSERT_TRUE(settle(t(), [](Screen& s) {
    s.text(10, 24, "║      End of Search        ║").text(11, 24, "║          [OK]             ║");
  }));
  // Closed by a character: had a key been left over, it would be typed into
  // channel 1 now.
  t().send("x");
  ASSERT_TRUE(settle(t(), [&](Screen& s) { s.same_as(before); }));
}

TEST_F(EditorE2E, F6ShowsTheTenCode) {
  copy_sample("code.dat");
  ASSERT_NO_FATAL_FAILURE(start());
  Snapshot before = e2e::snapshot(t());

  t().send(keys::F(6));
  ASSERT_TRUE(settle(t(), [](Screen& s) {
    s.text(9, 24, "╔").text(10, 24, "║     Enter code number     ║").text(12, 52, "╝");
  }));
  t().send("4");
  t().send(keys::kEnter);
  ASSERT_TRUE(settle(t(), [](Screen& s) {
    s.text(10, 24, "║10-4" + blanks(23) + "║").text(11, 24, "║" + pad("Acknowledged", 27) + "║");
    s.colour(11, 25, kYellow, kBlue);
  }));
  // PgDn closes the box; had half of it been left over, bank 2 would show.
  t().send(keys::kPgDn);
  ASSERT_TRUE(settle(t(), [&](Screen& s) { s.same_as(before); }));
}

TEST_F(EditorE2E, F6WithoutCodeFileSaysSo) {
  ASSERT_NO_FATAL_FAILURE(start());
  Snapshot before = e2e::snapshot(t());
  t().send(keys::F(6));
  ASSERT_TRUE(settle(t(), [](Screen& s) {
    s.text(10, 24, "║ Missing File: code.dat    ║").text(11, 24, "║          [OK]             ║");
  }));
  t().send("x");
  ASSERT_TRUE(settle(t(), [&](Screen& s) { s.same_as(before); }));
}

}  // namespace
