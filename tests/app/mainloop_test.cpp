// The main loop driven by key scripts from start-up on: cursor and bank
// keys, the bell and the silent keys, the dual-view switch, the shell and
// the quit path.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "bank/bank.h"
#include "harness/headless.h"
#include "harness/scratch.h"
#include "platform/shell.h"

using namespace pc;
using headless::attr_at;
using headless::char_at;
using headless::row_text;

namespace {

// Plays key scripts through program_main from start-up on, then checks the globals for bank and
// channel, the cursor, the screen and the host's counters. play puts a space in front of the
// script to dismiss the title screen and expects the program to be waiting still when the script
// runs out; tests that end in an exit load their scripts themselves. Since the program's state is
// global, fresh has to come between two runs in one test. Several tests run twice, first without
// the key in question, and compare the two screens.
class MainLoop : public headless::Test {
 protected:
  // Starts the program, dismisses the title screen and plays the script.
  void play(const headless::Script& keys) {
    headless::Script s;
    s.key(' ');
    for (const auto& step : keys.steps) s.steps.push_back(step);
    host.load(s);
    // A failed ASSERT returns from play alone, so the calling test goes on to its own checks after
    // it.
    ASSERT_TRUE(headless::run(program_main)) << "the loop never returns";
  }

  // A fresh start for the next case of a table; the host keeps its colour
  // and mouse settings.
  void fresh() {
    // Counts checked after a run, such as one beep or two mode changes, are those of the last run
    // alone because they are zeroed here. Tests that name channels name them again after this
    // call.
    TearDown();
    host.script = headless::Script();
    host.beeps = host.presents = host.suspends = host.resumes = host.pumps = 0;
    host.mode_rows.clear();
    SetUp();
  }
};

// Zero goes out as a scan code, which the "scan 0" case relies on; character 0 therefore cannot be
// given this way.
headless::Script keys(std::initializer_list<int> scans) {
  headless::Script s;
  for (int k : scans) {
    if (k < 0)
      s.key(-k);  // a character, given negated
    else
      s.ext(k);
  }
  return s;
}

constexpr int F4 = 62, F9 = 67, F10 = 68, Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80,
              PgDn = 81;
// Negated so that keys() sends character 13 and not scan code 13.
constexpr int Enter = -13;

TEST_F(MainLoop, CursorAndBankKeys) {
  struct Case {
    const char* what;
    headless::Script script;
    int channel;  // under the bar afterwards
    int x, y;     // bar cell in the list window
    int bank;
  };
  // The columns of each row agree by channel = 40 * bank + y - 2, plus 20 when x is 45. For "End
  // then PgUp" that is 360 + 20 + 20 = 400, and for "bank change keeps the cell" 40 + 5 = 45. A
  // new case should satisfy the same sum.
  const Case cases[] = {
      {"start", keys({}), 1, 6, 3, 0},
      {"Down", keys({Down}), 2, 6, 4, 0},
      {"Enter is Down", keys({Enter}), 2, 6, 4, 0},
      {"Up from 1 wraps to 40", keys({Up}), 40, 45, 22, 0},
      {"Down from 20 goes to 21",
       keys({Down, Down, Down, Down, Down, Down, Down, Down, Down, Down, Down, Down, Down, Down, Down, Down,
             Down, Down, Down, Down}),
       21, 45, 3, 0},
      {"End", keys({End}), 40, 45, 22, 0},
      {"Down from 40 wraps to 1", keys({End, Down}), 1, 6, 3, 0},
      {"Enter from 40 wraps to 1", keys({End, Enter}), 1, 6, 3, 0},
      {"Up from 21 goes to 20", keys({Right, Up}), 20, 6, 22, 0},
      {"Right", keys({Down, Right}), 22, 45, 4, 0},
      {"Right in the right half", keys({Right, Right}), 21, 45, 3, 0},
      {"Left", keys({Down, Right, Left}), 2, 6, 4, 0},
      {"Left in the left half", keys({Down, Left}), 2, 6, 4, 0},
      {"Home", keys({End, Up, Home}), 1, 6, 3, 0},
      {"PgDn", keys({PgDn}), 41, 6, 3, 1},
      {"PgUp from bank 1 wraps to bank 10", keys({PgUp}), 361, 6, 3, 9},
      {"PgDn from bank 10 wraps to bank 1", keys({PgUp, PgDn}), 1, 6, 3, 0},
      {"bank change keeps the cell", keys({Down, Down, Down, Down, PgDn}), 45, 6, 7, 1},
      {"End then PgUp", keys({End, PgUp}), 400, 45, 22, 9},
      {"cursor keys stay in the bank", keys({PgDn, Up}), 80, 45, 22, 1},
      {"ten PgDn", keys({PgDn, PgDn, PgDn, PgDn, PgDn, PgDn, PgDn, PgDn, PgDn, PgDn}), 1, 6, 3, 0},
  };
  for (const auto& c : cases) {
    fresh();
    play(c.script);
    EXPECT_EQ(oldchan, c.channel) << c.what;
    EXPECT_EQ(banknumber, c.bank) << c.what;
    auto b = headless::bar_cells();
    // Asserted, not expected, because b[0] below needs an element. Two bars would mean that the
    // old one was not wiped when the bar moved.
    ASSERT_EQ(b.size(), 1u) << c.what << ": exactly one bar on the screen";
    EXPECT_EQ(b[0], std::make_pair(c.x, c.y)) << c.what;
    EXPECT_EQ(wherex(), c.x) << c.what << ": the cursor is on the bar";
    EXPECT_EQ(wherey(), c.y) << c.what;
    // Numbers below 10 get a second space, so the label is seven characters wide in every bank and
    // fills columns 50 to 56.
    std::string label = c.bank == 9 ? "Bank 10" : "Bank  " + std::to_string(c.bank + 1);
    EXPECT_EQ(row_text(1, 50, 56), label) << c.what;
    // The thumb moves two rows a bank, from row 4 for bank 1 to row 22 for bank 10.
    EXPECT_EQ(char_at(80, 4 + 2 * c.bank), 254) << c.what << ": the thumb";
    EXPECT_EQ(host.beeps, 0) << c.what;
  }
}

TEST_F(MainLoop, BellAndSilentKeys) {
  struct Case {
    const char* what;
    int scan;
    bool bell;
  };
  const Case cases[] = {
      {"Shift+F1", 84, true},  {"Alt+A", 30, true},    {"scan 69", 69, true},   {"scan 70", 70, true},
      {"scan 74", 74, true},   {"scan 76", 76, true},  {"scan 78", 78, true},   {"scan 58", 58, true},
      {"scan 0", 0, true},     {"F11", 133, true},     {"scan 255", 255, true}, {"Ctrl+Up", 141, true},
      {"Alt+Left", 155, true}, {"Alt+Ins", 162, true},
  };
  for (const auto& c : cases) {
    // The first run gives the screen with Down alone, the second adds the key under test. Down
    // comes first so that the bar is off its starting cell and a key that sent it back to channel
    // 1 would show.
    fresh();
    play(keys({Down}));
    auto before = headless::snapshot();
    fresh();
    play(keys({Down, c.scan}));
    auto after = headless::snapshot();
    EXPECT_EQ(host.beeps, c.bell ? 1 : 0) << c.what;
    EXPECT_EQ(after, before) << c.what << ": the screen does not change";
    EXPECT_EQ(oldchan, 2) << c.what;
    EXPECT_EQ(wherex(), 6) << c.what;
    EXPECT_EQ(wherey(), 4) << c.what;
  }
}

TEST_F(MainLoop, F10RepositionsOnceItsHelpCloses) {
  // Put the cursor somewhere else first: F10's help box closes on a key,
  // and the loop brings the cursor back to its cell.
  fresh();
  headless::Script s;
  // Column 12 lies in the bar's own row, away from its cell at 6, 3, so the checks below pass only
  // if the loop moves the cursor back.
  s.call([] { gotoxy(12, 3); }).ext(F10).key(' ');
  play(s);
  EXPECT_EQ(wherex(), 6);
  EXPECT_EQ(wherey(), 3);
}

TEST_F(MainLoop, F4InColourSwitchesTo50LinesAndBack) {
  std::strcpy(channels[2].name, "Beta");
  play(keys({Down}));
  auto before = headless::snapshot();
  fresh();
  std::strcpy(channels[2].name, "Beta");
  int hide_in_view = 99, rows_in_view = 0;
  headless::Script f4;
  // The call step sits between F4 and Esc, so it reads the pointer and the row count while the
  // dual view is up; both are back to normal by the end of the run.
  f4.ext(Down)
      .ext(F4)
      .call([&] {
        hide_in_view = mousedrv::hide_count();
        rows_in_view = screen_rows();
      })
      .key(27);  // leaves the dual view
  play(f4);
  // The first two are start-up's, as the monochrome test shows; F4 adds the 50, and leaving the
  // view the last 25.
  EXPECT_EQ(host.mode_rows, (std::vector<int>{25, 25, 50, 25}));
  EXPECT_EQ(headless::snapshot(), before) << "the main screen is drawn again as it was";
  EXPECT_EQ(oldchan, 2);
  EXPECT_EQ(wherex(), 6);
  EXPECT_EQ(wherey(), 4);
  EXPECT_EQ(cursor_shape(), NORMALCURSOR);
  EXPECT_EQ(mousedrv::hide_count(), 0);
  EXPECT_EQ(hide_in_view, -1) << "no pointer in the dual view";
  EXPECT_EQ(rows_in_view, 50);
  EXPECT_EQ(host.beeps, 0);
}

TEST_F(MainLoop, F4InMonochromeDoesNothing) {
  // Set once for both runs, since fresh leaves the colour setting alone.
  host.colour = false;
  play(keys({Down}));
  auto before = headless::snapshot();
  fresh();
  play(keys({Down, F4}));
  EXPECT_EQ(screen_status.currmode, MONO);
  EXPECT_EQ(host.mode_rows, (std::vector<int>{25, 25})) << "only the start-up modes";
  EXPECT_EQ(headless::snapshot(), before);
  EXPECT_EQ(host.beeps, 0);
}

TEST_F(MainLoop, EscAnsweredNoThenYes) {
  std::strcpy(channels[3].name, "Gamma");
  std::vector<unsigned char> before, after_no;
  int x_after_no = 0, y_after_no = 0;
  headless::Script s;
  // The two Downs put the bar on channel 3, cell 6, 5, so the checks after the "n" tell a restored
  // cursor from one at the start position.
  s.key(' ')
      .ext(Down)
      .ext(Down)
      .call([&] { before = headless::snapshot(); })
      .key(27)
      .key('n')
      .call([&] {
        after_no = headless::snapshot();
        x_after_no = wherex();
        y_after_no = wherey();
      })
      .key(27)
      .key('y');
  host.load(s);
  EXPECT_EQ(headless::run_to_exit(program_main), 1);
  EXPECT_EQ(after_no, before) << "answered no, the screen is as before";
  EXPECT_EQ(x_after_no, 6);
  EXPECT_EQ(y_after_no, 5);
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      ASSERT_EQ(char_at(x, y), ' ') << "(" << x << ", " << y << ")";
      // The mask keeps the three background bits; the foreground of a blank cell does not show and
      // may be anything.
      ASSERT_EQ(attr_at(x, y) & 0x70, 0) << "black background at (" << x << ", " << y << ")";
    }
  EXPECT_EQ(attribute(), 7) << "the start-up attribute is back";
}

TEST_F(MainLoop, F9RunsTheShellAndRedraws) {
  // The runner below captures nothing and reaches the test's data through these statics. They
  // outlive the test, so the command and the screen are cleared first; an empty screen afterwards
  // means that the runner was never called.
  static std::string command;
  static std::vector<unsigned char> screen_in_shell;
  static int suspends_in_shell, resumes_in_shell, presents_in_shell, cursor_row_in_shell;
  static headless::HeadlessHost* the_host;
  command.clear();
  screen_in_shell.clear();
  the_host = &host;
  platform::set_command_runner([](const char* line) {
    command = line;
    screen_in_shell = headless::snapshot();
    suspends_in_shell = the_host->suspends;
    resumes_in_shell = the_host->resumes;
    presents_in_shell = the_host->presents;
    cursor_row_in_shell = cursor_screen_y();
    return 0;
  });
  std::strcpy(channels[1].name, "Alpha");
  play(keys({PgDn, PgUp, Down}));
  auto main_screen = headless::snapshot();
  fresh();
  std::strcpy(channels[1].name, "Alpha");
  int presents_before = 0;
  headless::Script s;
  // F9 is queued in the same step that reads the counter, so no other script step can add a
  // present in between and the count of exactly one more holds.
  s.ext(PgDn).ext(PgUp).ext(Down).call([&] {
    presents_before = host.presents;
    push_extended(F9);
  });
  play(s);
  // Taken out before the checks, because a failing ASSERT leaves the test at once and would
  // otherwise leave the runner in place for later tests.
  platform::set_command_runner(nullptr);

  EXPECT_EQ(command, "command");
  ASSERT_FALSE(screen_in_shell.empty());
  std::string first_row;
  // A snapshot holds two bytes a cell, row by row: the character at 2 * x and its attribute right
  // after it.
  for (int x = 0; x < 80; ++x) first_row.push_back(static_cast<char>(screen_in_shell[2 * x]));
  const std::string notice = "Type \"exit\" to return to TUNELOG";
  EXPECT_EQ(first_row, notice + std::string(80 - notice.size(), ' '));
  // The notice takes cells 0 to 31, so the blank check starts at cell 32; the attribute is checked
  // in all 2000 cells.
  for (int i = 0; i < 80 * 25; ++i) {
    if (i >= static_cast<int>(notice.size())) {
      ASSERT_EQ(screen_in_shell[2 * i], ' ') << "cell " << i;
    }
    ASSERT_EQ(screen_in_shell[2 * i + 1], 3) << "cleared in the current attribute, cell " << i;
  }
  EXPECT_EQ(cursor_row_in_shell, 3) << "the shell's prompt comes below the notice and a blank line";
  EXPECT_EQ(suspends_in_shell, 1) << "the terminal is given back for the shell";
  EXPECT_EQ(resumes_in_shell, 0);
  EXPECT_EQ(presents_in_shell, presents_before + 1) << "the notice is shown before the shell starts";
  EXPECT_EQ(host.resumes, 1);
  EXPECT_EQ(headless::snapshot(), main_screen) << "frame and bank are drawn again";
  EXPECT_EQ(wherex(), 6);
  EXPECT_EQ(wherey(), 4);
}

TEST_F(MainLoop, NothingTypedCrashesTheLoop) {
  // Random keys, scan codes, terminal bytes and mouse reports.  "y", "Y"
  // and Esc are left out so that no exit question ends the run, and "n"
  // and Enter come often so that the boxes the commands open get closed.
  // F9 must not start a real shell, and the file commands work in a
  // scratch directory.
  static int shells;
  shells = 0;
  platform::set_command_runner([](const char*) { return ++shells, 0; });
  headless::ScratchDir scratch("fuzz", headless::ScratchDir::Cwd::Enter);

  // The fixed seed makes a failing round come up again on the next run of the same build.
  std::mt19937 rng(20261222);
  // Gives 0 to n - 1; n must be above zero, as it is the divisor.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto harmless = [](int c) { return c == 'y' || c == 'Y' || c == 27 ? 'n' : c; };
  int exits = 0;
  for (int round = 0; round < 20; ++round) {
    fresh();
    headless::Script s;
    s.key(' ');
    int f9_at = pick(200);
    for (int i = 0; i < 200; ++i) {
      // The "n", Enter and "n" close a box that the random keys may have left open, which could
      // swallow the F9. One F9 a round is planted this way, so the check on shells does not hang
      // on chance scan codes alone.
      if (i == f9_at) s.key('n').key(13).key('n').ext(F9);
      switch (pick(5)) {
        case 0:
          s.key(harmless(pick(256)));
          break;
        case 1:
          s.ext(pick(256));
          break;
        case 2: {
          // Random bytes, or the start of a control sequence with random
          // parameters and final byte.
          std::string raw;
          if (pick(2)) raw = "\x1b[";
          const char* tail = "0123456789;~ABCDFHPQRSMm<";
          // Adds one to six bytes. The first byte of an empty string is fully random; after that,
          // or after the control prefix, two in three come from tail, so that many sequences look
          // nearly valid to the parser.
          for (int k = 1 + pick(6); k > 0; --k)
            raw.push_back(raw.empty() || pick(3) == 0 ? static_cast<char>(harmless(pick(256)))
                                                      : tail[pick(static_cast<int>(std::strlen(tail)))]);
          s.bytes(raw);
          break;
        }
        case 3:
          s.key('n').key(13);
          break;
        default:
          // The third argument runs from 0 to 3, so some reports hold a button down; that is how
          // "Yes" can be chosen although no "y" is typed.
          s.move(pick(80), pick(25), pick(4));
          break;
      }
    }
    host.load(s);
    // An exit reaches the test as an exception out of headless::run. The range checks below follow
    // in either case, so a round that ended early has to leave valid state too.
    try {
      ASSERT_TRUE(headless::run(program_main)) << "round " << round;
    } catch (const headless::ProgramExit& e) {
      // A random press on "Yes" of the exit question is a proper way out.
      EXPECT_EQ(e.status, 1) << "round " << round;
      ++exits;
    }
    EXPECT_GE(banknumber, 0) << "round " << round;
    EXPECT_LE(banknumber, 9) << "round " << round;
    EXPECT_TRUE(oldchanx == 6 || oldchanx == 45) << "round " << round;
    EXPECT_GE(oldchany, 3) << "round " << round;
    EXPECT_LE(oldchany, 22) << "round " << round;
    // Both heights are allowed because a script may run out while the dual view is open.
    EXPECT_TRUE(screen_rows() == 25 || screen_rows() == 50) << "round " << round;
  }
  platform::set_command_runner(nullptr);
  EXPECT_GT(shells, 0) << "the random keys reached F9";
  EXPECT_LT(exits, 20) << "most rounds stay in the program";
}

}  // namespace
