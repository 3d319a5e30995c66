// The main bank screen: frame, labels, scroll bar, list, the highlight bar,
// entry and the description colours.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bank/bank.h"
#include "dialogs/box.h"
#include "harness/headless.h"

using namespace pc;
using headless::attr_at;
using headless::char_at;
using headless::row_text;

namespace {

// Fixture for the tests below. gotoxy, wherex and oldchanx count from the list window, char_at and
// attr_at from the screen, so a cell at window (6, 3) is read back at screen (7, 4).
class BankScreen : public headless::Test {
 protected:
  // banknumber is zero-based and must be set before the two drawing calls, which take the bank
  // from it. After refresh the bar stands on a channel of that bank and oldchan names it.
  void show_bank(int bank) {
    banknumber = bank;
    frame();
    refresh();
  }
};

// Clearing the whole field first keeps the tail of a longer earlier name from surviving. The copy
// stops one byte short of the field, so the name stays terminated however long the argument is.
void set_channel(int n, const char* name, float freq) {
  std::memset(channels[n].name, 0, sizeof channels[n].name);
  std::memcpy(channels[n].name, name, std::min(std::strlen(name), sizeof channels[n].name - 1));
  channels[n].freq = freq;
}

struct CellCase {
  const char* what;
  int x, y;           // screen cell
  int ch;             // expected character, -1: don't care
  int attr;           // expected attribute
};

// The length of text sets how many cells are compared, so blanks in it count: the empty highlight
// bar is given as 24 spaces.
struct TextCase {
  const char* what;
  int x, y;
  const char* text;
  int attr;  // attribute of every cell of the text
};

// Uses EXPECT, so one bad cell does not hide the later ones; screen and what together say which
// case failed.
void expect_cells(const CellCase* cases, std::size_t n, const char* screen) {
  for (std::size_t i = 0; i < n; ++i) {
    const CellCase& c = cases[i];
    if (c.ch >= 0) {
      EXPECT_EQ(char_at(c.x, c.y), c.ch) << screen << ": " << c.what;
    }
    EXPECT_EQ(attr_at(c.x, c.y), c.attr) << screen << ": " << c.what;
  }
}

void expect_texts(const TextCase* cases, std::size_t n, const char* screen) {
  for (std::size_t i = 0; i < n; ++i) {
    const TextCase& t = cases[i];
    int len = static_cast<int>(std::strlen(t.text));
    EXPECT_EQ(row_text(t.y, t.x, t.x + len - 1), t.text) << screen << ": " << t.what;
    for (int k = 0; k < len; ++k)
      EXPECT_EQ(attr_at(t.x + k, t.y), t.attr) << screen << ": " << t.what << " at column " << t.x + k;
  }
}

constexpr const char* kKeyBar = "F1-Print F2-Save F3-Open F4-DualView F5-Sort F6-Code F7-Search ESC-Quit";
constexpr const char* kHeaders =
    "CH   Description                 Freq  CH   Description                 Freq";

TEST_F(BankScreen, FrameLabelsAndScrollBarForBanks1And10) {
  // bank is zero-based and the label one-based, padded so that both labels fill columns 50 to 56.
  // The numbers follow from 40 channels a bank: bank 9 starts at 9 * 40 + 1 = 361, its right half
  // at 381, and it ends at 400.
  struct BankCase {
    int bank;
    const char* label;
    int thumb_row;
    const char* left_number;   // screen row 4, columns 2-6
    const char* right_number;  // screen row 4, columns 41-45
    const char* last_right;    // screen row 23, columns 41-45
  };
  const BankCase banks[] = {
      {0, "Bank  1", 4, "   1.", "  21.", "  40."},
      {9, "Bank 10", 22, " 361.", " 381.", " 400."},
  };
  for (const auto& b : banks) {
    show_bank(b.bank);
    // The thumb rows 4 and 22 are the two ends of the track between the arrows on rows 3 and 23.
    // The background cell at column 31 lies just right of the bar, which covers columns 7 to 30,
    // so it also pins the bar's width.
    const CellCase cells[] = {
        {"top-left corner", 1, 1, 201, 30},
        {"top-right corner", 80, 1, 187, 30},
        {"bottom-left corner", 1, 25, 200, 30},
        {"bottom-right corner", 80, 25, 188, 30},
        {"top edge", 30, 1, 205, 30},
        {"bottom edge", 78, 25, 205, 30},
        {"left edge", 1, 12, 186, 30},
        {"right edge, above the scroll bar", 80, 2, 186, 30},
        {"right edge, below the scroll bar", 80, 24, 186, 30},
        {"scroll up arrow", 80, 3, 30, 18},
        {"scroll down arrow", 80, 23, 31, 18},
        {"thumb", 80, b.thumb_row, 254, 18},
        {"list background", 31, 4, ' ', 3},
        {"empty first row of the list", 40, 2, ' ', 3},
        {"empty last row of the list", 40, 24, ' ', 3},
    };
    expect_cells(cells, std::size(cells), b.label);
    // Each track row except the thumb's must carry the shade, so a second thumb or a gap would
    // show up here.
    for (int y = 4; y <= 22; ++y)
      if (y != b.thumb_row) {
        EXPECT_EQ(char_at(80, y), 177) << b.label << ": shade on row " << y;
      }

    const TextCase texts[] = {
        {"title", 5, 1, "TUNELOG v.1.1", 30},
        {"bank label", 50, 1, b.label, 31},
        {"key bar", 5, 25, kKeyBar, 26},
        {"headers", 2, 3, kHeaders, 3},
        {"left channel number, first row", 2, 4, b.left_number, 3},
        {"right channel number, first row", 41, 4, b.right_number, 3},
        {"right channel number, last row", 41, 23, b.last_right, 3},
        {"left frequency", 33, 4, "0.0000", 3},
        {"right frequency", 71, 23, "0.0000", 3},
        {"highlight bar on the first channel", 7, 4, "                        ", 30},
    };
    expect_texts(texts, std::size(texts), b.label);
  }
}

TEST_F(BankScreen, ListRowsShowDescriptionsAndFrequencies) {
  // The three channels cover the left half, the right half and the last row. Channel 25 is fifth
  // in the right half, hence screen row 4 + 4 = 8. Only channel 1 is under the bar: its
  // description takes the bar's 30 while its frequency keeps the fire colour 4.
  set_channel(1, "Fire Dispatch", 154.445f);
  set_channel(25, "Airport", 118.1f);
  set_channel(40, "Harbour", 0.0f);
  show_bank(0);
  const TextCase texts[] = {
      // Channel 1 is under the bar.
      {"channel 1 description in the bar", 7, 4, "Fire Dispatch", 30},
      {"channel 1 frequency in its keyword colour", 33, 4, "154.4450", 4},
      {"channel 25 description", 46, 8, "Airport", 3},
      {"channel 25 frequency", 71, 8, "118.1000", 3},
      {"channel 40", 41, 23, "  40.Harbour", 3},
      {"channel 20 number", 2, 23, "  20.", 3},
  };
  expect_texts(texts, std::size(texts), "bank 1");
}

// The frequency field reads as printf's "%4.4f" for any value, halfway
// cases and values too large for the quick path included.
TEST_F(BankScreen, FrequenciesReadAsPrintfFourDecimals) {
  // 1.03125 and 1.09375 are exact in binary, so they are true ties at four decimals: rounding half
  // to even gives 1.0312 and 1.0938, one down and one up. 9999.99995f is already 10000 as a float.
  const float freqs[] = {154.445f, 0.0f, -0.0f, -1.5f, -0.00001f, 1.03125f, 1.09375f, 0.00005f,
                         9999.99995f, 1e10f, 1e11f, -3e38f, INFINITY, -INFINITY, NAN};
  // Fifteen values go to channels 1 to 15, all in the left half, on screen rows 4 to 18.
  for (std::size_t i = 0; i < std::size(freqs); ++i) set_channel(static_cast<int>(i) + 1, "Ch", freqs[i]);
  show_bank(0);
  for (std::size_t i = 0; i < std::size(freqs); ++i) {
    // The longest value, -3e38, prints as 45 characters, so the buffer holds it whole. snprintf
    // returns the full length, which is then capped at 8, the cells from column 33 to 40.
    char want[64];
    // The right half of the row starts at column 41 and covers the rest.
    int len = std::min(std::snprintf(want, sizeof want, "%4.4f", static_cast<double>(freqs[i])), 8);
    int row = static_cast<int>(i) + 4;
    EXPECT_EQ(row_text(row, 33, 33 + len - 1), std::string(want, static_cast<std::size_t>(len)))
        << "channel " << i + 1 << " value " << want;
  }
}

// Channel 2 is used because channel 1 lies under the bar, which would hide the description's own
// colour. In colour mode "Fire" would give 4; here both description and frequency must be 15.
TEST_F(BankScreen, MonochromeFrameAndDescriptions) {
  screen_status.currmode = MONO;
  set_channel(2, "Fire Dispatch", 1.5f);
  show_bank(0);
  const CellCase cells[] = {
      {"frame", 1, 1, 201, 14},
      {"title", 5, 1, 'T', 14},
      {"key bar", 5, 25, 'F', 10},
      {"scroll bar keeps its colours", 80, 3, 30, 18},
      {"bank label keeps its colours", 50, 1, 'B', 31},
      {"description in white", 7, 5, 'F', 15},
      {"frequency in white", 33, 5, '1', 15},
      {"channel number", 5, 5, '2', 3},
  };
  expect_cells(cells, std::size(cells), "monochrome");
}

// The channel is banknumber * 40 + (y - 2), plus 20 from column 40 on. So bank 4 at (78, 12) gives
// 160 + 10 + 20 = 190, and columns 39 and 40 on one row fall in different halves.
TEST_F(BankScreen, EntryIsTheChannelUnderTheCursor) {
  struct Case {
    int bank, x, y, expected;
  };
  const Case cases[] = {
      {0, 39, 3, 1}, {0, 40, 3, 21}, {9, 45, 22, 400}, {0, 6, 22, 20},
      {0, 1, 3, 1},  {1, 6, 7, 45},  {9, 6, 3, 361},   {4, 78, 12, 190},
  };
  // gotoxy is relative to the current window, so the list window has to be selected before the
  // cursor is placed. Nothing needs to be drawn, as the result depends on the cursor and
  // banknumber alone.
  list_window();
  for (const auto& c : cases) {
    banknumber = c.bank;
    gotoxy(c.x, c.y);
    EXPECT_EQ(entry(), c.expected) << "bank " << c.bank << " at (" << c.x << ", " << c.y << ")";
  }
}

TEST_F(BankScreen, KeywordColoursInColourAndMonochrome) {
  struct Case {
    const char* description;
    int colour;
    int mono;
  };
  // Matching ignores case and word limits, so "Manhattan" counts as nh. Where several words occur,
  // nh wins over police and sheriff over fire. "ffire" catches a search that fails to restart
  // after a partial match. In monochrome the result is 15 even without a keyword.
  const Case cases[] = {
      {"Fire Station", 4, 15},       {"State Police", 9, 15},     {"NH State Police", 2, 15},
      {"County Sheriff Fire", 6, 15}, {"Manhattan Ferry", 2, 15},  {"Airport", 3, 15},
      {"", 3, 15},                    {"FIREHOUSE", 4, 15},        {"policeNH", 2, 15},
      {"ffire", 4, 15},               {"fir e", 3, 15},             {"nH", 2, 15},
      {"Shire Sheriff Polic", 6, 15}, {"xxxxxxxxxxxxxxxxxxxxxxxxxfire", 4, 15},
  };
  for (const auto& c : cases) {
    set_channel(7, c.description, 0.0f);
    screen_status.currmode = C80;
    // keyword changes the current attribute, so it is set back to 3 before each call; otherwise a
    // description without a keyword would show the colour of the case before it.
    textattr(3);
    keyword(7);
    EXPECT_EQ(attribute(), c.colour) << "colour: \"" << c.description << "\"";
    screen_status.currmode = MONO;
    textattr(3);
    keyword(7);
    EXPECT_EQ(attribute(), c.mono) << "monochrome: \"" << c.description << "\"";
  }
}

// A description that fills its field to the last byte: a word reaching
// into that byte is not there.
TEST_F(BankScreen, KeywordStopsBeforeTheLastByteOfTheField) {
  // The field is left without a terminator, so the search has to be limited by the field's size
  // and not by a zero byte.
  std::memset(channels[7].name, 'x', sizeof channels[7].name);
  std::memcpy(channels[7].name + sizeof channels[7].name - 4, "fire", 4);
  textattr(3);
  keyword(7);
  EXPECT_EQ(attribute(), 3) << "fire ending in the last byte";
  // One byte further left, the word ends in the last byte but one. The final byte still holds the
  // "e" of the first copy, so the field stays full.
  std::memcpy(channels[7].name + sizeof channels[7].name - 5, "fire", 4);
  textattr(3);
  keyword(7);
  EXPECT_EQ(attribute(), 4) << "fire ending just before it";
}

TEST_F(BankScreen, KeywordKeepsTheBackground) {
  set_channel(7, "fire", 0.0f);
  // Background 1 with foreground 3: only the low half may change, to fire's 4, which gives 0x14.
  textattr(0x13);
  keyword(7);
  EXPECT_EQ(attribute(), 0x14);
}

// refresh has left the bar on channel 1, so entry() equals oldchan even though the cursor is at
// column 10 and not at the start of the field.
TEST_F(BankScreen, HighlightForTheSameChannelDrawsNothing) {
  set_channel(1, "Alpha", 0.0f);
  show_bank(0);
  auto before = headless::snapshot();
  gotoxy(10, 3);  // the middle of channel 1's description
  highlight(entry());
  EXPECT_EQ(headless::snapshot(), before);
  EXPECT_EQ(wherex(), 10) << "the cursor stays where the caller put it";
  EXPECT_EQ(wherey(), 3);
}

TEST_F(BankScreen, HighlightMovesTheBarAndRepaintsTheOldOneOneCellWider) {
  set_channel(1, "Police Dispatch", 0.0f);
  set_channel(22, "Tower", 0.0f);
  show_bank(0);
  // Marks on the cell behind channel 1's field and the one after it.
  cell_char(31, 4) = 'X';
  // The odd attribute 0x70 makes a repaint visible: column 31 must lose its mark and column 32
  // must keep it. The bar itself ends at column 30.
  cell_attr(31, 4) = 0x70;
  cell_char(32, 4) = 'Y';
  cell_attr(32, 4) = 0x70;
  gotoxy(45, 4);
  highlight(entry());

  // oldchan, oldchanx and oldchany must all move with the bar, since the next highlight uses them
  // to find the bar it has to repaint. Channel 22 is at window (45, 4), screen (46, 5).
  EXPECT_EQ(oldchan, 22);
  EXPECT_EQ(oldchanx, 45);
  EXPECT_EQ(oldchany, 4);
  EXPECT_EQ(wherex(), 45);
  EXPECT_EQ(wherey(), 4);
  EXPECT_EQ(row_text(4, 7, 21), "Police Dispatch");
  for (int x = 7; x <= 31; ++x) EXPECT_EQ(attr_at(x, 4), 9) << "old bar in the keyword colour, column " << x;
  EXPECT_EQ(char_at(31, 4), ' ') << "the cell behind the field is cleared";
  EXPECT_EQ(char_at(32, 4), 'Y') << "but nothing further";
  EXPECT_EQ(attr_at(32, 4), 0x70);
  EXPECT_EQ(row_text(5, 46, 50), "Tower");
  for (int x = 46; x <= 69; ++x) EXPECT_EQ(attr_at(x, 5), 30) << "new bar, column " << x;
  EXPECT_EQ(attr_at(70, 5), 3);
  EXPECT_EQ(attribute(), 3);
}

TEST_F(BankScreen, Highlight900RedrawsTheBarWithTheOldChannel) {
  set_channel(1, "Alpha", 0.0f);
  set_channel(3, "Gamma", 0.0f);
  show_bank(0);
  gotoxy(6, 5);  // channel 3's cell
  // With this value the bar moves to the cursor's cell but is filled from oldchan, and only then
  // does oldchan become the channel under the cursor, here 3.
  highlight(kRedrawBar);
  EXPECT_EQ(row_text(6, 7, 11), "Alpha") << "the bar shows oldchan's description";
  EXPECT_EQ(attr_at(7, 6), 30);
  EXPECT_EQ(row_text(4, 7, 11), "Alpha") << "the old bar is repainted";
  EXPECT_EQ(attr_at(7, 4), 3);
  EXPECT_EQ(oldchan, 3);
  EXPECT_EQ(oldchany, 5);
}

TEST_F(BankScreen, FirstHighlightDrawsEvenWithoutMovement) {
  set_channel(1, "Alpha", 0.0f);
  list_window();
  textattr(3);
  clrscr();
  // Zero matches no channel, so the check for an unmoved bar cannot skip the drawing, although the
  // cursor is on channel 1's cell from the start.
  oldchan = 0;
  gotoxy(6, 3);
  highlight(entry());
  EXPECT_EQ(attr_at(7, 4), 30);
  EXPECT_EQ(oldchan, 1);
}

TEST_F(BankScreen, LongDescriptionIsWrittenPastTheFieldInBarAndList) {
  const char* long_name = "Emergency Operations Center 1";  // 29 characters
  // The 29 characters run from column 46 to 74 and the frequency starts at 71. In the list 25
  // characters of the name survive, followed by "0.00"; the bar is drawn after the list and so
  // covers the frequency's first four cells.
  set_channel(21, long_name, 0.0f);
  show_bank(0);
  // In the list the frequency, written after it, covers its end.
  EXPECT_EQ(row_text(4, 46, 74), "Emergency Operations Cent0.00") << "in the list";
  gotoxy(45, 3);
  highlight(entry());
  EXPECT_EQ(row_text(4, 46, 74), long_name) << "in the bar";
  EXPECT_EQ(attr_at(74, 4), 30);
}

TEST_F(BankScreen, RefreshKeepsTheBarOnItsCellAcrossBanks) {
  set_channel(45, "Bank Two Five", 0.0f);
  show_bank(0);
  gotoxy(6, 7);
  highlight(entry());
  // The bar is on channel 5 when the bank changes. refresh must keep its cell and take the channel
  // from the new bank, 40 + 5 = 45, rather than put the bar back on the bank's first row.
  banknumber = 1;
  refresh();
  EXPECT_EQ(oldchan, 45);
  EXPECT_EQ(row_text(8, 7, 19), "Bank Two Five");
  EXPECT_EQ(attr_at(7, 8), 30);
  EXPECT_EQ(attr_at(7, 4), 3);
  EXPECT_EQ(wherex(), 6);
  EXPECT_EQ(wherey(), 7);
  EXPECT_EQ(mousedrv::hide_count(), -1) << "refresh's Mhide and Mshow balance";
}

}  // namespace
