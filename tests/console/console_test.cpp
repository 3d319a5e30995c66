// The console layer's rules: window-relative output, wrap and scroll,
// cell copies, line input and attributes.
#include "harness/headless.h"

#include <array>
#include <cstring>

using namespace pc;
using headless::row_text;
using headless::attr_at;
using headless::char_at;

namespace {

// Calls the console functions directly and checks the screen, cursor and attribute they leave.
// Drawing and cursor calls count from the window's corner, whereas row_text, char_at and attr_at
// take positions on the whole screen; row_text wants the row first, the other two the column.
// Keyboard tests load a script into the host before reading, and the host also counts beeps and
// records mode changes.
class Console : public headless::Test {};

TEST_F(Console, OutputIsRelativeToTheWindowAndUsesTheAttribute) {
  window(10, 5, 20, 8);
  textattr(0x1E);
  gotoxy(2, 3);
  cputs("abc");
  // Window column 2, row 3 is screen column 10 + 2 - 1 = 11, row 5 + 3 - 1 = 7.
  EXPECT_EQ(row_text(7, 11, 13), "abc");
  EXPECT_EQ(attr_at(11, 7), 0x1E);
  EXPECT_EQ(attr_at(14, 7), 7) << "cells past the text keep their attribute";
  EXPECT_EQ(wherex(), 5);
  EXPECT_EQ(wherey(), 3);
}

TEST_F(Console, LineFeedKeepsTheColumnAndCarriageReturnGoesToColumnOne) {
  window(10, 5, 30, 10);
  // After "ab" the cursor is in window column 3, screen column 12, and the bare line feed keeps it
  // there for "cd".
  cprintf("ab\ncd\r\nx");
  EXPECT_EQ(row_text(5, 10, 11), "ab");
  EXPECT_EQ(row_text(6, 12, 13), "cd");
  EXPECT_EQ(char_at(10, 7), 'x');
}

TEST_F(Console, BackspaceMovesLeftWithoutErasingAndBellBeeps) {
  cputs("ab\bc\a");
  EXPECT_EQ(row_text(1, 1, 2), "ac");
  EXPECT_EQ(host.beeps, 1);
}

TEST_F(Console, WrapAtTheLastColumnAndScrollAtTheBottom) {
  window(1, 1, 4, 2);
  textattr(0x20);
  // The scroll happens as soon as 'h' fills the last cell, not when a ninth character arrives, so
  // "abcd" is already gone.
  cputs("abcdefgh");  // fills both rows, the last cell scrolls the window
  EXPECT_EQ(row_text(1, 1, 4), "efgh");
  EXPECT_EQ(row_text(2, 1, 4), "    ");
  EXPECT_EQ(attr_at(1, 2), 0x20) << "the new row is blank in the current attribute";
  EXPECT_EQ(wherex(), 1);
  EXPECT_EQ(wherey(), 2);
}

TEST_F(Console, ScrollingOffWritesTheBottomRightCellWithoutScrolling) {
  cputs("top");
  _wscroll = 0;
  gotoxy(80, 25);
  putch('Z');
  _wscroll = 1;
  EXPECT_EQ(char_at(80, 25), 'Z');
  EXPECT_EQ(row_text(1, 1, 3), "top");
  EXPECT_EQ(wherex(), 1);
  EXPECT_EQ(wherey(), 25);
}

TEST_F(Console, InvalidWindowsAndPositionsAreIgnored) {
  window(5, 5, 10, 10);
  gotoxy(3, 3);
  // Each array is left, top, right, bottom and breaks one rule: left below 1, right past 80,
  // bottom past the 25 rows, right before left, bottom above top.
  for (auto bad : {std::array{0, 1, 10, 10}, std::array{1, 1, 81, 10}, std::array{1, 1, 10, 26},
                   std::array{10, 1, 9, 10}, std::array{1, 10, 10, 9}}) {
    window(bad[0], bad[1], bad[2], bad[3]);
    EXPECT_EQ(wherex(), 3) << bad[0] << "," << bad[1] << "," << bad[2] << "," << bad[3];
  }
  // The window is 6 columns by 6 rows, so 7 is one past either edge.
  gotoxy(7, 1);
  gotoxy(1, 7);
  gotoxy(0, 1);
  EXPECT_EQ(wherex(), 3);
  EXPECT_EQ(wherey(), 3);
  textmode(C4350);
  window(1, 1, 80, 50);
  EXPECT_EQ(screen_rows(), 50);
  gotoxy(1, 50);
  EXPECT_EQ(wherey(), 50);
}

TEST_F(Console, GettextPuttextRoundTripRowByRow) {
  window(1, 1, 80, 25);
  gotoxy(3, 2);
  textattr(0x1F);
  cputs("xy");
  // Two rows of three cells at two bytes each, character then attribute; column 3 of the first row
  // therefore starts at buf[2].
  unsigned char buf[2 * 3 * 2];
  ASSERT_TRUE(gettext(2, 2, 4, 3, buf));
  EXPECT_EQ(buf[0], ' ');
  EXPECT_EQ(buf[2], 'x');
  EXPECT_EQ(buf[3], 0x1F);
  EXPECT_EQ(buf[4], 'y');
  clrscr();
  ASSERT_TRUE(puttext(10, 10, 12, 11, buf));
  EXPECT_EQ(row_text(10, 10, 12), " xy");
  EXPECT_EQ(attr_at(11, 10), 0x1F);
  EXPECT_FALSE(gettext(1, 1, 81, 1, buf));
}

TEST_F(Console, AttributeHelpers) {
  textattr(0x9E);  // blink, blue background, yellow
  textcolor(2);
  // Of 0x9E only the background bits, 0x10, survive; adding colour 2 gives 0x12, so the blink bit
  // is cleared too.
  EXPECT_EQ(attribute(), 0x12) << "textcolor sets bits 0-3 and 7";
  textcolor(0x84);
  EXPECT_EQ(attribute(), 0x94);
  textbackground(3);
  // Only bits 4-6 are replaced: 0x94 keeps blink and colour 4, and background 3 adds 0x30.
  EXPECT_EQ(attribute(), 0xB4);
  lowvideo();
  // Bit 3, the intensity bit, is already clear in 0xB4, so lowvideo changes nothing; highvideo
  // then sets it, giving 0xBC.
  EXPECT_EQ(attribute(), 0xB4);
  highvideo();
  EXPECT_EQ(attribute(), 0xBC);
  normvideo();
  EXPECT_EQ(attribute(), 7);
}

TEST_F(Console, StandardOutputKeepsTheCellAttributes) {
  textattr(0x1E);
  cputs("abcdef");
  gotoxy(2, 1);
  std_printf("  \a");
  EXPECT_EQ(row_text(1, 1, 6), "a  def");
  EXPECT_EQ(attr_at(2, 1), 0x1E);
  EXPECT_EQ(host.beeps, 1);
  // Unlike the line feed in cprintf, this one also returns to column 1; the cursor stood in column
  // 4 before it.
  std_printf("\nq");
  EXPECT_EQ(char_at(1, 2), 'q') << "a new line starts at column 1";
}

TEST_F(Console, CgetsTakesCapacityLessOneAndErases) {
  struct Case {
    const char* name;
    headless::Script script;
    const char* text;
  };
  std::vector<Case> cases = {
      {"plain", headless::Script().text("154.4450\r"), "154.4450"},
      {"ninth character ignored", headless::Script().text("123456789\r"), "12345678"},
      {"backspace", headless::Script().text("12\b3\r"), "13"},
      {"left arrow erases", headless::Script().text("12").ext(75).text("4\r"), "14"},
      {"other extended keys ignored", headless::Script().text("1").ext(72).ext(59).text("2\r"), "12"},
      {"backspace on empty", headless::Script().text("\b\bx\r"), "x"},
      {"empty", headless::Script().text("\r"), ""},
      {"Ctrl+Z and Ctrl+Y type nothing", headless::Script().text("1").key(26).key(25).text("2\r"), "12"},
  };
  for (auto& c : cases) {
    // Starts each case on an empty row 1, so the row check below sees no echo from the case
    // before.
    clrscr();
    host.load(c.script);
    // The first byte is the capacity including the terminating null, so 9 admits eight characters.
    // The count comes back in buf[1] and the text starts at buf + 2.
    char buf[15] = {9};
    char* got = cgets(buf);
    EXPECT_STREQ(got, c.text) << c.name;
    EXPECT_EQ(buf[1], static_cast<char>(std::strlen(c.text))) << c.name;
    EXPECT_EQ(got, buf + 2);
    // Nine columns are compared, padded with blanks, so an erased character left on the screen or
    // an echoed ninth one fails the case.
    EXPECT_EQ(row_text(1, 1, 9), (std::string(c.text) + std::string(9 - std::strlen(c.text), ' ')))
        << c.name << ": the echo, Enter not echoed";
  }
}

TEST_F(Console, CgetsGivenUpWithEscReturnsNull) {
  host.load(headless::Script().text("15").key(27).text("9\r"));
  char buf[15] = {9};
  EXPECT_EQ(cgets(buf), nullptr);
  EXPECT_EQ(buf[1], 2) << "what was typed is counted";
  EXPECT_EQ(row_text(1, 1, 3), "15 ") << "and left on the screen; Esc is not echoed";
  EXPECT_EQ(getch(), '9') << "nothing after Esc is taken";
}

TEST_F(Console, GetchGivesExtendedKeysAsZeroThenScan) {
  host.load(headless::Script().ext(72).key('a'));
  // The leading 0 is what tells this key from a typed 'H', whose code is also 72.
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), 72);
  EXPECT_EQ(getch(), 'a');
}

TEST_F(Console, TextModeSetsGeometryAndMonochromeWithoutColours) {
  textmode(C4350);
  text_info ti;
  gettextinfo(&ti);
  EXPECT_EQ(ti.currmode, C4350);
  EXPECT_EQ(ti.screenheight, 50);
  EXPECT_EQ(ti.winbottom, 50);
  EXPECT_EQ(host.mode_rows.back(), 50);
  // Without colour, a request for C80 is reported as MONO.
  host.colour = false;
  textmode(C80);
  gettextinfo(&ti);
  EXPECT_EQ(ti.currmode, MONO);
  EXPECT_EQ(ti.screenheight, 25);
}

}  // namespace
