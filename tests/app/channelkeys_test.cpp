// The keys that work on whole channels, through the main loop from start-up
// on: Del, Ins and Ctrl+Del; marking with Shift+Up and Shift+Down (and
// Alt+M); moving with Alt+Up and Alt+Down; cut, copy and paste.  Each on the
// bank's first, last and 20th/21st channel, a block across the two halves,
// a bank's edge and a full bank; the table, the screen as a full redraw
// would draw it, and the notices.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "harness/headless.h"

using namespace pc;
using headless::attr_at;
using headless::row_text;

namespace {

// Plain codes, sent with key(): a Ctrl+letter is the letter's place in the alphabet, so C is 3 and
// Z is 26.
constexpr int kCtrlC = 3, kCtrlV = 22, kCtrlX = 24, kCtrlZ = 26, kCtrlY = 25;
// From here on the codes are extended ones and go through ext(). Sent with key() they would mean
// something else: 72 is also the letter H, and kAltM's 50 the digit 2.
constexpr int kHome = 71, kUp = 72, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
constexpr int kCtrlDel = 147, kCtrlIns = 146, kAltUp = 152, kAltDown = 160, kAltM = 50;
constexpr int kShiftUp = 0xC8, kShiftDown = 0xD0, kShiftIns = 0xD2, kShiftDel = 0xD3;

using Table = std::array<CHANNEL, model::kTableSize>;

// A copy by value of the program's global table, so a table taken before the keys is still the old
// state when a later step compares against it.
Table table() {
  Table t;
  std::memcpy(t.data(), channels, sizeof channels);
  return t;
}

// Channel n as the tests fill it: "Ch n" on 100 + n MHz.
CHANNEL filled(int n) {
  // Zeroed first, so a channel made here differs from an empty one only in the two members set
  // below.
  CHANNEL c{};
  std::snprintf(c.name, sizeof c.name, "Ch %d", n);
  // 100 + n is a whole number that a float holds exactly (channel 400 gives 500), so tests may
  // compare frequencies for equality.
  c.freq = 100.0f + static_cast<float>(n);
  return c;
}
void fill(int first, int last) {
  // Writes straight into the global table, both ends included, without passing through the
  // program's keys. fill(81, 81) sets one channel.
  for (int n = first; n <= last; ++n) channels[n] = filled(n);
}

// The channels as the user sees them: descriptions and frequencies.
std::string describe(const Table& t, int first, int last) {
  // One string for the whole range, so a failed comparison prints every channel at once. Channel 3
  // as filled() makes it reads "3=Ch 3/103.000000 ".
  std::string s;
  for (int n = first; n <= last; ++n)
    s += std::to_string(n) + "=" + t[static_cast<std::size_t>(n)].name + "/" +
         std::to_string(t[static_cast<std::size_t>(n)].freq) + " ";
  return s;
}
// Compares channels 1 to 400 by description and frequency. Slot 0 of the table is no channel and
// is left out.
void expect_table(const Table& want, const std::string& what) {
  EXPECT_EQ(describe(table(), 1, 400), describe(want, 1, 400)) << what;
}

// Keys from channel 1 of bank 1 to channel n: the bank, then down.
headless::Script to_channel(int n) {
  // The steps are relative, so the bar must be on channel 1 when they start; later in a script,
  // Home in bank 1 has to come first. For channel 61 this gives 60 / 40 = 1 PgDn and 60 % 40 = 20
  // Downs.
  headless::Script s;
  for (int b = 0; b < (n - 1) / 40; ++b) s.ext(kPgDn);
  for (int i = 0; i < (n - 1) % 40; ++i) s.ext(kDown);
  return s;
}
// Appends to s itself and returns it, so a call() chained behind then() becomes the step after the
// added keys.
headless::Script& then(headless::Script& s, const headless::Script& more) {
  for (const auto& st : more.steps) s.steps.push_back(st);
  return s;
}

// Where channel n stands on its bank's screen: list-window column and row.
std::pair<int, int> cell_of(int n) {
  // Places 0 to 19 of a bank are the left half and 20 to 39 the right, on rows 3 to 22. Channel 22
  // is place 21, so column 45, row 4. The functions that take screen cells, such as attr_at(),
  // need one more in both directions.
  int in_bank = (n - 1) % 40;
  return {in_bank < 20 ? 6 : 45, 3 + in_bank % 20};
}

// The first cell where two copies of the text memory differ, or "".
std::string first_difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  // Text memory holds two bytes a cell, the character at the even index and its attribute at the
  // odd one, 80 cells to a row. Index 163 is cell 81, reported as the attribute at column 2, row
  // 2.
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) {
      std::size_t cell = i / 2;
      return "column " + std::to_string(cell % 80 + 1) + " row " + std::to_string(cell / 80 + 1) +
             (i % 2 ? " attribute " : " character ") + std::to_string(a[i]) + " against " + std::to_string(b[i]);
    }
  return "";
}

// Scripts are built first and run by play(). The checks sit in call() steps between the keys and
// capture locals by reference, so whatever they use has to outlive play().
class ChannelKeys : public headless::Test {
 protected:
  // Ends and restarts the fixture so that each case of a loop begins as a test of its own would.
  // The script and the beep count are cleared by hand in between; without that, one case's beeps
  // would count in the next. Cases fill the table after this call.
  void fresh() {
    TearDown();
    host.script = headless::Script();
    host.beeps = 0;
    SetUp();
  }
  // The bank of channel n with the bar on n, every cell as a full redraw of
  // the table (and the block) draws it.
  void expect_screen(int n, const std::string& what) {
    // Checks the program's own idea of the bank, the bar and the cursor first, then the cells.
    // Banks count from 0, so channel 41 expects bank 40 / 40 = 1.
    SCOPED_TRACE(what);
    EXPECT_EQ(banknumber, (n - 1) / 40);
    EXPECT_EQ(oldchan, n);
    auto [x, y] = cell_of(n);
    EXPECT_EQ(wherex(), x);
    EXPECT_EQ(wherey(), y);
    // Has to be taken before refresh(), which draws over the very cells that are being judged. A
    // key that updated the table but left a stale cell behind shows up as a difference here.
    auto shown = headless::snapshot();
    refresh();
    EXPECT_EQ(first_difference(headless::snapshot(), shown), "") << "the screen is what a redraw shows";
    // The cursor goes back to the bar's cell, so the check leaves the following keys of the script
    // the position they had.
    gotoxy(x, y);
  }
};

// ---------------------------------------------------------------- Del, Ins

struct UnitCase {
  const char* what;
  int bar;   // the channel the bar stands on
  int key;   // the extended key
  int used;  // channels 1 to used of bank 1 (and 41 to 40 + used of bank 2) in use
};

// What each key makes of a bank whose channels first to first + 39 are in
// `t`, for the bar on channel b.
Table expected_after(int key, int b, Table t) {
  // The last channel of b's own bank: 61 gives 60 / 40 * 40 + 40 = 80, and 40 gives 40, not 80.
  // Both shifts below stop there, which keeps the next bank out of them.
  int last = (b - 1) / 40 * 40 + 40;
  auto at = [&](int n) -> CHANNEL& { return t[static_cast<std::size_t>(n)]; };
  if (key == kDel) at(b) = CHANNEL{};
  if (key == kIns) {
    // Runs from the end towards b, so each channel is read before it is overwritten. The old
    // content of the last channel drops out, which loses nothing here because the Ins cases leave
    // that channel empty.
    for (int n = last; n > b; --n) at(n) = at(n - 1);
    at(b) = CHANNEL{};
  }
  if (key == kCtrlDel) {
    // Runs upwards for the same reason. On the bank's last channel the loop does nothing and only
    // the emptying is left, so Ctrl+Del on 40 comes to the same as Del.
    for (int n = b; n < last; ++n) at(n) = at(n + 1);
    at(last) = CHANNEL{};
  }
  return t;
}

TEST_F(ChannelKeys, DelInsAndCtrlDelOnEachPlaceOfTheBank) {
  // The Ins cases use at most 39 channels of a bank, because Ins is refused when the last one is
  // in use; the next test covers that.
  const UnitCase cases[] = {
      {"Del on 1", 1, kDel, 39},
      {"Del on 20", 20, kDel, 39},
      {"Del on 40", 40, kDel, 40},
      {"Del on 61", 61, kDel, 39},
      {"Ins on 1", 1, kIns, 39},
      {"Ins on 20", 20, kIns, 39},
      {"Ins on 21", 21, kIns, 39},
      {"Ins on 41", 41, kIns, 30},
      {"Ctrl+Del on 1", 1, kCtrlDel, 40},
      {"Ctrl+Del on 20", 20, kCtrlDel, 40},
      {"Ctrl+Del on 21", 21, kCtrlDel, 40},
      {"Ctrl+Del on 40", 40, kCtrlDel, 40},
      {"Ctrl+Del on 60", 60, kCtrlDel, 25},
  };
  for (const UnitCase& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    fill(1, c.used);
    fill(41, 40 + c.used);
    fill(81, 81);  // the next bank's first channel stays where it is
    Table before = table();
    // Worked out from the table before any key runs, with none of the program's editing code
    // involved.
    Table want = expected_after(c.key, c.bar, before);
    headless::Script s = to_channel(c.bar);
    s.ext(c.key).call([&] {
      expect_table(want, "after the key");
      expect_screen(c.bar, "after the key");
    });
    // A single Ctrl+Z has to bring back the whole bank, however many channels the key shifted.
    s.key(kCtrlZ).call([&] { expect_table(before, "undone in one step"); });
    s.key(kCtrlY).call([&] {
      expect_table(want, "redone");
      expect_screen(c.bar, "after redo");
    });
    play(s);
    EXPECT_EQ(host.beeps, 0);
  }
}

TEST_F(ChannelKeys, InsOnAFullBankMovesNothingAndSaysWhy) {
  struct Case {
    int bar;
    const char* notice;  // the bank's last channel by its number
  };
  for (const Case c : {Case{1, "  Channel 40 is in use     "}, Case{21, "  Channel 40 is in use     "},
                       Case{40, "  Channel 40 is in use     "}, Case{399, "  Channel 400 is in use    "}}) {
    int bar = c.bar;
    SCOPED_TRACE(bar);
    fresh();
    // Bar 399 gives 398 / 40 * 40 + 1 = 361, so the bank filled is 361 to 400 and the channel in
    // the way is 400.
    int first = (bar - 1) / 40 * 40 + 1;
    fill(first, first + 39);
    channels[first + 39] = CHANNEL{};
    channels[first + 39].freq = 162.55f;  // a frequency alone is in use
    Table before = table();
    std::vector<unsigned char> screen;
    headless::Script s = to_channel(bar);
    // Taken with the bar already in place and just before Ins, so that the only thing between the
    // two pictures is the notice.
    s.call([&] { screen = headless::snapshot(); });
    s.ext(kIns).call([&] {
      // Columns 26 to 52 are 27 cells, and the expected texts are padded with blanks to that
      // width.
      EXPECT_EQ(row_text(11, 26, 52), c.notice);
      expect_table(before, "nothing moved");
    });
    // The blank has to be used up by closing the notice. Typed into the channel's description, it
    // would change the screen.
    s.key(' ').call([&] {
      EXPECT_EQ(first_difference(headless::snapshot(), screen), "") << "the notice gone, the screen as before";
      expect_screen(bar, "after the notice");
    });
    // With no step recorded this Ctrl+Z has nothing to take back, and its beep is the one counted
    // below.
    s.key(kCtrlZ);
    play(s);
    EXPECT_EQ(host.beeps, 1) << "nothing to undo: Ins made no step";
  }
}

// -------------------------------------------------------------- marking

TEST_F(ChannelKeys, ShiftArrowsMarkABlockInItsOwnColour) {
  struct Case {
    const char* what;
    int start;
    headless::Script keys;
    int bar, first, last;  // where the bar ends, the block
  };
  // The channel where marking began stays an end of the block while the bar moves. From 10, one
  // Shift+Down and two Shift+Up put the bar on 11, 10 and 9, which leaves the block 9 to 10. After
  // Alt+M the plain arrows and Enter stretch it in the same way.
  const Case cases[] = {
      {"down from 1", 1, headless::Script().ext(kShiftDown).ext(kShiftDown), 3, 1, 3},
      {"across the halves", 19, headless::Script().ext(kShiftDown).ext(kShiftDown).ext(kShiftDown), 22, 19, 22},
      {"up across the halves", 22, headless::Script().ext(kShiftUp).ext(kShiftUp).ext(kShiftUp), 19, 19, 22},
      {"back past the start", 10, headless::Script().ext(kShiftDown).ext(kShiftUp).ext(kShiftUp), 9, 9, 10},
      {"up to 41 in bank 2", 43, headless::Script().ext(kShiftUp).ext(kShiftUp), 41, 41, 43},
      {"with Alt+M and Up, Down", 20, headless::Script().ext(kAltM).ext(kDown).ext(kDown).ext(kUp), 21, 20, 21},
      {"with Alt+M and Enter", 39, headless::Script().ext(kAltM).key(13), 40, 39, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    fill(1, 80);
    channels[20].name[0] = '\0';  // an empty description is marked over its whole field
    Table before = table();
    headless::Script s = to_channel(c.start);
    then(s, c.keys).call([&] {
      expect_screen(c.bar, "marked");
      EXPECT_EQ(markfirst, c.first);
      EXPECT_EQ(marklast, c.last);
      int bank_first = (c.bar - 1) / 40 * 40 + 1;
      for (int n = bank_first; n < bank_first + 40; ++n) {
        auto [x, y] = cell_of(n);
        // The bar's 30 wins over the block's attribute on the channel where both meet. -1 stands
        // for anything but the mark attribute, since unmarked channels need not share one colour.
        int want = n == c.bar ? 30 : (n >= c.first && n <= c.last) ? kMarkAttr : -1;
        // The 24 cells of the description in screen columns: for channel 22, with x at 45, columns
        // 46 to 69.
        for (int col = x + 1; col <= x + 24; ++col) {
          if (want >= 0) {
            // A failed ASSERT leaves this lambda only, at the first wrong cell, and the script
            // carries on with its next step.
            ASSERT_EQ(attr_at(col, y + 1), want) << "channel " << n << " column " << col;
          } else {
            ASSERT_NE(attr_at(col, y + 1), kMarkAttr) << "channel " << n << " is not marked";
          }
        }
        EXPECT_NE(attr_at(x + 25, y + 1), kMarkAttr) << "the cell behind the field, channel " << n;
      }
    });
    // A plain key unmarks: the screen is the list's again, exactly.
    std::vector<unsigned char> unmarked;
    s.ext(kHome).call([&] {
      EXPECT_EQ(markfirst, 0);
      unmarked = headless::snapshot();
    });
    play(s);
    expect_table(before, "marking changes no channel");
    // The second run goes to the channel where the bar ended and presses the same Home, but marks
    // nothing. With equal tables and equal bar positions the two pictures must agree in every
    // cell.
    fresh();
    fill(1, 80);
    channels[20].name[0] = '\0';
    headless::Script plain = to_channel(c.bar);
    plain.ext(kHome).call(
        [&] { EXPECT_EQ(first_difference(headless::snapshot(), unmarked), "") << "as if nothing was marked"; });
    play(plain);
    EXPECT_EQ(host.beeps, 0);
  }
}

TEST_F(ChannelKeys, ABlockStaysInItsBank) {
  struct Case {
    const char* what;
    int start, key;
  };
  // Channels 1 and 400 are the table's ends; 40 and 41 are the two sides of one bank edge. In all
  // four cases the bar stays and the key beeps once.
  const Case cases[] = {{"Shift+Up on 1", 1, kShiftUp},
                        {"Shift+Down on 40", 40, kShiftDown},
                        {"Shift+Up on 41", 41, kShiftUp},
                        {"Shift+Down on 400", 400, kShiftDown}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    headless::Script s = to_channel(c.start);
    s.ext(c.key).call([&] { expect_screen(c.start, "the bar where it was"); });
    play(s);
    EXPECT_EQ(host.beeps, 1);
  }
}

// ----------------------------------------------------------------- moves

TEST_F(ChannelKeys, AltArrowsMoveTheChannelOrTheBlockAcrossHalvesAndBanks) {
  struct Case {
    const char* what;
    int start;
    headless::Script keys;
    int bar;                 // where the bar (and the bank shown) ends
    std::vector<int> order;  // the channels from 1 on, by the number they came from
    int beeps = 0;
  };
  // Completes a list whose first entries are given with the channels that stay in place: moved({2,
  // 1}) is 2, 1, 3, 4 and so on to 400, and moved({}) leaves all as they were.
  auto moved = [](std::vector<int> head) {
    for (int n = static_cast<int>(head.size()) + 1; n <= 400; ++n) head.push_back(n);
    return head;
  };
  // Channel 20's way down, block 19..22's, and a channel round a bank's edge.
  const Case cases[] = {
      {"1 down", 1, headless::Script().ext(kAltDown), 2, moved({2, 1})},
      {"20 down to 21, the right half", 20, headless::Script().ext(kAltDown), 21,
       moved({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 20})},
      {"21 up to 20", 21, headless::Script().ext(kAltUp), 20,
       moved({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 20})},
      {"40 down into bank 2", 40, headless::Script().ext(kAltDown), 41,
       [] {
         // Channels 40 and 41 trade places and the rest stay. The move up from 41 below expects
         // the same table, and only the bar ends elsewhere.
         std::vector<int> v;
         for (int n = 1; n <= 400; ++n) v.push_back(n == 40 ? 41 : n == 41 ? 40 : n);
         return v;
       }()},
      {"41 up into bank 1", 41, headless::Script().ext(kAltUp), 40,
       [] {
         std::vector<int> v;
         for (int n = 1; n <= 400; ++n) v.push_back(n == 40 ? 41 : n == 41 ? 40 : n);
         return v;
       }()},
      {"block 19..22 down twice", 19,
       headless::Script().ext(kShiftDown).ext(kShiftDown).ext(kShiftDown).ext(kAltDown).ext(kAltDown), 24,
       [] {
         // The vector counts from 0, so v[18] is what channel 19 holds afterwards.
         std::vector<int> v;
         for (int n = 1; n <= 400; ++n) v.push_back(n);
         // 23 and 24 go before the block, which now stands on 21..24.
         v[18] = 23, v[19] = 24, v[20] = 19, v[21] = 20, v[22] = 21, v[23] = 22;
         return v;
       }()},
      {"block 38..40 down into bank 2, the bar at its top", 40,
       headless::Script().ext(kShiftUp).ext(kShiftUp).ext(kAltDown).ext(kAltDown), 40,
       [] {
         std::vector<int> v;
         for (int n = 1; n <= 400; ++n) v.push_back(n);
         // Two steps down put the block on 40 to 42, and the old 41 and 42 come up to 38 and 39.
         // The bar was at the block's top and so stands on 40: bank 1 stays on show although two
         // of the block's channels are now in bank 2.
         v[37] = 41, v[38] = 42, v[39] = 38, v[40] = 39, v[41] = 40;
         return v;
       }()},
      {"1 up: nothing before it", 1, headless::Script().ext(kAltUp), 1, moved({}), 1},
      {"400 down: nothing after it", 400, headless::Script().ext(kAltDown), 400, moved({}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    fill(1, 400);
    Table before = table();
    Table want{};
    // Entry n - 1 of the order names the channel whose content belongs on n. With 2, 1, 3 at its
    // head, channel 1 must read "Ch 2".
    for (int n = 1; n <= 400; ++n) want[static_cast<std::size_t>(n)] = filled(c.order[static_cast<std::size_t>(n - 1)]);
    headless::Script s = to_channel(c.start);
    then(s, c.keys).call([&] {
      expect_table(want, "moved");
      expect_screen(c.bar, "the bar went with it");
    });
    // Every move is a step of its own.
    int moves = 0;
    // Counts the Alt+arrow keys in the case's script. A step may carry no keys, and back() on an
    // empty sequence is undefined, hence the test in front.
    for (const auto& st : c.keys.steps)
      if (!st.keys.empty() && (st.keys.back() == kAltDown || st.keys.back() == kAltUp)) ++moves;
    // A refused move beeps and records no step, so it gets no Ctrl+Z; one too many would beep and
    // upset the count below. The block moved twice gets two, "1 up" gets 1 - 1 = 0.
    for (int i = 0; i < moves - c.beeps; ++i) s.key(kCtrlZ);
    s.call([&] { expect_table(before, "every move undone"); });
    play(s);
    EXPECT_EQ(host.beeps, c.beeps);
  }
}

TEST_F(ChannelKeys, MovingOneBlockToAnotherBankAndBackUndoesToTheStart) {
  fill(1, 80);
  Table before = table();
  headless::Script s = to_channel(36);
  s.ext(kShiftDown).ext(kShiftDown);  // 36..38
  // Five steps take the block from 36..38 to 41..43, part of the way lying across the edge between
  // the banks. The five channels it passes, 39 to 43, close up to 36..40, so "Ch 39" ends on 36.
  for (int i = 0; i < 5; ++i) s.ext(kAltDown);
  s.call([&] {
    EXPECT_EQ(banknumber, 1) << "the bar's bank is shown";
    EXPECT_EQ(std::string(channels[41].name), "Ch 36");
    EXPECT_EQ(std::string(channels[43].name), "Ch 38");
    EXPECT_EQ(std::string(channels[36].name), "Ch 39");
    expect_screen(43, "bank 2 with the block");
  });
  // Undoing has to bring the view back as well: the block returns to bank 1, and that bank is
  // shown again.
  for (int i = 0; i < 5; ++i) s.key(kCtrlZ);
  s.call([&] {
    expect_table(before, "five undos, five moves");
    EXPECT_EQ(banknumber, 0);
  });
  play(s);
  EXPECT_EQ(host.beeps, 0);
}

// -------------------------------------------------- cut, copy and paste

TEST_F(ChannelKeys, CutAndPasteIntoAnotherBank) {
  struct Case {
    const char* what;
    headless::Script cut, paste;  // the terminal's or the PC's forms of the keys
  };
  // The same two commands in three forms. bytes() sends the raw sequence of a terminal, so that
  // case also depends on the sequence being recognised as a key.
  const Case cases[] = {
      {"Ctrl+X, Ctrl+V", headless::Script().key(kCtrlX), headless::Script().key(kCtrlV)},
      {"Shift+Del, Shift+Ins as xterm sends them", headless::Script().bytes("\x1b[3;2~"),
       headless::Script().bytes("\x1b[2;2~")},
      {"Shift+Del, Shift+Ins as PC keys", headless::Script().ext(kShiftDel), headless::Script().ext(kShiftIns)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    fill(1, 40);
    Table before = table();
    Table cut = before, pasted;
    for (int n = 19; n <= 22; ++n) cut[static_cast<std::size_t>(n)] = CHANNEL{};
    // Starts from the cut table, since pasting does not bring the cut channels back. Adding 42
    // carries 19 to 61 and 22 to 64.
    pasted = cut;
    for (int n = 19; n <= 22; ++n) pasted[static_cast<std::size_t>(n + 42)] = filled(n);  // onto 61..64
    headless::Script s = to_channel(19);
    s.ext(kShiftDown).ext(kShiftDown).ext(kShiftDown);
    then(s, c.cut).call([&] {
      expect_table(cut, "cut: emptied");
      EXPECT_EQ(markfirst, 0) << "nothing is left marked";
      expect_screen(22, "after the cut");
    });
    s.ext(kPgDn).ext(kHome).ext(77);  // bank 2's channel 41, then 61 beside it
    then(s, c.paste).call([&] {
      expect_table(pasted, "pasted on empty channels without a question");
      expect_screen(61, "bank 2 with the bar where the paste began");
    });
    // The steps come back newest first: one Ctrl+Z empties 61 to 64 again, and the next returns 19
    // to 22.
    s.key(kCtrlZ).call([&] { expect_table(cut, "the paste undone whole"); });
    s.key(kCtrlZ).call([&] { expect_table(before, "the cut undone whole"); });
    play(s);
    EXPECT_EQ(host.beeps, 0);
  }
}

TEST_F(ChannelKeys, PasteAsksBeforeWritingOverChannelsInUse) {
  struct Case {
    const char* what;
    int at;
    char answer;
    const char* line1;  // the question's first line
    bool written;
  };
  // Four channels are pasted, so from 45 they land on 45 to 48, of which three are in use, and
  // from 47 on 47 to 50, of which one is. A capital Y counts as yes too.
  const Case cases[] = {
      {"over 3, yes", 45, 'y', " Paste over 3 channels in  ", true},
      {"over 3, no", 45, 'n', " Paste over 3 channels in  ", false},
      {"over 1, yes", 47, 'Y', "  Paste over 1 channel in  ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    fill(1, 4);
    fill(41, 47);  // from 45 on, three in use before the empty 48; from 47 on, one
    channels[46] = CHANNEL{};
    channels[46].freq = 150.0f;  // a frequency alone is in use
    Table before = table();
    Table want = before;
    for (int i = 0; i < 4; ++i) want[static_cast<std::size_t>(c.at + i)] = filled(1 + i);
    std::vector<unsigned char> screen;
    headless::Script s;
    s.ext(kShiftDown).ext(kShiftDown).ext(kShiftDown).key(kCtrlC);
    // Copying leaves the bar on channel 4. Home takes it back to 1, where the steps of
    // to_channel() must begin.
    s.call([&] { expect_table(before, "a copy changes nothing"); }).ext(kHome);
    then(s, to_channel(c.at));
    s.call([&] { screen = headless::snapshot(); }).key(kCtrlV).call([&] {
      EXPECT_EQ(row_text(11, 26, 52), c.line1);
      expect_table(before, "nothing written while it asks");
    });
    s.key(c.answer).call([&] {
      expect_table(c.written ? want : before, "after the answer");
      // Only a refusal has to restore the screen cell for cell; after a yes the pasted channels
      // show.
      if (!c.written) {
        EXPECT_EQ(first_difference(headless::snapshot(), screen), "") << "no: the screen as before";
      }
      expect_screen(c.at, "the bar where it was");
    });
    // After a no there is no step to undo, and a Ctrl+Z would beep and break the check that
    // nothing beeped.
    if (c.written) s.key(kCtrlZ).call([&] { expect_table(before, "the paste undone whole"); });
    play(s);
    EXPECT_EQ(host.beeps, 0);
  }
}

TEST_F(ChannelKeys, APastePastChannel40WritesNothingAndSaysWhy) {
  // Three channels are copied, so the paste would cover 39 to 41, 40 to 42 or 79 to 81. Each range
  // runs over its bank's last channel, and nothing of it may be written, not even the part that
  // fits.
  for (int at : {39, 40, 79}) {
    SCOPED_TRACE(at);
    const std::string notice = at < 41 ? " Paste passes channel 40   " : " Paste passes channel 80   ";
    fresh();
    fill(1, 3);
    Table before = table();
    headless::Script s;
    s.ext(kShiftDown).ext(kShiftDown).bytes("\x1b[2;5~").ext(kHome);  // Ctrl+Ins as xterm sends it
    then(s, to_channel(at));
    s.key(kCtrlV).call([&] {
      EXPECT_EQ(row_text(11, 26, 52), notice);
      expect_table(before, "nothing written");
    });
    s.key(' ').call([&] { expect_screen(at, "after the notice"); });
    play(s);
  }
}

TEST_F(ChannelKeys, CopyWithoutABlockTakesTheBarsChannelAndPasteWithNothingCopiedBeeps) {
  fill(1, 1);
  headless::Script s;
  s.key(kCtrlV);  // nothing copied yet
  s.call([] { EXPECT_FALSE(model::in_use(channels[2])); });
  // With no block marked, the copy takes the channel under the bar. Channel 3 is checked as well,
  // to show that just one channel was pasted.
  s.ext(kCtrlIns).ext(kDown).ext(kShiftIns).call([] {
    EXPECT_EQ(std::string(channels[2].name), "Ch 1");
    EXPECT_EQ(channels[2].freq, 101.0f);
    EXPECT_FALSE(model::in_use(channels[3]));
  });
  play(s);
  // The one beep belongs to the first Ctrl+V, when nothing had been copied; the later copy and
  // paste are silent.
  EXPECT_EQ(host.beeps, 1);
}

}  // namespace

namespace {

TEST_F(ChannelKeys, AClickOrABankChangeUnmarksAsIfNothingWasMarked) {
  struct Case {
    const char* what;
    headless::Script after;  // what follows the marking
  };
  // The click's column and row count from 0, so they equal cell_of(30): place 29 of the bank is
  // column 45, row 3 + 9 = 12.
  const Case cases[] = {
      {"a click on channel 30", headless::Script().click(45, 12)},
      {"PgDn", headless::Script().ext(kPgDn)},
      {"a character typed", headless::Script().key('x')},
      {"Alt+M after Shift+Down", headless::Script().ext(kAltM).ext(kAltM).ext(kUp)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> plain;
    fresh();
    fill(1, 40);
    // The picture to compare with: the bar goes to 5 without marking. The second run starts on 3
    // and marks two further down, so its bar is on 5 too when the same keys follow.
    headless::Script p = to_channel(5);
    then(p, c.after).call([&] { plain = headless::snapshot(); });
    play(p);
    fresh();
    fill(1, 40);
    headless::Script s = to_channel(3);
    s.ext(kShiftDown).ext(kShiftDown);
    then(s, c.after).call([&] {
      EXPECT_EQ(markfirst, 0);
      EXPECT_EQ(first_difference(headless::snapshot(), plain), "");
    });
    play(s);
  }
}

}  // namespace

namespace {

TEST_F(ChannelKeys, InMonochromeTheBlockIsUnderlinedApartFromTheReverseBar) {
  // Set before play(), because the program chooses its screen mode while it starts up.
  host.colour = false;
  fill(1, 40);
  headless::Script s = to_channel(19);
  s.ext(kShiftDown).ext(kShiftDown).ext(kShiftDown).call([&] {
    EXPECT_EQ(screen_status.currmode, MONO);
    EXPECT_EQ(oldchan, 22);
    // Channel 22 belongs to the block as well but carries the bar, whose attribute wins, so it is
    // checked by itself below.
    for (int n : {19, 20, 21}) {
      auto [x, y] = cell_of(n);
      for (int col = x + 1; col <= x + 24; ++col) ASSERT_EQ(attr_at(col, y + 1), kMonoMarkAttr) << n;
    }
    EXPECT_EQ(attr_at(46, 5), 30) << "the bar, on channel 22";
    EXPECT_EQ(attr_at(7, 21), 15) << "channel 18, unmarked, as monochrome draws the list";
    EXPECT_EQ(attr_at(46, 6), 15) << "channel 23";
  });
  play(s);
}

}  // namespace

namespace {

// What a key sends the terminal: the cells of the screen that it changed,
// and nothing more, though the program redraws the bank.
TEST_F(ChannelKeys, AMoveAPasteAndAnInsertSendOnlyTheCellsThatChange) {
  struct Case {
    const char* what;
    headless::Script before, key;
  };
  const Case cases[] = {
      {"Alt+Down on 5", to_channel(5), headless::Script().ext(kAltDown)},
      {"Ins on 38", to_channel(38), headless::Script().ext(kIns)},
      {"Ctrl+V of one on 10", to_channel(3).key(kCtrlC).ext(kHome), headless::Script().ext(kDown).key(kCtrlV)},
      {"Shift+Down on 20", to_channel(20), headless::Script().ext(kShiftDown)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    // Channel 40 stays empty, or Ins on 38 would be refused and show a notice instead of moving
    // channels.
    fill(1, 39);
    std::vector<unsigned char> before;
    int sent_before = 0, sent = 0;
    headless::Script s = c.before;
    s.call([&] {
      // The picture and the running count of cells sent are taken at the same moment, after the
      // preparing keys, so what those sent is not charged to the key under test.
      before = headless::snapshot();
      sent_before = host.shown.cells;
    });
    then(s, c.key).call([&] { sent = host.shown.cells - sent_before; });
    s.call([&] {
      std::vector<unsigned char> after = headless::snapshot();
      int changed = 0;
      // Goes cell by cell, two bytes at a time, so a cell whose character and attribute both
      // changed counts once, as it does when it is sent.
      for (std::size_t i = 0; i < after.size(); i += 2)
        if (after[i] != before[i] || after[i + 1] != before[i + 1]) ++changed;
      // Without this, a key that did nothing would pass with 0 cells sent against 0 changed.
      EXPECT_GT(changed, 0);
      EXPECT_EQ(sent, changed) << "cells sent against cells changed";
    });
    play(s);
  }
}

}  // namespace
