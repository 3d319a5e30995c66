// The editing keys on the main screen: typing into a description, Backspace,
// Tab frequency entry and the F8 copy, seen in the table and on the screen.
#include <cmath>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/editkeys.h"
#include "bank/bank.h"
#include "harness/headless.h"

using namespace pc;
using headless::attr_at;
using headless::char_at;
using headless::row_text;

namespace {

// Screen cell of a list-window position.
int sx(int col) { return col + 1; }
int sy(int row) { return row + 1; }

// Calls the key functions directly, without the main loop. x and y stand in for the loop's cursor
// variables: the functions move them, and the tests check that they agree with the real cursor.
class EditKeys : public headless::Test {
 protected:
  // The base set-up comes first, then the screen is drawn, so that at() has a list to put the bar
  // on. Tests that change the table directly have to draw again before they look at the screen.
  void SetUp() override {
    headless::Test::SetUp();
    frame();
    refresh();
    at(6, 3);
  }
  // The loop's cursor move: cursor to (col, row) and the bar after it.
  void at(int col, int row) {
    x = col;
    y = row;
    // The cursor moves before the bar does, because entry() is handed no column or row.
    gotoxy(x, y);
    highlight(entry());
  }
  void type(const std::string& s) {
    // Taken as unsigned char, so a code above 127 such as \xe9 arrives as 233 and not as a
    // negative number.
    for (unsigned char c : s) type_char(c, x, y);
  }
  // Frequency entry with the given keys typed into the line input.
  void tab(const std::string& typed) {
    // The 13 is the Enter that ends the line input. run() returning true would mean that the keys
    // ran out while the function still waited for more.
    host.load(headless::Script().text(typed).key(13));
    ASSERT_FALSE(headless::run([&] { tab_key(x, y); })) << "the line input still waited for keys";
  }
  // The list cells from col1 to col2 of a row, as the screen shows them.
  std::string cells(int row, int col1, int col2) { return row_text(sy(row), sx(col1), sx(col2)); }
  int x = 6, y = 3;
};

// s must not be longer than n: the subtraction is unsigned and would wrap round to a huge count.
std::string pad(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }

struct TypingCase {
  const char* name;
  int column;           // field start: 6 or 45
  const char* before;   // the description of the channel on row 3 of that half
  std::string typed;
  std::string stored;   // the description afterwards
  int cursor;           // x and the cursor column afterwards
};

TEST_F(EditKeys, TypingStoresTheCharactersAndCutsTheDescriptionBehindThem) {
  // A description holds 24 characters, so 30 typed ones leave the cursor 24 cells behind the
  // field's start, at 30 or 69. Skipped characters do not move it: "ab\ncd" ends at 6 + 4 = 10.
  const TypingCase cases[] = {
      {"abc into an empty channel", 6, "", "abc", "abc", 9},
      {"x over Fire Dept", 6, "Fire Dept", "x", "x", 7},
      {"right half", 45, "State Police", "Ab", "Ab", 47},
      {"30 characters keep the first 24", 6, "", std::string("abcdefghijklmnopqrstuvwxyz0123"),
       "abcdefghijklmnopqrstuvwx", 30},
      {"30 characters in the right half", 45, "", std::string(30, 'Q'), std::string(24, 'Q'), 69},
      {"a line feed is not taken", 6, "Old", "ab\ncd", "abcd", 10},
      {"control and high codes are stored as typed", 6, "", "\x01\xe9\x7f", "\x01\xe9\x7f", 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_channels();
    int ch = c.column == 6 ? 1 : 21;
    std::strcpy(channels[ch].name, c.before);
    frame();
    refresh();
    at(c.column, 3);
    type(c.typed);
    EXPECT_EQ(std::string(channels[ch].name), c.stored);
    EXPECT_EQ(x, c.cursor);
    EXPECT_EQ(wherex(), c.cursor);
    EXPECT_EQ(wherey(), 3);
    EXPECT_EQ(attribute(), 30) << "typing leaves yellow on blue current";
    // The field shows the typed text and blanks behind it, all yellow on blue.
    int last = c.column == 6 ? 30 : 68;
    EXPECT_EQ(cells(3, c.column, last), pad(c.stored, static_cast<std::size_t>(last - c.column + 1)));
    for (int col = c.column; col <= last; ++col) EXPECT_EQ(attr_at(sx(col), sy(3)), 30) << "column " << col;
    EXPECT_EQ(oldchan, ch) << "the bar stays where it was";
  }
}

TEST_F(EditKeys, TypingOutsideAFieldChangesNothing) {
  std::strcpy(channels[1].name, "Fire Dept");
  // Column 31 lies behind the left description field. Only the real cursor is moved and x still
  // says 6, so the test holds only if type_char() goes by the cursor.
  gotoxy(31, 3);
  auto before = headless::snapshot();
  type_char('z', x, y);
  EXPECT_EQ(std::string(channels[1].name), "Fire Dept");
  EXPECT_EQ(headless::snapshot(), before);
  EXPECT_EQ(host.beeps, 0);
}

TEST_F(EditKeys, BackspaceThenDownShowsTheStoredDescriptionAgain) {
  type("abcd");
  backspace_key(x, y);
  backspace_key(x, y);
  EXPECT_EQ(x, 8);
  EXPECT_EQ(wherex(), 8);
  EXPECT_EQ(cells(3, 6, 10), "ab   ");
  EXPECT_EQ(attr_at(sx(8), sy(3)), 30) << "the blank takes the typing colour";
  EXPECT_EQ(std::string(channels[1].name), "abcd") << "Backspace changes the screen only";
  // Moving the bar away repaints channel 1 from the table, and that brings back the two characters
  // Backspace had blanked.
  at(6, 4);  // Down
  EXPECT_EQ(cells(3, 6, 10), "abcd ");
  EXPECT_EQ(attr_at(sx(6), sy(3)), 3);
  EXPECT_EQ(oldchan, 2);
}

TEST_F(EditKeys, BackspaceThenTypingCutsTheDescriptionThere) {
  type("abcd");
  backspace_key(x, y);
  backspace_key(x, y);
  // The new character goes in at the cursor, column 8, which is the third place of the
  // description. What was stored from there on is dropped, so "abcd" becomes "abx".
  type("x");
  EXPECT_EQ(std::string(channels[1].name), "abx");
  EXPECT_EQ(cells(3, 6, 10), "abx  ");
  EXPECT_EQ(x, 9);
}

TEST_F(EditKeys, BackspaceOnTheFirstCellBlanksItAndStays) {
  std::strcpy(channels[2].name, "Police");
  refresh();
  at(6, 4);  // the bar moved here: attribute 3 is current
  backspace_key(x, y);
  EXPECT_EQ(x, 6);
  EXPECT_EQ(wherex(), 6);
  EXPECT_EQ(char_at(sx(6), sy(4)), ' ');
  // The blank takes whatever attribute is current. Nothing was typed since the bar moved, so that
  // is 3 here and not the 30 that typing leaves.
  EXPECT_EQ(attr_at(sx(6), sy(4)), 3);
  EXPECT_EQ(cells(4, 7, 11), "olice");
  EXPECT_EQ(std::string(channels[2].name), "Police");
}

struct TabCase {
  const char* typed;
  bool taken;
  float value;  // when taken
};

TEST_F(EditKeys, TabTakesOnlyFiniteNumbersAboveOne) {
  // A number may have other text behind it, as in "155.2MHz". "1e39" is past the largest float,
  // about 3.4e38, and so not finite; "1" fails because the value must be above one, not equal to
  // it.
  const TabCase cases[] = {
      {"146.52", true, 146.52f},  {"1.0001", true, 1.0001f},   {"155.2MHz", true, 155.2f},
      {"154.4450", true, 154.445f}, {"  2.5", true, 2.5f},     {"1e2", true, 100.0f},
      {"123456789", true, 12345678.0f},  // the ninth character is not taken
      {"1", false, 0},   {"0.5", false, 0}, {"-150", false, 0}, {"abc", false, 0},
      {"", false, 0},    {"inf", false, 0}, {"1e39", false, 0}, {"nan", false, 0},
      {"0x10", false, 0},
  };
  // A refused entry must leave this value in place. It is exact in a float, so the comparison
  // needs no tolerance.
  const float old = 123.5f;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
    reset_channels();
    channels[5].freq = old;
    std::strcpy(channels[5].name, "Fire Dept");
    frame();
    refresh();
    at(6, 7);  // channel 5
    tab(c.typed);
    // A refusal also redraws the field and moves on, so the screen checks below are the same for
    // both outcomes and only the number differs.
    float want = c.taken ? c.value : old;
    EXPECT_EQ(channels[5].freq, want);
    // The number in the keyword colour (red for Fire), the field's other
    // cells still yellow on blue.
    char shown[32];
    // Four decimals: 146.52 shows as "146.5200" in columns 32 to 39, which leaves one blank at 40.
    // 12345678 takes thirteen cells, past 40, so the loop over the blanks has nothing to check.
    std::snprintf(shown, sizeof shown, "%04.4f", static_cast<double>(want));
    std::size_t len = std::strlen(shown);
    EXPECT_EQ(cells(7, 32, 31 + static_cast<int>(len)), shown);
    EXPECT_EQ(attr_at(sx(32), sy(7)), 4);
    for (int col = 32 + static_cast<int>(len); col <= 40; ++col) {
      EXPECT_EQ(char_at(sx(col), sy(7)), ' ') << "column " << col;
      EXPECT_EQ(attr_at(sx(col), sy(7)), 30) << "column " << col;
    }
    // On to the next channel, with the bar.
    EXPECT_EQ(x, 6);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(wherex(), 6);
    EXPECT_EQ(wherey(), 8);
    EXPECT_EQ(oldchan, 6);
    EXPECT_EQ(attr_at(sx(6), sy(8)), 30);
    EXPECT_EQ(attr_at(sx(6), sy(7)), 4) << "the old bar repainted in the keyword colour";
  }
}

TEST_F(EditKeys, TabGivenUpWithEscChangesNothing) {
  // In either half, over a frequency and over an empty one; Ctrl+Z and
  // Ctrl+Y typed before Esc type nothing.
  for (int half : {6, 45}) {
    SCOPED_TRACE(half);
    reset_channels();
    // Row 7 is the fifth of a half, so channel 5 on the left and 25 on the right.
    int n = half == 6 ? 5 : 25;
    channels[n].freq = 154.445f;
    std::strcpy(channels[n].name, "Fire Dept");
    channels[n + 1].freq = 0;
    frame();
    refresh();
    at(half, 7);
    auto before = headless::snapshot();
    // Digits are typed on both sides of the two control keys, so the input is still open and holds
    // text when Esc gives it up.
    host.load(headless::Script().text("15").key(26).key(25).text("6").key(27));
    ASSERT_FALSE(headless::run([&] { tab_key(x, y); }));
    EXPECT_EQ(channels[n].freq, 154.445f);
    EXPECT_EQ(headless::snapshot(), before) << "the field as it was, the bar still on the channel";
    EXPECT_EQ(x, half);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(wherex(), half);
    EXPECT_EQ(wherey(), 7);
    EXPECT_EQ(oldchan, n);
    EXPECT_EQ(attribute(), 3);
  }
}

TEST_F(EditKeys, TabInTheRightHalfFillsTheRightChannel) {
  at(45, 10);  // channel 28
  tab("154.4450");
  EXPECT_EQ(channels[28].freq, 154.445f);
  // Channel 8 is on the same row in the left half. It would receive the number if the column were
  // ignored.
  EXPECT_EQ(channels[8].freq, 0.0f);
  EXPECT_EQ(cells(10, 70, 78), "154.4450 ");
  EXPECT_EQ(attr_at(sx(78), sy(10)), 30);
  EXPECT_EQ(x, 45);
  EXPECT_EQ(y, 11);
  EXPECT_EQ(oldchan, 29);
}

TEST_F(EditKeys, TabWrapsFromChannel20To21AndFrom40To1) {
  // Row 22 is the last of a half. From 20 the bar goes to the top of the right half; from 40 it
  // returns to channel 1 of the same bank and does not go on to bank 2.
  struct WrapCase {
    int col, row, next_col, next_channel;
  } cases[] = {{6, 22, 45, 21}, {45, 22, 6, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("from column " + std::to_string(c.col));
    at(c.col, c.row);
    tab("150");
    EXPECT_EQ(x, c.next_col);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(wherex(), c.next_col);
    EXPECT_EQ(wherey(), 3);
    EXPECT_EQ(oldchan, c.next_channel);
    EXPECT_EQ(attr_at(sx(c.next_col), sy(3)), 30);
  }
  EXPECT_EQ(channels[20].freq, 150.0f);
  EXPECT_EQ(channels[40].freq, 150.0f);
}

TEST_F(EditKeys, CopyTakesTheDescriptionOfThePreviousChannel) {
  struct CopyCase {
    const char* name;
    int bank, col, row, channel;
    const char* expected;
  } cases[] = {
      {"channel 1 takes the empty slot 0", 0, 6, 3, 1, ""},
      {"channel 21 takes channel 20", 0, 45, 3, 21, "Fire Dept"},
      {"channel 41 takes channel 40", 1, 6, 3, 41, "County Sheriff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_channels();
    std::strcpy(channels[1].name, "State Police");
    std::strcpy(channels[20].name, "Fire Dept");
    channels[20].freq = 154.0f;
    std::strcpy(channels[21].name, "Airport");
    std::strcpy(channels[40].name, "County Sheriff");
    std::strcpy(channels[41].name, "Ferry");
    // Differs from channel 20's 154, so a copy that took the frequency along would be noticed.
    channels[c.channel].freq = 160.5f;
    // The bank is set before frame() and refresh(), which draw the bank it names.
    banknumber = c.bank;
    frame();
    refresh();
    at(c.col, c.row);
    copy_key(x, y);
    EXPECT_EQ(std::string(channels[c.channel].name), c.expected);
    EXPECT_EQ(channels[c.channel].freq, 160.5f) << "the frequency is not copied";
    EXPECT_EQ(cells(c.row, c.col, c.col + 23), pad(c.expected, 24));
    EXPECT_EQ(attr_at(sx(c.col), sy(c.row)), 30) << "the bar is drawn again";
    EXPECT_EQ(wherex(), c.col);
    EXPECT_EQ(wherey(), c.row);
  }
}

TEST_F(EditKeys, CopyFromATypingColumnCopiesAndPutsTheCursorBack) {
  std::strcpy(channels[1].name, "Fire Dept");
  at(6, 4);
  type("ab");  // channel 2, cursor on column 8
  copy_key(x, y);
  EXPECT_EQ(std::string(channels[2].name), "Fire Dept");
  EXPECT_EQ(cells(4, 6, 14), "Fire Dept");
  // The copied description is longer than the typed "ab", but the cursor returns to column 8,
  // where typing had left it, and not to the start or end of the field.
  EXPECT_EQ(wherex(), 8);
  EXPECT_EQ(wherey(), 4);
}

// The same keys as the main loop reads them, from start-up on.
class EditKeysInTheLoop : public headless::Test {};

constexpr int kDown = 80, kF8 = 66;

TEST_F(EditKeysInTheLoop, BackspaceThenDownShowsTheDescriptionAgain) {
  std::string during;
  // The row is read in a step between the keys, because Down repaints it and the blanked state is
  // gone by the end of the run. These are screen coordinates: row 4, columns 7 to 11 are list row
  // 3, columns 6 to 10.
  play(headless::Script().text("abcd").key(8).key(8).call([&] { during = row_text(4, 7, 11); }).ext(kDown));
  EXPECT_EQ(during, "ab   ");
  EXPECT_EQ(std::string(channels[1].name), "abcd");
  EXPECT_EQ(row_text(4, 7, 11), "abcd ");
  EXPECT_EQ(attr_at(7, 4), 3);
  EXPECT_EQ(attr_at(7, 5), 30) << "the bar on channel 2";
  EXPECT_EQ(oldchan, 2);
}

TEST_F(EditKeysInTheLoop, TypingTabAndCopy) {
  // A description on channel 1, a frequency for it, then F8 on channel 2.
  play(headless::Script().text("Fire Dept").key(9).text("154.4450").key(13).ext(kF8));
  EXPECT_EQ(std::string(channels[1].name), "Fire Dept");
  EXPECT_EQ(channels[1].freq, 154.445f);
  // Tab had already moved the bar on to channel 2 once the frequency was entered, so F8 there
  // finds channel 1 as the previous one. The description comes over and the frequency does not.
  EXPECT_EQ(std::string(channels[2].name), "Fire Dept");
  EXPECT_EQ(channels[2].freq, 0.0f);
  EXPECT_EQ(row_text(4, 33, 40), "154.4450");
  EXPECT_EQ(row_text(5, 7, 15), "Fire Dept");
  EXPECT_EQ(attr_at(7, 5), 30) << "the bar stays on channel 2";
  EXPECT_EQ(cursor_screen_x(), 7);
  EXPECT_EQ(cursor_screen_y(), 5);
}

TEST_F(EditKeysInTheLoop, ALineFeedIsNotTyped) {
  // The line feed arrives as a key of its own between the letters, so the main loop's way of
  // handling it is tested and not only type_char().
  play(headless::Script().text("ab").key(10).text("c"));
  EXPECT_EQ(std::string(channels[1].name), "abc");
}

}  // namespace
