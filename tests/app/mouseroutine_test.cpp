// What a press of the left button does on the main screen: the function-key
// bar, the scroll bar and the list rows.
#include "harness/headless.h"
#include "harness/scratch.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "bank/bank.h"
#include "dialogs/dialogs.h"
#include "app/mouseroutine.h"
#include "bank/dualview.h"

using namespace pc;
using headless::attr_at;
using headless::char_at;
using headless::row_text;
using headless::Script;

namespace fs = std::filesystem;

namespace {

constexpr int kBarRow = 24;  // mouse row of the function-key bar

// The main screen as the main loop has it, with every channel described so
// that a bar shows which channel it stands on.
void main_screen(int x, int y) {
  for (int n = 1; n <= 400; ++n) std::snprintf(channels[n].name, sizeof channels[n].name, "Channel %d", n);
  frame();
  refresh();
  gotoxy(x, y);
  highlight(entry());
  _setcursortype(NORMALCURSOR);
  Mshow();
}

// The first 25 rows of text memory: the whole main screen.
std::vector<unsigned char> screen25() {
  auto s = headless::snapshot();
  s.resize(80 * 25 * 2);
  return s;
}

std::string whole_screen() {
  std::string s;
  for (const auto& line : headless::screen_lines(screen_rows())) s += line + "\n";
  return s;
}

// Which command is on the screen, by the box or view it shows.
std::string command_shown() {
  if (screen_rows() == 50 && row_text(1).find("DUALVIEW MODE") != std::string::npos) return "dualview";
  struct Sign {
    const char* text;
    const char* command;
  };
  static const Sign signs[] = {
      {"Print report to printer?", "print"}, {"Overwrite existing file?", "save"},
      {"Open default file?", "open"},        {"Sort bank alphabetically?", "sort"},
      {"Enter code number", "code"},         {"Missing File: code.dat", "code"},
      {"Enter frequency:", "search"},        {"Do you want to exit?", "quit"},
      {"Exit without saving your", "quit"},  // the same, over a table not saved
  };
  std::string screen = whole_screen();
  for (const auto& s : signs)
    if (screen.find(s.text) != std::string::npos) return s.command;
  return "none";
}

// Whether the bar is drawn on list-window cell (x, y) for the whole field.
bool bar_at(int x, int y) {
  for (int sx = x + 1; sx <= x + 24; ++sx)
    if (attr_at(sx, y + 1) != 30) return false;
  return true;
}

class MouseCommands : public headless::Test {
 protected:
  void SetUp() override {
    headless::Test::SetUp();
    fresh();
  }

  // Start-up state of console, mouse and table, as between test cases.
  void fresh(int mode = C80) {
    pc::reset();
    mousedrv::reset_state();
    reset_channels();
    banknum = 0;
    textmode(C80);
    gettextinfo(&screen_status);
    screen_status.currmode = static_cast<unsigned char>(mode);
    Mreset();
    Minsthandler(1, mousehandler);
    M_event = 0;
  }

  void copy_code_dat() { scratch.copy_sample("code.dat"); }

  // One pass of the main loop as far as the mouse goes.
  void pass() {
    Mpos();
    mouseroutine(&x, &y);
  }

  int x = 6, y = 3;
  headless::ScratchDir scratch{"mouse", headless::ScratchDir::Cwd::Enter};
  const fs::path dir = scratch.path();
};

// ---------------------------------------------------------------------------
// The function-key bar

// Mouse columns 0-79 of the bottom row: a digit where a press runs that
// label's command, a dot where it runs nothing.  It lines up with the bar:
//   "    F1-Print F2-Save F3-Open F4-DualView F5-Sort F6-Code F7-Search ESC-Quit"
constexpr const char* kBarMap =
    "....11111111.2222222.3333333.44444444444.5555555.6666666.777777777.88888888.....";

const char* command_of(char c) {
  switch (c) {
    case '1': return "print";
    case '2': return "save";
    case '3': return "open";
    case '4': return "dualview";
    case '5': return "sort";
    case '6': return "code";
    case '7': return "search";
    case '8': return "quit";
    default: return "none";
  }
}

// The keys that close each command without changing anything.
void close_steps(Script& s, const std::string& command, int col) {
  s.release(col, kBarRow);
  if (command == "dualview") {
    s.key(27);
  } else if (command == "code") {
    s.key(13).key('x');  // no number, then any key closes the box
  } else if (command == "search") {
    s.key('1').key(13).key('x');  // nothing at 1, then "End of Search"
  } else if (command != "none") {
    s.key('n');
  }
  s.tick(3);
}

TEST_F(MouseCommands, BarMapMatchesTheDrawnLabels) {
  main_screen(6, 3);
  std::string bar = row_text(25);
  ASSERT_EQ(std::string(kBarMap).size(), 80u);
  for (int col = 4; col <= 74; ++col)
    EXPECT_EQ(kBarMap[col] == '.', bar[static_cast<std::size_t>(col)] == ' ') << "mouse column " << col;
  EXPECT_EQ(bar.substr(4, 8), "F1-Print");
  EXPECT_EQ(bar.substr(67, 8), "ESC-Quit");
}

TEST_F(MouseCommands, EachBarColumnRunsItsLabelsCommand) {
  for (int col = 0; col < 80; ++col) {
    std::string want = command_of(kBarMap[col]);
    SCOPED_TRACE("mouse column " + std::to_string(col) + ", expecting " + want);
    fresh();
    scratch.clear();
    copy_code_dat();
    x = 45;
    y = 10;
    main_screen(x, y);
    auto before = screen25();

    std::string seen = "(not asked)";
    Script s;
    s.press(col, kBarRow).call([&] { seen = command_shown(); });
    close_steps(s, want, col);
    host.load(s);

    bool stuck = headless::run([&] {
      Mpos();
      M_event = 99;
      gotoxy(1, 1);  // commands leave the cursor elsewhere
      mouseroutine(&x, &y);
    });
    EXPECT_FALSE(stuck) << "the command did not close with its keys";
    // A press that runs nothing waits for nothing (the closing poll takes
    // only what is queued), so the script's look comes after the routine.
    if (seen == "(not asked)") seen = command_shown();
    EXPECT_EQ(seen, want);
    EXPECT_EQ(x, 45);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(wherex(), 45) << "cursor back on the loop's cell";
    EXPECT_EQ(wherey(), 10);
    text_info ti;
    gettextinfo(&ti);
    EXPECT_EQ(ti.winleft, 2);
    EXPECT_EQ(ti.winbottom, 24);
    EXPECT_EQ(M_event, 0);
    EXPECT_EQ(screen_rows(), 25);
    EXPECT_TRUE(screen25() == before) << "the main screen is as it was";
    EXPECT_FALSE(fs::exists(dir / "default.frq"));
  }
}

// The dialogs answer by mouse as well; the question box moves mousex and
// mousey, which must not turn into a second action.
TEST_F(MouseCommands, BarCommandsAnsweredWithTheMouse) {
  struct Case {
    const char* name;
    int col;          // bar label pressed
    int answer_col;   // press in the question box, mouse row 11
    bool file_written;
  };
  const Case cases[] = {
      {"F2-Save, No", 15, 38, false},
      {"F2-Save, Yes", 15, 35, true},
      {"ESC-Quit, No", 70, 39, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    fs::remove(dir / "default.frq");
    x = 45;
    y = 10;
    main_screen(x, y);
    auto before = screen25();
    Script s;
    s.click(c.col, kBarRow).tick().click(c.answer_col, 11).tick();
    if (c.file_written) s.key('x');  // closes "File saved as default"
    s.tick(3);
    host.load(s);
    EXPECT_FALSE(headless::run([&] { pass(); }));
    EXPECT_EQ(fs::exists(dir / "default.frq"), c.file_written);
    if (c.file_written) {
      std::uintmax_t size = 0;  // "Channel n\n0.000000\n" for every channel
      for (int n = 1; n <= 400; ++n) size += ("Channel " + std::to_string(n)).size() + 1 + 9;
      EXPECT_EQ(fs::file_size(dir / "default.frq"), size);
    }
    EXPECT_TRUE(screen25() == before);
    EXPECT_EQ(oldchan, 28) << "the bar stays on channel 28";
    EXPECT_EQ(x, 45);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(wherex(), 45);
    EXPECT_EQ(wherey(), 10);
  }
}

TEST_F(MouseCommands, QuitAnsweredYesEndsTheProgram) {
  main_screen(6, 3);
  host.load(Script().press(70, kBarRow).tick().release(70, kBarRow).key('y').tick(3));
  EXPECT_EQ(headless::run_to_exit([&] { pass(); }), 1);
  EXPECT_EQ(row_text(12), std::string(80, ' '));
}

TEST_F(MouseCommands, SortAnsweredYesRedrawsTheBankAndTheBar) {
  main_screen(6, 3);
  // Reverse order in bank 1, so the sort visibly changes the rows.
  for (int i = 1; i <= 40; ++i) std::snprintf(channels[i].name, sizeof channels[i].name, "Name %02d", 41 - i);
  x = 45;
  y = 5;
  refresh();
  gotoxy(x, y);
  highlight(entry());
  host.load(Script().press(44, kBarRow).tick().release(44, kBarRow).key('y').tick(3));
  EXPECT_FALSE(headless::run([&] { pass(); }));
  EXPECT_EQ(row_text(4, 7, 13), "Name 01") << "list redrawn after the sort";
  EXPECT_EQ(row_text(6, 46, 52), "Name 23") << "bar redrawn with the sorted channel 23";
  EXPECT_TRUE(bar_at(45, 5));
  EXPECT_EQ(oldchan, 23);
  EXPECT_EQ(wherex(), 45);
  EXPECT_EQ(wherey(), 5);
}

TEST_F(MouseCommands, DualViewLabelInMonochromeDoesNothingAtAll) {
  fresh(MONO);
  x = 45;
  y = 10;
  main_screen(x, y);
  auto before = screen25();
  auto modes = host.mode_rows.size();
  host.load(Script().press(30, kBarRow).tick(3));
  Mpos();
  M_event = 99;
  gotoxy(1, 1);
  auto polls = mousedrv::polls();
  EXPECT_FALSE(headless::run([&] { mouseroutine(&x, &y); }));
  EXPECT_EQ(mousedrv::polls(), polls) << "no closing poll";
  EXPECT_EQ(M_event, 99);
  EXPECT_EQ(wherex(), 1) << "the cursor is not put back";
  EXPECT_EQ(wherey(), 1);
  EXPECT_EQ(host.mode_rows.size(), modes);
  EXPECT_TRUE(screen25() == before);
}

// Code and Search take their input from the keyboard and do not wait for the
// release: a press held on the label runs the command again on the next pass.
TEST_F(MouseCommands, HeldPressOnCodeRunsItAgain) {
  main_screen(6, 3);  // no code.dat here: each run shows the notice
  std::vector<bool> shown;
  Script s;
  s.press(52, kBarRow);
  for (int i = 0; i < 16; ++i) s.call([&] { shown.push_back(command_shown() == "code"); });
  host.load(s);
  EXPECT_TRUE(headless::run([&] {
    for (;;) pass();
  }));
  int runs = 0;
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (shown[i] && (i == 0 || !shown[i - 1])) ++runs;
  EXPECT_GE(runs, 2);
}

// ---------------------------------------------------------------------------
// The scroll bar

TEST_F(MouseCommands, ScrollBarRowsChangeTheBank) {
  // New bank (0-based) after a press on mouse rows 2 to 22 of column 79.
  struct Case {
    int bank;
    const char* rows_2_to_22;
  };
  const Case cases[] = {
      //       rows: 2    7    12   17   22
      {0, "011111111111111111111"},
      {4, "333333344555555555555"},
      {9, "888888888888888889900"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(std::string(c.rows_2_to_22).size(), 21u);
    for (int r = 2; r <= 22; ++r) {
      int want = c.rows_2_to_22[r - 2] - '0';
      SCOPED_TRACE("bank " + std::to_string(c.bank + 1) + ", row " + std::to_string(r));
      fresh();
      banknumber = c.bank;
      x = 6;
      y = 3;
      main_screen(x, y);
      cell_char(60, 20) = 'Z';  // a stray cell that only a redraw removes
      host.load(Script().press(79, r).tick(2).release(79, r).tick(3));
      EXPECT_FALSE(headless::run([&] { pass(); }));
      EXPECT_EQ(banknumber, want);
      char label[16];
      std::snprintf(label, sizeof label, "Bank %2d", want + 1);
      EXPECT_EQ(row_text(1, 50, 56), label);
      EXPECT_EQ(char_at(80, 4 + 2 * want), 254) << "thumb";
      EXPECT_EQ(char_at(60, 20), ' ') << "the bank is redrawn even without a change";
      EXPECT_EQ(M_buttonstatus & 1, 0) << "waited for the release";
      EXPECT_EQ(oldchan, 40 * want + 1) << "the bar stays on the same cell";
      EXPECT_TRUE(bar_at(6, 3));
      EXPECT_EQ(x, 6);
      EXPECT_EQ(y, 3);
      EXPECT_EQ(M_event, 0);
    }
  }
}

TEST_F(MouseCommands, HeldScrollBarPressChangesTheBankOnce) {
  main_screen(6, 3);
  std::vector<int> banks;
  auto record = [&] { banks.push_back(banknumber); };
  host.load(Script()
                .press(79, 22)
                .call(record)
                .move(79, 21, 1)  // still held, on another row
                .call(record)
                .move(79, 22, 1)
                .call(record)
                .release(79, 22)
                .tick(3)
                .call(record)
                .click(79, 22)  // a new press
                .tick(3));
  EXPECT_TRUE(headless::run([&] {
    for (;;) pass();
  }));
  EXPECT_EQ(banks, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(banknumber, 2);
}

// A quick second click on the arrow: its press comes at the first wait
// after the release.  The closing poll must not take it, or the loop's
// next poll sees only its release and the click is lost.
TEST_F(MouseCommands, AQuickSecondClickOnTheScrollBarPagesAgain) {
  main_screen(6, 3);
  host.load(Script().press(79, 22).release(79, 22).press(79, 22).release(79, 22).tick(3));
  EXPECT_TRUE(headless::run([&] {
    for (;;) pass();
  }));
  EXPECT_EQ(banknumber, 2);
}

// ---------------------------------------------------------------------------
// List rows

TEST_F(MouseCommands, ListPressMovesCursorAndBar) {
  struct Case {
    int col, row, bank;
    int want_x, want_chan;
  };
  const Case cases[] = {
      {0, 3, 0, 6, 1},   {39, 3, 0, 6, 1},    {40, 3, 0, 45, 21},  {78, 3, 0, 45, 21},
      {0, 22, 9, 6, 380}, {78, 22, 9, 45, 400}, {39, 12, 2, 6, 90}, {40, 12, 2, 45, 110},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("press at mouse column " + std::to_string(c.col) + ", row " + std::to_string(c.row) +
                 ", bank " + std::to_string(c.bank + 1));
    fresh();
    banknumber = c.bank;
    x = 45;
    y = 10;
    main_screen(x, y);
    host.load(Script().press(c.col, c.row).tick(2));
    auto polls = mousedrv::polls();
    EXPECT_FALSE(headless::run([&] { pass(); }));
    EXPECT_EQ(mousedrv::polls(), polls + 2) << "the loop's poll and the closing one";
    EXPECT_EQ(x, c.want_x);
    EXPECT_EQ(y, c.row);
    EXPECT_EQ(wherex(), c.want_x);
    EXPECT_EQ(wherey(), c.row);
    EXPECT_EQ(oldchan, c.want_chan);
    EXPECT_TRUE(bar_at(c.want_x, c.row));
    EXPECT_EQ(row_text(c.row + 1, c.want_x + 1, c.want_x + 12),
              ("Channel " + std::to_string(c.want_chan) + "    ").substr(0, 12));
    EXPECT_EQ(attr_at(46, 11), 3) << "the old bar is gone";
    EXPECT_EQ(M_event, 0);
  }
}

TEST_F(MouseCommands, DragMovesTheBarRowByRow) {
  main_screen(6, 3);
  struct Step {
    int col, row;
    int want_chan;
  };
  const Step steps[] = {{10, 5, 3}, {10, 6, 4}, {10, 7, 5}, {50, 7, 25}, {50, 8, 26}, {20, 22, 20}};
  host.load(Script().press(10, 5).tick());
  pass();
  for (const auto& st : steps) {
    SCOPED_TRACE("held at " + std::to_string(st.col) + "," + std::to_string(st.row));
    host.load(Script().move(st.col, st.row, 1).tick(2));
    EXPECT_FALSE(headless::run([&] { pass(); }));
    EXPECT_EQ(oldchan, st.want_chan);
    EXPECT_EQ(y, st.row);
    EXPECT_TRUE(bar_at(x, y));
  }
  // Held still: the channel is already highlighted and nothing is drawn.
  auto before = headless::snapshot();
  host.load(Script().tick(3));
  pass();
  EXPECT_TRUE(headless::snapshot() == before);
}

// A notice closed by a press leaves the button held; the next pass of the
// loop then takes it as a press on the row under the pointer.
TEST_F(MouseCommands, PressThatClosesAMessageMovesTheBar) {
  x = 45;
  y = 10;
  main_screen(x, y);
  host.load(Script().tick().press(20, 8).tick(6));
  EXPECT_FALSE(headless::run([] { Message("File not found"); }));
  ASSERT_EQ(M_buttonstatus & 1, 1) << "still held when the notice has closed";
  EXPECT_EQ(row_text(11, 25, 53).find("File not found"), std::string::npos);
  EXPECT_FALSE(headless::run([&] { pass(); }));
  EXPECT_EQ(x, 6);
  EXPECT_EQ(y, 8);
  EXPECT_EQ(oldchan, 6);
  EXPECT_TRUE(bar_at(6, 8));
}

// The same through the main loop: F6 without code.dat shows a notice, and
// the press that closes it over the right half of row 12 moves the bar there.
TEST_F(MouseCommands, MainLoopTakesThePressThatClosedANotice) {
  main_screen(6, 3);
  host.load(Script().tick().ext(64).tick().call([] {
    ASSERT_EQ(command_shown(), "code");
  }).press(50, 12).tick(4));
  EXPECT_TRUE(headless::run([] { Main_Program_Loop(); }));
  EXPECT_EQ(oldchan, 30);
  EXPECT_EQ(oldchany, 12);
  EXPECT_EQ(oldchanx, 45);
  EXPECT_TRUE(bar_at(45, 12));
}

// The same presses as a terminal sends them: SGR mouse reports, 1-based.
TEST_F(MouseCommands, TerminalMouseReportsClickDragAndScroll) {
  main_screen(6, 3);
  host.load(Script().bytes("\x1b[<0;51;13M").tick(2));
  EXPECT_FALSE(headless::run([&] { pass(); }));
  EXPECT_EQ(oldchan, 30) << "a click on the right half of row 12";
  host.load(Script().bytes("\x1b[<32;51;14M").tick(2));  // moved with the left button held
  EXPECT_FALSE(headless::run([&] { pass(); }));
  EXPECT_EQ(oldchan, 31) << "dragged one row down";
  host.load(Script().bytes("\x1b[<0;51;14m").bytes("\x1b[<0;80;23M\x1b[<0;80;23m").tick(3));
  EXPECT_FALSE(headless::run([&] {
    pass();  // the release
    pass();  // the down arrow, pressed and released in one read
  }));
  EXPECT_EQ(banknumber, 1);
  EXPECT_EQ(row_text(1, 50, 56), "Bank  2");
  EXPECT_EQ(oldchan, 71) << "the bar on the same cell of bank 2";
}

// ---------------------------------------------------------------------------
// Presses that do nothing

TEST_F(MouseCommands, NoLeftButtonDoesNothingAndPollsNothing) {
  struct Case {
    const char* name;
    int col, row, buttons;
  };
  const Case cases[] = {
      {"right button on a list row", 10, 8, 2}, {"right button on the scroll bar", 79, 22, 2},
      {"right button on F2-Save", 15, 24, 2},   {"middle button on a list row", 10, 8, 4},
      {"no button", 10, 8, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    x = 45;
    y = 10;
    main_screen(x, y);
    host.load(Script().move(c.col, c.row, c.buttons).tick());
    Mpos();
    M_event = 99;
    auto before = headless::snapshot();
    auto polls = mousedrv::polls();
    EXPECT_FALSE(headless::run([&] { mouseroutine(&x, &y); }));
    EXPECT_EQ(mousedrv::polls(), polls);
    EXPECT_EQ(M_event, 99);
    EXPECT_TRUE(headless::snapshot() == before);
    EXPECT_EQ(x, 45);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(banknumber, 0);
  }
}

TEST_F(MouseCommands, PressesOutsideTheRegionsOnlyPoll) {
  struct Cell {
    int col, row;
  };
  const Cell cells[] = {{79, 0}, {79, 1}, {79, 23}, {10, 0}, {10, 1}, {10, 2}, {10, 23}, {78, 2}, {0, 23}};
  for (const auto& c : cells) {
    SCOPED_TRACE("mouse column " + std::to_string(c.col) + ", row " + std::to_string(c.row));
    fresh();
    x = 45;
    y = 10;
    main_screen(x, y);
    host.load(Script().press(c.col, c.row).tick(2));
    Mpos();
    M_event = 99;
    auto before = headless::snapshot();
    auto polls = mousedrv::polls();
    EXPECT_FALSE(headless::run([&] { mouseroutine(&x, &y); }));
    EXPECT_EQ(mousedrv::polls(), polls + 1) << "the closing poll";
    EXPECT_EQ(M_event, 0);
    EXPECT_EQ(mousex, c.col);
    EXPECT_EQ(mousey, c.row);
    EXPECT_TRUE(headless::snapshot() == before);
    EXPECT_EQ(banknumber, 0);
    EXPECT_EQ(x, 45);
    EXPECT_EQ(y, 10);
  }
}

}  // namespace
