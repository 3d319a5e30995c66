// The real binary in terminals as people have them: a default 80 x 24
// window that does not grow on request, a larger window with clicks outside
// the screen, one too small, and input that arrives in one read.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tunelog_run.h"
#include "e2e/vterm_terminal.h"

namespace {

using e2e::Options;
using e2e::Scratch;
using e2e::Terminal;
namespace keys = e2e::keys;

const char* const kBar = "F1-Print F2-Save F3-Open F4-DualView F5-Sort F6-Code F7-Search ESC-Quit";

std::string click(int col, int row) { return keys::mouse_press(col, row) + keys::mouse_release(col, row); }

// Starts the program in a terminal of the given size that, like stock
// xterm, ignores requests to resize, and takes it to the main screen.
Options sized(const Scratch& dir, int rows, int cols) {
  Options o = e2e::tunelog_in(dir);
  o.rows = rows;
  o.cols = cols;
  o.honour_resize = false;
  return o;
}

bool main_screen_on_24_rows(const Terminal& t) {
  return t.row_text(0).find("Bank  1") != std::string::npos && t.row_text(23).find(kBar) != std::string::npos &&
         t.glyph(23, 0) == U'╚' && t.glyph(23, 79) == U'╝' && t.glyph(22, 0) == U'║' && t.glyph(22, 79) == U'▼';
}

bool start_main(Terminal& t, const std::function<bool()>& whole) {
  if (!e2e::leave_title_screen(t)) return false;
  return t.wait_until([&] { return whole() && t.modes().mouse != 0; });
}

TEST(TerminalSizesE2E, An80x24TerminalShowsTheScreenAndItsKeyBarWorksByMouse) {
  struct Case {
    int col;  // on the key bar
    const char* shows;
  } cases[] = {{70, "Do you want to exit?"}, {62, "Enter frequency:"}, {15, "Overwrite existing file?"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    Scratch dir;
    Terminal t(sized(dir, 24, 80));
    ASSERT_TRUE(start_main(t, [&] { return main_screen_on_24_rows(t); })) << t.screen_text();
    EXPECT_EQ(t.screen_text().find("TUNELOG needs"), std::string::npos);
    t.send(click(c.col, 23));
    ASSERT_TRUE(t.wait_text(c.shows)) << t.screen_text();
  }
}

TEST(TerminalSizesE2E, GrowingTo25RowsShowsEveryRowAndShrinkingHidesOneAgain) {
  Scratch dir;
  Terminal t(sized(dir, 24, 80));
  ASSERT_TRUE(start_main(t, [&] { return main_screen_on_24_rows(t); })) << t.screen_text();
  t.resize(25, 80);
  ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t); })) << t.screen_text();
  t.resize(24, 80);
  ASSERT_TRUE(t.wait_until([&] { return main_screen_on_24_rows(t); })) << t.screen_text();
  ASSERT_NO_FATAL_FAILURE(e2e::quit_by_esc(t));
  e2e::expect_quit_and_given_back(t);
}

TEST(TerminalSizesE2E, ATooSmallTerminalSaysHowToLeave) {
  Scratch dir;
  Terminal t(sized(dir, 20, 80));
  ASSERT_TRUE(t.wait_text("Esc, then y, quits")) << t.screen_text();
  EXPECT_NE(t.screen_text().find("TUNELOG needs a terminal of 80 x 25."), std::string::npos);
  t.send(keys::kEsc);
  e2e::settle(t);
  t.send("y");  // the title screen took the Esc; this answers the question
  t.send(keys::kEsc);
  e2e::settle(t);
  t.send("y");
  ASSERT_TRUE(t.wait_exit());
  e2e::expect_quit_and_given_back(t);
}

TEST(TerminalSizesE2E, ClicksOutsideTheScreenInALargerTerminalDoNothing) {
  Scratch dir;
  Terminal t(sized(dir, 30, 100));
  ASSERT_TRUE(start_main(t, [&] { return e2e::main_screen(t); })) << t.screen_text();
  std::string before = t.screen_text();
  // Right of the down arrow, right of a list row, below the ESC-Quit label.
  t.send(click(99, 22) + click(85, 10) + click(70, 27) + click(70, 25));
  e2e::settle(t);
  EXPECT_EQ(t.screen_text(), before);
  // On the screen the same clicks act.
  t.send(click(79, 22));
  EXPECT_TRUE(t.wait_row(0, "Bank  2")) << t.screen_text();
}

// A press on the screen released outside it lets go of the button: the
// keys act again at once.
TEST(TerminalSizesE2E, AReleaseOutsideTheScreenLetsGoOfTheButton) {
  Scratch dir;
  Terminal t(sized(dir, 30, 100));
  ASSERT_TRUE(start_main(t, [&] { return e2e::main_screen(t); })) << t.screen_text();
  t.send(keys::mouse_press(79, 22));
  ASSERT_TRUE(t.wait_row(0, "Bank  2")) << t.screen_text();
  t.send(keys::mouse_move(90, 22, 0) + keys::mouse_move(99, 22, 0) + keys::mouse_release(99, 22));
  e2e::settle(t);
  t.send(keys::kDown);
  EXPECT_TRUE(t.wait_until([&] { return e2e::bar_row(t, [](const e2e::Cell& c) { return c.bg.is(4); }) == 4; }))
      << "Down did nothing\n" << t.screen_text();
  EXPECT_NE(t.row_text(0).find("Bank  2"), std::string::npos) << t.screen_text();
}

// Several reports and keys in one write to the terminal: each acts, in the
// order sent.
TEST(TerminalSizesE2E, InputInOneWriteActsInItsOrder) {
  struct Case {
    const char* name;
    std::string input;
    const char* bank;
    int bar_row;  // terminal row of the bar in the list
  } cases[] = {
      {"two clicks on the down arrow", click(79, 22) + click(79, 22), "Bank  3", 3},
      {"a click on the down arrow, then Down", click(79, 22) + keys::kDown, "Bank  2", 4},
      {"Down, then a click on row 10", std::string(keys::kDown) + click(9, 10), "Bank  1", 10},
      {"a click on row 10, then Down", click(9, 10) + keys::kDown, "Bank  1", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    Terminal t(e2e::tunelog_in(dir));
    ASSERT_TRUE(start_main(t, [&] { return e2e::main_screen(t); })) << t.screen_text();
    t.send(c.input);
    ASSERT_TRUE(t.wait_row(0, c.bank)) << t.screen_text();
    e2e::settle(t);
    EXPECT_NE(t.row_text(0).find(c.bank), std::string::npos);
    EXPECT_EQ(e2e::bar_row(t, [](const e2e::Cell& cell) { return cell.bg.is(4); }), c.bar_row);
  }
}

}  // namespace
