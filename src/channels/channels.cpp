/*
 * Keeps the channel table and draws the 80 x 25 bank screen, forty channels at a time. The cursor
 * selects the channel: entry() turns its position and banknumber into a table index, so the list
 * window must be active when entry() or highlight() is called. refresh() repaints the bank and
 * ends with highlight(), which records where the bar stands for the next move.
 */
#include "channels/channels.h"

#include <cctype>
#include <cstring>

#include "console/dialogs.h"
#include "mouse/mouse.h"

using namespace pc;

CHANNEL channels[401];
int banknumber = 0;
int oldchan = 0;
int oldchanx = 6;
int oldchany = 3;
text_info screen_status;

namespace {

constexpr const char* kTitle = "TUNELOG v.1.1";
constexpr const char* kKeyBar =
    "F1-Print F2-Save F3-Open F4-DualView F5-Sort F6-Code F7-Search ESC-Quit";
constexpr const char* kHeader = "CH   Description                 Freq";

bool colour_mode() { return screen_status.currmode == C80; }

// Sets the foreground, keeping the three background bits.
void set_foreground(int colour) { textcolor(colour); }

struct KeywordColour {
  const char* word;
  int colour;
};

// The last word found decides.
constexpr KeywordColour kKeywords[] = {
    {"fire", 4},
    {"police", 9},
    {"nh", 2},
    {"sheriff", 6},
};

// Writes one half of a list row: number, description and frequency.
void list_cell(int number_col, int freq_col, int y) {
  textattr(3);
  gotoxy(number_col, y);
  cprintf("%4d.", entry());
  int ch = entry();
  keyword(ch);
  cprintf("%s", channels[ch].name);
  gotoxy(freq_col, y);
  cprintf("%4.4f", static_cast<double>(channels[ch].freq));
  textattr(3);
}

}  // namespace

void list_window() { window(2, 2, 79, 24); }

// Each half holds twenty channels on rows 3 to 22. In bank 0, row 3 gives 1 on the left and 21 on
// the right; in bank 9, row 22 on the right gives 22 + 360 + 18 = 400.
int entry() {
  if (wherex() < 40) return wherey() + 40 * banknumber - 2;
  return wherey() + 40 * banknumber + 18;
}

void frame() {
  window(1, 1, 80, 25);
  clrscr();
  textattr(30);
  if (!colour_mode()) textbackground(0);
  cs_border(1, 1, 80, 25);
  gotoxy(5, 1);
  cputs(kTitle);
  set_foreground(10);
  gotoxy(5, 25);
  // With scrolling on the bar never reaches the last column, so nothing
  // scrolls.
  cputs(kKeyBar);
  lowvideo();
}

void refresh() {
  Mhide();
  list_window();
  textattr(3);
  clrscr();
  gotoxy(1, 2);
  cputs(kHeader);
  cputs("  ");
  cputs(kHeader);
  for (int r = 3; r <= 22; ++r) {
    list_cell(1, 32, r);
    list_cell(40, 70, r);
  }
  window(1, 1, 80, 25);
  textattr(31);
  gotoxy(50, 1);
  cprintf("Bank %2d", banknumber + 1);
  set_foreground(2);
  for (int y = 3; y <= 23; ++y) {
    gotoxy(80, y);
    putch(177);
  }
  gotoxy(80, 3);
  putch(30);
  gotoxy(80, 23);
  putch(31);
  // Two rows a bank: bank 0 puts the thumb on row 4, bank 9 on row 22, just above the down arrow.
  gotoxy(80, 4 + 2 * banknumber);
  putch(254);
  list_window();
  textattr(3);
  gotoxy(oldchanx, oldchany);
  // After a bank change this moves the bar to the new channel number. With the channel unchanged
  // it returns at once, and the forced call paints the bar over the fresh list.
  highlight(entry());
  highlight(kRedrawBar);
  Mshow();
}

void highlight(int newmark) {
  int barx = wherex() < 40 ? 6 : 45;
  int bary = wherey();
  if (entry() == oldchan && newmark != kRedrawBar) return;
  textattr(3);
  Mhide();
  // The old bar is repainted one cell wider, over the cell behind the field.
  gotoxy(oldchanx, oldchany);
  // Taken from the position, not from oldchan: after a bank change another channel stands there.
  int old = entry();
  keyword(old);
  cprintf("%25s", "");
  gotoxy(oldchanx, oldchany);
  cprintf("%s", channels[old].name);
  if (newmark == kRedrawBar) newmark = oldchan;
  gotoxy(barx, bary);
  textattr(30);
  cprintf("%24s", "");
  gotoxy(barx, bary);
  cprintf("%s", channels[newmark].name);
  textattr(3);
  gotoxy(barx, bary);
  oldchanx = barx;
  oldchany = bary;
  // entry() reads the cursor, so the cursor must be back on the bar first.
  oldchan = entry();
  Mshow();
}

void keyword(int ent) {
  if (!colour_mode()) {
    highvideo();
    set_foreground(15);
    return;
  }
  char copy[sizeof channels[0].name];
  std::memcpy(copy, channels[ent].name, sizeof copy);
  // strstr needs a terminator even when a name fills its whole field.
  copy[sizeof copy - 1] = '\0';
  for (char* p = copy; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  for (const auto& k : kKeywords)
    if (std::strstr(copy, k.word)) set_foreground(k.colour);
}

void reset_channels() {
  std::memset(channels, 0, sizeof channels);
  banknumber = 0;
  oldchan = 0;
  oldchanx = 6;
  oldchany = 3;
  screen_status = text_info{};
  screen_status.currmode = C80;
}
