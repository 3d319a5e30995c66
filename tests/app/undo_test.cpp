// Undo and redo from the keyboard, through the main loop from start-up on:
// each kind of step undone and redone, the bank and the bar afterwards, the
// bell, the end of redo, the history's bound, and the saved file.
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/history.h"
#include "bank/bank.h"
#include "harness/headless.h"
#include "harness/scratch.h"
#include "model/chanfile.h"

using namespace pc;
using headless::attr_at;
using headless::row_text;

namespace {

constexpr int kCtrlZ = 26, kCtrlY = 25;
constexpr int kTab = 9, kEnter = 13, kBackspace = 8;
constexpr int kF2 = 60, kF3 = 61, kF5 = 63, kF8 = 66, kDown = 80, kPgDn = 81, kAltBackspace = 14;
constexpr int kEnd = 79, kIns = 82, kDel = 83, kShiftUp = 0xC8, kShiftDown = 0xD0;
constexpr int kCtrlC = 3, kCtrlX = 24, kCtrlV = 22;

using Table = std::array<CHANNEL, model::kTableSize>;

Table table() {
  Table t;
  std::memcpy(t.data(), channels, sizeof channels);
  return t;
}
// What the user sees and the file holds: each description up to its end and
// each frequency to the bit.
bool is_table(const Table& t) {
  for (int n = 1; n <= model::kChannels; ++n) {
    const CHANNEL& c = t[static_cast<std::size_t>(n)];
    if (std::strncmp(c.name, channels[n].name, sizeof c.name) != 0 ||
        std::memcmp(&c.freq, &channels[n].freq, sizeof c.freq) != 0)
      return false;
  }
  return true;
}

void set(int n, const char* name, float freq = 0) {
  std::strcpy(channels[n].name, name);
  channels[n].freq = freq;
}

// Where channel n stands on its bank's screen: list-window column and row.
std::pair<int, int> cell_of(int n) {
  int in_bank = (n - 1) % 40;
  return {in_bank < 20 ? 6 : 45, 3 + in_bank % 20};
}

class Undo : public headless::Test {
 protected:
  // The bank of channel n on the screen with the bar on n, drawn as a full
  // redraw of the table draws it.
  void expect_shown(int n, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(banknumber, (n - 1) / 40);
    EXPECT_EQ(oldchan, n);
    EXPECT_EQ(headless::bar_cells(), (std::vector<std::pair<int, int>>{cell_of(n)}));
    auto [x, y] = cell_of(n);
    EXPECT_EQ(wherex(), x);
    EXPECT_EQ(wherey(), y);
    std::string label = banknumber < 9 ? "Bank  " : "Bank ";
    EXPECT_EQ(row_text(1, 50, 56), label + std::to_string(banknumber + 1));
    std::string name = channels[n].name;
    EXPECT_EQ(row_text(y + 1, x + 1, x + 24), name + std::string(24 - name.size(), ' '));
    auto shown = headless::snapshot();
    refresh();
    EXPECT_EQ(headless::snapshot(), shown) << "the screen is what a redraw of the table shows";
    gotoxy(x, y);
  }
};

struct StepCase {
  const char* what;
  void (*setup)();          // the table at start-up
  headless::Script before;  // keys before the step (steps of their own)
  headless::Script step;    // the step
  int shown;                // the channel undo and redo show
};

// Banks 1 and 2 in use, each channel its own.
void fill_bank() {
  for (int n = 1; n <= 80; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "Ch %d", n);
    set(n, name, 100.0f + static_cast<float>(n));
  }
}

// A channel file in which every channel differs from the empty table.
std::string full_file(char letter) {
  Table t{};
  for (int n = 1; n <= 400; ++n) {
    std::snprintf(t[static_cast<std::size_t>(n)].name, sizeof t[0].name, "%c%d", letter, n);
    t[static_cast<std::size_t>(n)].freq = 100.0f + static_cast<float>(n);
  }
  return channel_file_bytes(t);
}

TEST_F(Undo, EachKindOfStepIsUndoneAndRedoneWhole) {
  headless::ScratchDir dir("undo", headless::ScratchDir::Cwd::Enter);
  Table file{};
  std::strcpy(file[1].name, "County Fire");
  file[1].freq = 154.43f;
  std::strcpy(file[45].name, "Marine 16");
  file[45].freq = 156.8f;
  scratch::write_file("default.frq", channel_file_bytes(file));

  const StepCase cases[] = {
      {"a typing run", [] { set(1, "Fire Dept", 154.0f); }, {}, headless::Script().text("ab"), 1},
      {"Backspace inside a run",
       [] { set(1, "Old"); },
       {},
       headless::Script().text("abcd").key(kBackspace).key(kBackspace).text("x"),
       1},
      {"a run on the right half", [] { set(25, "Tower"); },
       headless::Script().ext(77).ext(kDown).ext(kDown).ext(kDown).ext(kDown), headless::Script().text("Ground"), 25},
      {"a Tab entry", [] { set(1, "Police", 155.5f); }, {}, headless::Script().key(kTab).text("146.52").key(kEnter), 1},
      {"an F8 copy",
       [] {
         set(1, "Fire Dept");
         set(2, "Ferry", 160.5f);
       },
       headless::Script().ext(kDown), headless::Script().ext(kF8), 2},
      {"an F5 sort, shown from its first changed channel",
       [] {
         set(1, "Alpha", 1.5f);
         set(2, "delta", 2.5f);
         set(3, "Bravo", 3.5f);
         set(5, "charlie", 5.5f);
       },
       {},
       headless::Script().ext(kF5).key('y'),
       2},
      {"an F3 load over edits", [] { set(2, "Keep", 99.5f); },
       headless::Script().text("edit").ext(kDown).key(kTab).text("150").key(kEnter),
       headless::Script().ext(kF3).key('y'), 1},
      {"a Del", [] { set(2, "Tower", 118.3f); }, headless::Script().ext(kDown), headless::Script().ext(kDel), 2},
      {"an insert", [] { set(1, "One", 101.0f), set(2, "Two", 102.0f), set(3, "Three", 103.0f); },
       headless::Script().ext(kDown), headless::Script().ext(kIns), 2},
      {"a removal (Ctrl+Del)", fill_bank, headless::Script().ext(kDown), headless::Script().bytes("\x1b[3;5~"), 2},
      {"a move of a block into the next bank", fill_bank, headless::Script().ext(kEnd).ext(kShiftUp),
       headless::Script().bytes("\x1b[1;3B"), 39},
      {"a cut (Ctrl+X)", fill_bank, headless::Script().ext(kShiftDown), headless::Script().key(kCtrlX), 1},
      {"a paste over channels in use", fill_bank, headless::Script().ext(kShiftDown).key(kCtrlC).ext(kPgDn).ext(kDown),
       headless::Script().key(kCtrlV).key('y'), 43},  // PgDn keeps the bar's cell: 42, and Down goes on to 43
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    host.script = headless::Script();
    host.beeps = 0;
    SetUp();
    c.setup();
    Table before, after;
    headless::Script s = c.before;
    s.call([&] { before = table(); });
    for (const auto& st : c.step.steps) s.steps.push_back(st);
    s.call([&] { after = table(); });
    s.key(kCtrlZ).call([&] {
      EXPECT_TRUE(is_table(before)) << "undo gives back the table as it was";
      expect_shown(c.shown, "after undo");
    });
    s.key(kCtrlY).call([&] {
      EXPECT_TRUE(is_table(after)) << "redo makes the step again";
      expect_shown(c.shown, "after redo");
    });
    s.bytes("\x1b\x7f").call([&] {  // Alt+Backspace as a terminal sends it
      EXPECT_TRUE(is_table(before));
      expect_shown(c.shown, "after Alt+Backspace");
    });
    play(s);
    EXPECT_FALSE(is_table(after)) << "the step changed the table";
    EXPECT_EQ(host.beeps, 0);
  }
}

TEST_F(Undo, OneStepAtATimeInTheOrderMade) {
  // Three steps, each undone alone; the fourth undo rings the bell.
  set(1, "Fire Dept", 154.0f);
  std::vector<Table> states;
  auto keep = [&] { states.push_back(table()); };
  headless::Script s;
  s.call(keep).text("ab").ext(kDown).call(keep).text("cd").key(kTab).call(keep);
  s.text("155").key(kEnter);
  for (int i = 2; i >= 0; --i)
    s.key(kCtrlZ).call([&, i] { EXPECT_TRUE(is_table(states[static_cast<std::size_t>(i)])) << i; });
  s.key(kCtrlZ);
  play(s);
  EXPECT_EQ(host.beeps, 1) << "the fourth undo had nothing left";
  EXPECT_TRUE(is_table(states[0]));
  EXPECT_EQ(std::string(channels[1].name), "Fire Dept");
}

TEST_F(Undo, AnUndoInAnotherBankShowsThatBankWithTheBarOnTheChannel) {
  set(5, "Tower", 118.3f);
  headless::Script s;
  for (int i = 0; i < 4; ++i) s.ext(kDown);
  s.text("Ground").ext(kPgDn).ext(kPgDn).ext(kPgDn).ext(kDown).ext(kDown);
  s.call([] { EXPECT_EQ(banknumber, 3); });
  s.key(kCtrlZ).call([&] {
    EXPECT_EQ(std::string(channels[5].name), "Tower");
    expect_shown(5, "undo from bank 4");
    EXPECT_EQ(attr_at(80, 4), 18);
    EXPECT_EQ(headless::char_at(80, 4), 254) << "the thumb of bank 1";
  });
  // The loop's cursor is on channel 5 too: Down goes on to channel 6.
  s.ext(kDown).call([] { EXPECT_EQ(oldchan, 6); });
  s.ext(kPgDn).key(kCtrlY).call([&] {
    EXPECT_EQ(std::string(channels[5].name), "Ground");
    expect_shown(5, "redo from bank 2");
  });
  play(s);
}

TEST_F(Undo, ALoadIsShownFromItsFirstChangedChannelInItsBank) {
  headless::ScratchDir dir("undo-load", headless::ScratchDir::Cwd::Enter);
  Table file{};
  std::strcpy(file[105].name, "Marine 16");  // bank 3, right half, row 7
  file[105].freq = 156.8f;
  std::strcpy(file[300].name, "Airport");
  scratch::write_file("default.frq", channel_file_bytes(file));
  headless::Script s;
  s.ext(kF3).key('y').call([] { EXPECT_EQ(banknumber, 0) << "a load leaves the bank"; });
  s.key(kCtrlZ).call([&] {
    EXPECT_EQ(channels[105].name[0], '\0');
    EXPECT_EQ(channels[300].name[0], '\0');
    expect_shown(105, "undo");
  });
  s.ext(kPgDn).key(kCtrlY).call([&] {
    EXPECT_EQ(std::string(channels[300].name), "Airport");
    expect_shown(105, "redo");
  });
  play(s);
}

TEST_F(Undo, WithNothingToUndoOrRedoTheBellRingsAndNothingMoves) {
  set(1, "Fire Dept");
  std::vector<unsigned char> before;
  headless::Script s;
  s.ext(kDown).call([&] { before = headless::snapshot(); });
  // A refused frequency is no step.
  s.key(kTab).text("0.5").key(kEnter).ext(72).call([&] { before = headless::snapshot(); });
  s.key(kCtrlZ).key(kCtrlY).ext(kAltBackspace).bytes("\x1a").bytes("\x19").bytes("\x1b\x7f");
  s.call([&] {
    EXPECT_EQ(headless::snapshot(), before);
    EXPECT_EQ(oldchan, 2);
    EXPECT_EQ(wherex(), 6);
    EXPECT_EQ(wherey(), 4);
  });
  play(s);
  EXPECT_EQ(host.beeps, 6);
}

TEST_F(Undo, TheKeysTypeNothing) {
  // Mid-description: Ctrl+Y has nothing to redo and types no arrow; Ctrl+Z
  // ends the run and undoes it.
  set(1, "Fire Dept");
  std::string during;
  headless::Script s;
  s.text("ab").key(kCtrlY).call([&] { during = row_text(4, 7, 12); });
  s.key(kCtrlZ).key(kCtrlZ);
  play(s);
  EXPECT_EQ(during, "ab    ");
  EXPECT_EQ(host.beeps, 2) << "Ctrl+Y with nothing to redo, the second Ctrl+Z with nothing to undo";
  EXPECT_EQ(std::string(channels[1].name), "Fire Dept");
  EXPECT_EQ(row_text(4, 7, 16), "Fire Dept ");
}

TEST_F(Undo, ANewEditClearsRedoARefusedFrequencyDoesNot) {
  headless::Script s;
  s.text("ab").ext(kDown).key(kCtrlZ);
  s.key(kTab).text("1").key(kEnter);  // refused: no step
  s.key(kCtrlY).call([] { EXPECT_EQ(std::string(channels[1].name), "ab"); });
  s.key(kCtrlZ).ext(kDown).text("x");  // a new step on channel 2
  s.key(kCtrlY);
  play(s);
  EXPECT_EQ(host.beeps, 1) << "nothing to redo after the new edit";
  EXPECT_EQ(channels[1].name[0], '\0');
  EXPECT_EQ(std::string(channels[2].name), "x");
}

TEST_F(Undo, TheHistoryKeepsItsBoundAndDropsTheOldest) {
  // Typing runs: the newest kHistorySteps are kept.
  {
    Table kept;
    headless::Script s;
    for (int i = 0; i < kHistorySteps + 5; ++i) {
      if (i == 5) s.call([&] { kept = table(); });
      s.key('A' + i % 26).ext(kDown);
    }
    for (int i = 0; i < kHistorySteps; ++i) s.key(kCtrlZ);
    s.call([&] { EXPECT_TRUE(is_table(kept)) << "back to the table after the fifth step"; });
    s.key(kCtrlZ);
    play(s);
    EXPECT_EQ(host.beeps, 1);
  }
  // Loads that change every channel: 100 of them fit.
  TearDown();
  host.script = headless::Script();
  host.beeps = 0;
  SetUp();
  headless::ScratchDir dir("undo-bound", headless::ScratchDir::Cwd::Enter);
  const std::string a = full_file('a'), b = full_file('b');
  Table first;
  headless::Script s;
  for (int i = 0; i < 101; ++i) {
    s.call([&, i] { scratch::write_file("default.frq", i % 2 ? b : a); });
    s.ext(kF3).key('y');
    if (i == 0) s.call([&] { first = table(); });
  }
  for (int i = 0; i < 100; ++i) s.key(kCtrlZ);
  s.call([&] { EXPECT_TRUE(is_table(first)) << "back to the table of the first load"; });
  s.key(kCtrlZ);
  play(s);
  EXPECT_EQ(host.beeps, 1) << "the first load was dropped to make room";
  EXPECT_EQ(std::string(channels[1].name), "a1");
}

TEST_F(Undo, TheFileSavedAfterUndoingIsTheFileBeforeTheSteps) {
  headless::ScratchDir dir("undo-save", headless::ScratchDir::Cwd::Enter);
  set(1, "County Sheriff", 155.475f);
  set(2, "Fire Dept", 154.43f);
  std::string saved;
  headless::Script s;
  s.ext(kF2).key('y').key(kEnter).call([&] { saved = scratch::read_file("default.frq"); });
  s.ext(kDown).text("XYZ").key(kTab).text("200").key(kEnter).ext(kF8).ext(kF5).key('y');
  s.key(kCtrlZ).key(kCtrlZ).key(kCtrlZ).key(kCtrlZ);
  s.ext(kF2).key('y').key(kEnter);
  play(s);
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(scratch::read_file("default.frq"), saved);
  EXPECT_EQ(host.beeps, 0);
}

TEST_F(Undo, AnUndoSendsOnlyTheCellsItChanged) {
  set(1, "Fire Dept", 154.0f);
  set(2, "Police", 155.5f);
  headless::ShownScreen was;
  int cells = 0, clears = 0;
  headless::Script s;
  s.text("xy").ext(kDown).ext(kDown).call([&] {
    was = host.shown;
    cells = host.shown.cells;
    clears = host.shown.clears;
  });
  s.key(kCtrlZ).tick();
  play(s);
  int differ = 0;
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x)
      differ += was.char_at(x, y) != host.shown.char_at(x, y) || was.attr_at(x, y) != host.shown.attr_at(x, y);
  // "Fire Dept" back over "xy", the bar from channel 3 to channel 1.
  EXPECT_GT(differ, 0);
  EXPECT_EQ(host.shown.cells - cells, differ);
  EXPECT_EQ(host.shown.clears, clears);
  EXPECT_EQ(host.shown.row_text(4).substr(6, 24), "Fire Dept               ");
}

TEST_F(Undo, AClickEndsATypingRun) {
  // A click on the channel being typed into puts the cursor back on its
  // first cell: what is typed then is a step of its own.
  headless::Script s;
  s.text("ab").click(6, 3).text("cd").key(kCtrlZ);
  play(s);
  EXPECT_EQ(std::string(channels[1].name), "ab");
}

}  // namespace
