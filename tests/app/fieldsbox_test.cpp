// Shift+Tab's box through the main loop from start-up: what it draws, what
// each key and click does to the channel's fields, Esc and Cancel changing
// nothing, the screen given back, and the change as one undo step.
#include <cstring>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "harness/fields.h"
#include "harness/headless.h"
#include "model/fields.h"

using namespace pc;
using harness::fields;
using headless::attr_at;
using headless::row_text;
using model::Fields;
using model::Modulation;

namespace {

constexpr int kShiftTab = 15, kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kPgUp = 73, kPgDn = 81;
constexpr int kEsc = 27, kEnter = 13, kTab = 9, kCtrlZ = 26, kCtrlY = 25;

// Channel 12 (the left half's row 14 of bank 1) with fields; the bar goes
// there from start-up with eleven Downs.
headless::Script to_channel_12() {
  headless::Script s;
  for (int k = 0; k < 11; ++k) s.ext(kDown);
  return s;
}

headless::Script& append(headless::Script& to, const headless::Script& more) {
  for (const auto& step : more.steps) to.steps.push_back(step);
  return to;
}

class FieldsBox : public headless::Test {
 protected:
  void SetUp() override {
    headless::Test::SetUp();
    std::strcpy(channels[12].name, "County Sheriff");
    channels[12].freq = 155.475f;
    channels[12].fields = fields(Modulation::fm, 82);
    std::strcpy(channels[13].name, "Next");
  }
  // From start-up to channel 12, Shift+Tab, then `inside` (which ends the
  // box or not).
  void open_and(const headless::Script& inside, const headless::Script& after = {}) {
    headless::Script s = to_channel_12();
    s.ext(kShiftTab);
    append(s, inside);
    append(s, after);
    play(s);
  }
};

const char* const kBoxRows[] = {
    // Screen columns 25 to 53, rows 8 to 16.
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
    "\xBA        Channel 12         \xBA",
    "\xBA Modulation  \x11" "FM       \x10   \xBA",
    "\xBA Tone        \x11" "123.0 Hz \x10   \xBA",
    "\xBA Delay       \x11" "2 s      \x10   \xBA",
    "\xBA Lockout     \x11" "no       \x10   \xBA",
    "\xBA Priority    \x11" "no       \x10   \xBA",
    "\xBA      [OK]  [Cancel]       \xBA",
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
};

TEST_F(FieldsBox, ShiftTabOpensTheBoxOfTheChannelUnderTheBarAndEscGivesTheScreenBack) {
  std::vector<unsigned char> before, after;
  std::vector<std::string> rows;
  std::vector<unsigned char> attrs;
  headless::Script s = to_channel_12();
  s.call([&] { before = headless::snapshot(); })
      .ext(kShiftTab)
      .call([&] {
        for (int y = 8; y <= 16; ++y) rows.push_back(row_text(y, 25, 53));
        // The chosen row's arrows and value, another row's, a label, the
        // buttons, the shadow below and on the right.
        for (auto [x, y] : {std::pair{39, 10}, {44, 10}, {49, 10}, {39, 11}, {27, 10}, {32, 15}, {38, 15}, {27, 17},
                            {54, 17}, {54, 9}, {26, 17}})
          attrs.push_back(attr_at(x, y));
      })
      .ext(kRight)  // a change, then Esc
      .key(kEsc)
      .call([&] { after = headless::snapshot(); });
  play(s);
  ASSERT_EQ(rows.size(), 9u);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], kBoxRows[i]) << "screen row " << 8 + i;
  EXPECT_EQ(attrs, (std::vector<unsigned char>{48, 48, 48, 30, 30, 31, 31, 8, 8, 8, 3}));
  EXPECT_EQ(channels[12].fields, fields(Modulation::fm, 82)) << "Esc changes nothing";
  EXPECT_EQ(after, before) << "the screen beneath, bar included, as it was";
  EXPECT_EQ(oldchan, 12);
  headless::expect_list_state("after the box");
}

struct KeyCase {
  const char* what;
  headless::Script keys;  // inside the box, before Enter
  Fields expected;
};

TEST_F(FieldsBox, EachKeyChangesItsFieldAndEnterKeepsThem) {
  const Fields start = fields(Modulation::fm, 82);
  auto keys = [] { return headless::Script(); };
  const KeyCase cases[] = {
      {"Enter alone", keys(), start},
      {"Right steps the modulation", keys().ext(kRight), fields(Modulation::nfm, 82)},
      {"Left twice", keys().ext(kLeft).ext(kLeft), fields(Modulation::automatic, 82)},
      {"Left round from AUTO", keys().ext(kLeft).ext(kLeft).ext(kLeft), fields(Modulation::nfm, 82)},
      {"+ and - and Space", keys().key('-').key(' ').key('+'), fields(Modulation::nfm, 82)},
      {"Down, Right: the next CTCSS tone", keys().ext(kDown).ext(kRight), fields(Modulation::fm, 83)},
      {"Tab goes down too", keys().key(kTab).ext(kLeft), fields(Modulation::fm, 81)},
      {"PgDn: the first DCS code", keys().ext(kDown).ext(kPgDn), fields(Modulation::fm, 128)},
      {"PgUp: the first of the kinds before", keys().ext(kDown).ext(kPgUp), fields(Modulation::fm, 0)},
      {"PgUp, PgDn: the first CTCSS tone", keys().ext(kDown).ext(kPgUp).ext(kPgDn), fields(Modulation::fm, 64)},
      {"typed 254: CTCSS by its value", keys().ext(kDown).text("254"), fields(Modulation::fm, 113)},
      {"typed d754: DCS by its code", keys().ext(kDown).text("d754"), fields(Modulation::fm, 231)},
      {"typed DCS 023", keys().ext(kDown).text("DCS023"), fields(Modulation::fm, 128)},
      {"typed s: search", keys().ext(kDown).text("s"), fields(Modulation::fm, 127)},
      {"typed no t: no tone", keys().ext(kDown).text("not"), fields(Modulation::fm, 240)},
      {"typed n on the modulation: NFM", keys().text("n"), fields(Modulation::nfm, 82)},
      {"typed a, then m: AM", keys().text("am"), fields(Modulation::am, 82)},
      {"the delay down to -10 and round", keys().ext(kDown).ext(kDown).ext(kLeft).ext(kLeft).ext(kLeft).ext(kLeft),
       fields(Modulation::fm, 82, -10)},
      {"the delay up round to -10", keys().ext(kDown).ext(kDown).ext(kRight).ext(kRight).ext(kRight).ext(kRight),
       fields(Modulation::fm, 82, -10)},
      {"lockout by y", keys().ext(kDown).ext(kDown).ext(kDown).text("y"), fields(Modulation::fm, 82, 2, true)},
      {"Up round to the priority", keys().ext(kUp).ext(kRight), fields(Modulation::fm, 82, 2, false, true)},
      {"Shift+Tab goes up", keys().ext(kShiftTab).ext(kShiftTab).key(' '), fields(Modulation::fm, 82, 2, true)},
      {"every field", keys().text("a").ext(kDown).text("d023").ext(kDown).ext(kRight).ext(kDown).key(' ').ext(kDown).key(' '),
       fields(Modulation::automatic, 128, 3, true, true)},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    headless::Script inside = c.keys;
    inside.key(kEnter);
    open_and(inside);
    EXPECT_EQ(channels[12].fields, c.expected);
    EXPECT_STREQ(channels[12].name, "County Sheriff") << "the description stays";
    EXPECT_EQ(channels[13].fields, Fields{}) << "only the channel under the bar";
    TearDown();
  }
}

TEST_F(FieldsBox, TheChosenRowAndItsValueAreShownAsTheyChange) {
  std::vector<std::string> tone, delay;
  std::vector<unsigned char> attrs;
  headless::Script inside;
  inside.ext(kDown).ext(kPgDn).call([&] {
    tone.push_back(row_text(11, 39, 49));
    attrs.push_back(attr_at(40, 10));
    attrs.push_back(attr_at(40, 11));
  });
  inside.text("d754").call([&] { tone.push_back(row_text(11, 39, 49)); });
  inside.ext(kDown).ext(kLeft).call([&] {
    delay.push_back(row_text(12, 39, 49));
    attrs.push_back(attr_at(40, 11));
    attrs.push_back(attr_at(40, 12));
  });
  inside.key(kEsc);
  open_and(inside);
  EXPECT_EQ(tone, (std::vector<std::string>{"\x11" "DCS 023  \x10", "\x11" "DCS 754  \x10"}));
  EXPECT_EQ(delay, (std::vector<std::string>{"\x11" "1 s      \x10"}));
  EXPECT_EQ(attrs, (std::vector<unsigned char>{30, 48, 30, 48}));
}

struct ClickCase {
  const char* what;
  std::vector<std::pair<int, int>> clicks;  // mouse cells
  Fields expected;
  int bar;  // the channel under the bar afterwards
};

TEST_F(FieldsBox, ClicksChooseStepAndEndTheBox) {
  const Fields start = fields(Modulation::fm, 82);
  // Mouse cells are one less than screen cells: the tone row is mouse row
  // 10, its left arrow column 38, its value 39 to 47, its right arrow 48.
  const ClickCase cases[] = {
      {"[OK] alone", {{32, 14}}, start, 12},
      {"[Cancel] after a change", {{48, 10}, {40, 14}}, start, 12},
      {"the tone's right arrow", {{48, 10}, {31, 14}}, fields(Modulation::fm, 83), 12},
      {"the tone's value", {{42, 10}, {34, 14}}, fields(Modulation::fm, 83), 12},
      {"the modulation's left arrow", {{38, 9}, {33, 14}}, fields(Modulation::am, 82), 12},
      {"the lockout's value, twice", {{39, 12}, {39, 12}, {45, 12}, {32, 14}}, fields(Modulation::fm, 82, 2, true),
       12},
      {"a label chooses only", {{27, 13}, {32, 14}}, start, 12},
      {"outside the box: nothing", {{10, 3}, {70, 20}, {30, 14}, {46, 14}, {32, 14}}, start, 12},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    headless::Script inside;
    // Each button held a while, as a hand holds it: the box must not leave
    // a held button to the main loop.
    for (auto [col, row] : c.clicks) inside.press(col, row).tick(2).release(col, row);
    open_and(inside);
    EXPECT_TRUE(host.script_done()) << "the last click ended the box";
    EXPECT_EQ(channels[12].fields, c.expected);
    EXPECT_EQ(oldchan, c.bar) << "the click that closed the box is not a click on the list";
    TearDown();
  }
}

TEST_F(FieldsBox, AHeldButtonStepsOnceAndTheLastChosenRowIsTheOneStepped) {
  headless::Script inside;
  inside.press(48, 10).tick(5).move(48, 10, 1).release(48, 10);  // held over the arrow: one step
  inside.press(48, 11).release(48, 11);                           // the delay, one step up
  inside.key(kEnter);
  open_and(inside);
  EXPECT_EQ(channels[12].fields, fields(Modulation::fm, 83, 3));
}

TEST_F(FieldsBox, AChangeIsOneUndoStepAndEscOrNothingChangedIsNone) {
  std::vector<Fields> seen;
  auto note = [&] { seen.push_back(channels[12].fields); };
  headless::Script inside;
  inside.ext(kRight).ext(kDown).ext(kRight).key(kEnter);  // two fields in one step
  headless::Script after;
  after.ext(kShiftTab).ext(kRight).key(kEsc);  // nothing
  after.ext(kShiftTab).key(kEnter);            // nothing changed
  after.ext(kPgDn).key(kCtrlZ).call(note);     // from another bank: undo shows the channel
  after.call([&] {
    EXPECT_EQ(banknumber, 0);
    EXPECT_EQ(oldchan, 12);
  });
  after.key(kCtrlY).call(note).key(kCtrlZ).key(kCtrlZ);
  const int beeps = host.beeps;
  open_and(inside, after);
  EXPECT_EQ(seen, (std::vector<Fields>{fields(Modulation::fm, 82), fields(Modulation::nfm, 83)}));
  EXPECT_EQ(channels[12].fields, fields(Modulation::fm, 82));
  EXPECT_EQ(host.beeps, beeps + 1) << "the box made one step only";
}

// The cell before a frequency, blank in the list, shows "L" for a lockout
// and a note for a CTCSS or DCS tone; nothing moves.  Screen cells: the
// left half's sign at column 32, the right half's at 70, channel 1's row 4.
TEST_F(FieldsBox, ALockoutOrAToneShowsOneSignInTheBlankCellBeforeTheFrequency) {
  std::strcpy(channels[1].name, "Tone");
  channels[1].fields = fields(Modulation::automatic, 64);
  std::strcpy(channels[2].name, "Search");
  channels[2].fields = fields(Modulation::automatic, 127);
  channels[3].fields = fields(Modulation::am, 0, 5, false, true);  // no sign for these
  std::strcpy(channels[21].name, "Locked");
  channels[21].fields = fields(Modulation::automatic, 200, 2, true);
  std::strcpy(channels[22].name, "Twenty-five characters!!!");  // reaches the sign's cell
  channels[22].fields = fields(Modulation::automatic, 128);
  channels[23].fields = fields(Modulation::automatic, 128);  // empty, with a tone

  std::vector<std::string> rows;
  auto rows_now = [&] {
    for (int y : {4, 5, 6}) rows.push_back(row_text(y, 2, 79));
  };
  headless::Script s;
  s.call(rows_now);
  s.ext(77).ext(kDown).ext(kDown).ext(kDown).ext(kUp).ext(kUp).ext(kUp).call(rows_now);  // the bar over them and back
  // channel 21: its lockout taken away in the box, then undone
  s.ext(77).ext(kShiftTab).ext(kDown).ext(kDown).ext(kDown).key('n').key(kEnter).call(rows_now);
  s.key(kCtrlZ).call(rows_now);
  // channel 1: its tone taken away, the sign with it
  s.ext(kLeft).ext(kShiftTab).ext(kDown).ext(kPgUp).key(kEnter).call(rows_now);
  play(s);
  // A list row from its pieces, at list-window columns.
  auto row = [](std::initializer_list<std::pair<int, std::string>> parts) {
    std::string r(78, ' ');
    for (const auto& [col, text] : parts) r.replace(static_cast<std::size_t>(col - 1), text.size(), text);
    return r;
  };
  const std::string note = "\x0d";
  const std::string r4 = row({{1, "   1."}, {6, "Tone"}, {31, note}, {32, "0.0000"}, {40, "  21."}, {45, "Locked"},
                              {69, "L"}, {70, "0.0000"}});
  const std::string r5 = row({{1, "   2."}, {6, "Search"}, {32, "0.0000"}, {40, "  22."},
                              {45, "Twenty-five characters!!!"}, {70, "0.0000"}});
  const std::string r6 = row({{1, "   3."}, {32, "0.0000"}, {40, "  23."}, {69, note}, {70, "0.0000"}});
  ASSERT_EQ(rows.size(), 15u);
  for (std::size_t k : {0u, 3u, 9u}) {
    EXPECT_EQ(rows[k], r4) << "take " << k / 3;
    EXPECT_EQ(rows[k + 1], r5) << "take " << k / 3;
    EXPECT_EQ(rows[k + 2], r6) << "take " << k / 3;
  }
  std::string unlocked = r4;
  unlocked[68] = note[0];  // the tone shows once the lockout is gone
  EXPECT_EQ(rows[6], unlocked);
  std::string toneless = r4;
  toneless[30] = ' ';
  EXPECT_EQ(rows[12], toneless);
  EXPECT_EQ(attr_at(32, 4), 3);
  EXPECT_EQ(attr_at(70, 4), 3);
}

}  // namespace
