// The real binary in terminals as people have them: a default 80 x 24
// window that does not grow on request, a larger window with clicks outside
// the screen, one too small, and input that arrives in one read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The text of the list rows (screen rows 4 to 23, 0-based 3 to 22) of a
// 25-row terminal.
std::string list_text(const Terminal& t) {
  std::string s;
  for (int r = 3; r <= 22; ++r) s += t.row_text(r) + "\n";
  return s;
}

// Bank 5 of the sample on an 80 x 25 terminal that ignores resize requests,
// the bar on channel 161 ("County EMS Dispatch").
::testing::AssertionResult at_bank_5(Terminal& t) {
  if (!e2e::to_main_screen(t)) return ::testing::AssertionFailure() << "no main screen";
  t.send(keys::F(3));
  if (!t.wait_text("Open default file?")) return ::testing::AssertionFailure() << t.screen_text();
  t.send("y");
  if (!t.wait_row(3, "County Fire Dispatch")) return ::testing::AssertionFailure() << t.screen_text();
  t.send(std::string(keys::kPgDn) + keys::kPgDn + keys::kPgDn + keys::kPgDn);
  if (!t.wait_row(0, "Bank  5") || !t.wait_row(3, "County EMS Dispatch"))
    return ::testing::AssertionFailure() << t.screen_text();
  e2e::settle(t);
  return ::testing::AssertionSuccess();
}

// The notice on the title screen: what it says of the keys leads to the
// bank screen with nothing typed, and from there out.
TEST(TerminalSizesE2E, ATooSmallTerminalSaysHowToLeave) {
  Scratch dir;
  Terminal t(sized(dir, 20, 80));
  ASSERT_TRUE(t.wait_text("Any key goes on to the bank screen,")) << t.screen_text();
  EXPECT_NE(t.screen_text().find("TUNELOG needs a terminal of 80 x 23."), std::string::npos) << t.screen_text();
  EXPECT_NE(t.screen_text().find("where Esc, then y, quits."), std::string::npos) << t.screen_text();
  t.send("y");
  ASSERT_TRUE(t.wait_text("Esc, then y, quits; what F2 has not saved is lost.")) << t.screen_text();
  // Large enough for a moment: the key that left the title screen typed
  // nothing.
  t.resize(25, 80);
  ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t); })) << t.screen_text();
  EXPECT_EQ(e2e::cells(t, 3, 6, 24), std::string(24, ' '));
  t.resize(20, 80);
  ASSERT_TRUE(t.wait_text("Esc, then y, quits")) << t.screen_text();
  t.send(keys::kEsc);
  ASSERT_TRUE(t.wait_text("A yes/no question is open: n answers no.")) << t.screen_text();
  t.send("y");
  ASSERT_TRUE(t.wait_exit());
  e2e::expect_quit_and_given_back(t);
}

// The notice over the bank screen: Esc, then y, quits, and nothing is
// typed into the channel under the bar on the way.
TEST(TerminalSizesE2E, TheNoticeOverTheBankScreenQuitsAsItSays) {
  Scratch dir;
  dir.copy_sample("default.frq");
  std::string file = e2e::read_file(dir.file("default.frq"));
  Terminal t(sized(dir, 25, 80));
  ASSERT_TRUE(at_bank_5(t));
  std::string before = list_text(t);
  t.resize(21, 80);
  ASSERT_TRUE(t.wait_text("Esc, then y, quits; what F2 has not saved is lost.")) << t.screen_text();
  EXPECT_NE(t.screen_text().find("This one is 80 x 21."), std::string::npos) << t.screen_text();
  t.send(keys::kEsc);
  ASSERT_TRUE(t.wait_text("A yes/no question is open: n answers no.")) << t.screen_text();
  t.resize(25, 80);
  ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t, "Do you want to exit?"); })) << t.screen_text();
  std::string now = list_text(t);
  EXPECT_EQ(now.substr(0, now.find("\n", 6 * 81)), before.substr(0, before.find("\n", 6 * 81)));
  t.send("y");
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(t.status(), 1);
  EXPECT_EQ(e2e::read_file(dir.file("default.frq")), file);
}

// The notice over a box: what it says closes the box, and the list is as it
// was (no sort, no character typed into channel 161).
TEST(TerminalSizesE2E, TheNoticeOverABoxSaysWhichKeyClosesIt) {
  struct Step {
    const char* notice;  // waited for under the notice
    std::string key;     // then typed
  };
  struct Case {
    const char* name;
    std::string open;     // on the whole screen
    const char* box;      // what it shows
    std::vector<Step> steps;
  } cases[] = {
      {"a yes/no question",
       keys::F(5),
       "Sort bank alphabetically?",
       {{"A yes/no question is open: n answers no.", "n"}}},
      {"a notice", keys::F(6), "Missing File: code.dat", {{"A box is open: any key goes on.", "y"}}},
      {"an input box, then its answer",
       keys::F(6),
       "Enter code number",
       {{"An input box is open: Enter ends it.", "\r"}, {"A box is open: any key goes on.", "y"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    dir.copy_sample("default.frq");
    if (std::string(c.box) == "Enter code number") dir.copy_sample("code.dat");
    Terminal t(sized(dir, 25, 80));
    ASSERT_TRUE(at_bank_5(t));
    std::string before = list_text(t);
    t.send(c.open);
    ASSERT_TRUE(t.wait_text(c.box)) << t.screen_text();
    e2e::settle(t);
    t.resize(22, 80);
    for (const Step& s : c.steps) {
      ASSERT_TRUE(t.wait_text(s.notice)) << t.screen_text();
      t.send(s.key);
    }
    ASSERT_TRUE(t.wait_text("Esc, then y, quits")) << t.screen_text();
    t.resize(25, 80);
    ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t); })) << t.screen_text();
    e2e::settle(t);
    EXPECT_EQ(list_text(t), before);
  }
}

// The notice over the dual view: Esc goes back, and the letters typed
// before it (y among them) change nothing.
TEST(TerminalSizesE2E, TheNoticeOverTheDualViewGoesBackAsItSays) {
  Scratch dir;
  dir.copy_sample("default.frq");
  Terminal t(sized(dir, 25, 80));
  ASSERT_TRUE(at_bank_5(t));
  e2e::Snapshot before = e2e::snapshot(t);
  t.send(keys::F(4));
  ASSERT_TRUE(t.wait_text("Esc goes back to the bank screen, which needs 80 x 23.")) << t.screen_text();
  EXPECT_NE(t.screen_text().find("TUNELOG needs a terminal of 80 x 48."), std::string::npos) << t.screen_text();
  EXPECT_NE(t.screen_text().find("No key types anything here."), std::string::npos) << t.screen_text();
  t.send("yabc");
  e2e::settle(t);
  t.send(keys::kEsc);
  ASSERT_TRUE(t.wait_until([&] { return e2e::compare(e2e::snapshot(t), before) == "equal"; }))
      << e2e::compare(e2e::snapshot(t), before) << "\n"
      << t.screen_text();
}

// What the user sees on every row, the last above all, after updates that
// are not a full repaint (leaving the title screen, a bank change, a box
// opened and closed, the pointer over the key bar and away): the rows of
// the same program on a 25-row terminal that the smaller one shows.
TEST(TerminalSizesE2E, EveryRowOfA24Or23RowTerminalAfterUpdatesThatAreNotARepaint) {
  for (int rows : {24, 23}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    std::vector<int> shown;  // screen row (0-based) of each device row
    for (int r = 0; r < 25; ++r)
      if (r != 23 && !(r == 1 && rows == 23)) shown.push_back(r);
    Scratch dir, ref_dir;
    Terminal t(sized(dir, rows, 80));
    Terminal ref(sized(ref_dir, 25, 80));
    auto same = [&] {
      for (int d = 0; d < rows; ++d)
        for (int c = 0; c < 80; ++c)
          if (!e2e::same_cell(t.cell(d, c), ref.cell(shown[static_cast<std::size_t>(d)], c))) return false;
      return true;
    };
    auto differences = [&] {
      std::string s;
      for (int d = 0; d < rows; ++d)
        if (t.row_text(d) != ref.row_text(shown[static_cast<std::size_t>(d)]))
          s += "device row " + std::to_string(d) + ": '" + t.row_text(d) + "'\n  wanted '" +
               ref.row_text(shown[static_cast<std::size_t>(d)]) + "'\n";
      return s.empty() ? "(colours differ)\n" + t.screen_text() : s;
    };
    struct Act {
      const char* name;
      std::string small, full;  // the same input on each terminal
    } acts[] = {
        {"bank change", keys::kPgDn, keys::kPgDn},
        {"question opened and closed", keys::F(5) + std::string("n"), keys::F(5) + std::string("n")},
        {"pointer on the key bar", keys::mouse_move(40, rows - 1), keys::mouse_move(40, 24)},
        {"pointer back on a list row", keys::mouse_move(40, 10), keys::mouse_move(40, shown[10])},
    };
    ASSERT_TRUE(e2e::leave_title_screen(ref));
    ASSERT_TRUE(e2e::leave_title_screen(t));
    ASSERT_TRUE(ref.wait_until([&] { return e2e::main_screen(ref) && ref.modes().mouse != 0; })) << ref.screen_text();
    ASSERT_TRUE(
        t.wait_until([&] { return t.modes().mouse != 0 && t.row_text(rows - 1).find(kBar) != std::string::npos; }));
    e2e::settle(t);
    EXPECT_TRUE(same()) << "after the title screen\n" << differences();
    EXPECT_EQ(t.glyph(rows - 1, 0), U'╚');
    EXPECT_EQ(t.glyph(rows - 1, 79), U'╝');
    for (const Act& a : acts) {
      t.send(a.small);
      ref.send(a.full);
      e2e::settle(ref);
      EXPECT_TRUE(t.wait_until(same, 2000)) << a.name << "\n" << differences();
    }
  }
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

// In a window larger than the screen, the cells beyond it (to its right and
// below it) are the console's black, from the start, after a resize and
// with the dual view's 50 rows; updates send only the cells that change;
// once quit, the terminal writes in its own colours again.  Through each
// writer: direct output with and without a terminal that erases in the
// current colour (xterm-256color, tmux-256color), ncurses' output in eight
// colours and in direct colour.
TEST(TerminalSizesE2E, ALargerWindowShowsTheScreenOnTheConsolesBlack) {
  auto black = [](const e2e::Colour& c) {
    return c.is(0) || (c.kind == e2e::Colour::Kind::Rgb && c.r == 0 && c.g == 0 && c.b == 0);
  };
  // The first cell beyond the screen that is not black, or "".
  auto not_black = [&](const Terminal& t, int screen_rows) -> std::string {
    for (int r = 0; r < t.rows(); ++r)
      for (int c = r < screen_rows ? 80 : 0; c < t.cols(); ++c)
        if (!black(t.cell(r, c).bg) || (t.glyph(r, c) != 0 && t.glyph(r, c) != U' '))
          return "row " + std::to_string(r) + ", column " + std::to_string(c);
    return "";
  };
  for (const char* term : {"xterm-256color", "tmux-256color", "xterm", "xterm-direct"}) {
    SCOPED_TRACE(term);
    Scratch dir;
    Options o = sized(dir, 30, 100);
    o.term = term;
    Terminal t(o);
    ASSERT_TRUE(start_main(t, [&] { return e2e::main_screen(t); })) << t.screen_text();
    EXPECT_EQ(not_black(t, 25), "");

    std::size_t before = t.bytes_received();
    t.send(keys::kDown);
    ASSERT_TRUE(t.wait_until([&] { return e2e::bar_row(t, [&](const e2e::Cell& c) { return !black(c.bg); }) == 4; }))
        << t.screen_text();
    e2e::settle(t);
    EXPECT_LT(t.bytes_received() - before, 100u) << "a bar move";

    t.resize(35, 110);
    ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t) && not_black(t, 25).empty(); }))
        << not_black(t, 25) << "\n" << t.screen_text();
    t.resize(55, 90);
    t.send(keys::F(4));
    ASSERT_TRUE(t.wait_until([&] { return e2e::dual_view(t) && not_black(t, 50).empty(); }))
        << not_black(t, 50) << "\n" << t.screen_text();
    t.send(keys::kEsc);
    ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t) && not_black(t, 25).empty(); }))
        << not_black(t, 25) << "\n" << t.screen_text();

    ASSERT_NO_FATAL_FAILURE(e2e::quit_by_esc(t));
    t.feed_emulator("\x1b[1;1Hx");
    EXPECT_EQ(t.cell(0, 0).bg.kind, e2e::Colour::Kind::Default) << "the terminal's own colours back";
  }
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

namespace {

// The dual view in 80 x 48 and 80 x 49: its rows that hold only the
// frame's sides left out, every channel row shown, PgDn still paging.
TEST(TerminalSizesE2E, TheDualViewFitsA48Or49RowTerminal) {
  for (int rows : {49, 48}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    Scratch dir;
    Terminal t(sized(dir, rows, 80));
    ASSERT_TRUE(e2e::leave_title_screen(t));
    ASSERT_TRUE(t.wait_row(0, "Bank  1")) << t.screen_text();
    t.send(keys::F(4));
    ASSERT_TRUE(t.wait_row(0, "DUALVIEW MODE")) << t.screen_text();
    e2e::settle(t);
    int up = rows == 48 ? 1 : 0;  // the second row left out as well
    EXPECT_NE(t.row_text(3 - up).find("BANK 1"), std::string::npos) << t.screen_text();
    EXPECT_EQ(e2e::cells(t, 6 - up, 1, 5), "   1.") << t.screen_text();
    EXPECT_EQ(e2e::cells(t, 45 - up, 1, 5), "  40.") << t.screen_text();
    EXPECT_EQ(t.glyph(rows - 1, 0), U'╚');
    EXPECT_EQ(t.glyph(rows - 1, 79), U'╝');
    EXPECT_EQ(t.screen_text().find("TUNELOG needs"), std::string::npos);
    t.send(keys::kPgDn);
    ASSERT_TRUE(t.wait_until([&] { return e2e::cells(t, 6 - up, 1, 5) == "  81."; })) << t.screen_text();
    t.send(keys::kEsc);
    ASSERT_TRUE(t.wait_row(0, "Bank  1")) << t.screen_text();
  }
}

}  // namespace
