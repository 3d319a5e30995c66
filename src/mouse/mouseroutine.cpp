#include "mouse/mouseroutine.h"

#include "app/app.h"
#include "channels/chanfile.h"
#include "channels/channels.h"
#include "console/console.h"
#include "mouse/mouse.h"
#include "output/report.h"
#include "tools/tools.h"

using namespace pc;

namespace {

// Mouse cells of the screen regions (0-based column and row).
constexpr int kBarRow = 24;
constexpr int kScrollColumn = 79;
constexpr int kScrollTop = 2, kScrollBottom = 22;  // up arrow, down arrow
constexpr int kListTop = 3, kListBottom = 22;
constexpr int kRightHalf = 40;  // first mouse column of the right half

// What the press on a bar label did: the usual ending (cursor back to the
// loop's cell, closing poll), or nothing at all.
enum class Ending { CursorBack, None };

Ending print_cmd(int, int) {
  printreport();
  return Ending::CursorBack;
}

Ending save_cmd(int, int) {
  savesequence();
  return Ending::CursorBack;
}

Ending open_cmd(int, int) {
  opensequence(3);
  return Ending::CursorBack;
}

// The 50-line view needs the colour console; elsewhere the label is dead,
// the way F4 is.
Ending dualview_cmd(int x, int y) {
  if (screen_status.currmode != C80) return Ending::None;
  dual_view_path(x, y);
  return Ending::CursorBack;
}

// sort() only reorders the table; the bank and the bar are redrawn here, as
// after F5.
Ending sort_cmd(int x, int y) {
  sort();
  refresh();
  gotoxy(x, y);
  highlight(entry());
  highlight(kRedrawBar);
  return Ending::CursorBack;
}

Ending code_cmd(int, int) {
  code();
  return Ending::CursorBack;
}

Ending search_cmd(int, int) {
  search();
  return Ending::CursorBack;
}

Ending quit_cmd(int, int) {
  quit_path();  // does not come back on yes
  return Ending::CursorBack;
}

// The labels of the function-key bar that frame() writes from screen column
// 5, in mouse columns.  A press counts only on the label's own letters: the
// blanks between labels and the cells before the first and after the last
// run nothing.
struct BarLabel {
  int first, last;
  Ending (*run)(int x, int y);
};

constexpr BarLabel kBar[] = {
    {4, 11, print_cmd},      // "F1-Print"
    {13, 19, save_cmd},      // "F2-Save"
    {21, 27, open_cmd},      // "F3-Open"
    {29, 39, dualview_cmd},  // "F4-DualView"
    {41, 47, sort_cmd},      // "F5-Sort"
    {49, 55, code_cmd},      // "F6-Code"
    {57, 65, search_cmd},    // "F7-Search"
    {67, 74, quit_cmd},      // "ESC-Quit"
};

// Returns false when the press is to have no effect whatsoever.
bool bar_press(int* x, int* y) {
  // The cell of the press decides, once: whatever the command does to the
  // mouse state does not change the choice.
  int col = mousex;
  for (const BarLabel& label : kBar) {
    if (col < label.first || col > label.last) continue;
    if (label.run(*x, *y) == Ending::None) return false;
    break;
  }
  gotoxy(*x, *y);
  return true;
}

// The thumb stands on mouse row 2 * bank + 3.  A press on it or below it goes
// to the next bank, a press at or above the row two above it to the previous
// one; the two rows between leave the bank as it is.  Going up never wraps
// (the top row is 2, so bank 0 cannot go back), going down wraps from the
// last bank to the first.
void scroll_press(int row) {
  if (2 * banknumber < row) ++banknumber;
  if (2 * banknumber + 1 > row) --banknumber;
  if (banknumber > 9) banknumber = 0;
  refresh();
  // One change per press: held, the button would page on every pass.
  while (M_buttonstatus & 1) Mpos();
}

// Mouse cells equal the list window's positions, so the row is the loop's
// row as it is; the column becomes the start of the half's description.
void list_press(int* x, int* y) {
  *y = mousey;
  *x = mousex < kRightHalf ? 6 : 45;
  gotoxy(*x, *y);
  highlight(entry());
}

}  // namespace

void mouseroutine(int* x, int* y) {
  // The state of the button, not a change of it: a held button acts on every
  // pass of the main loop.
  if (!(M_buttonstatus & 1)) return;
  mousex = M_xpos / 8;
  mousey = M_ypos / 8;
  if (mousey == kBarRow) {
    if (!bar_press(x, y)) return;
  } else {
    if (mousex == kScrollColumn && mousey >= kScrollTop && mousey <= kScrollBottom)
      scroll_press(mousey);
    if (mousey >= kListTop && mousey <= kListBottom && mousex < kScrollColumn) list_press(x, y);
  }
  // The closing poll does not wait: a press made just after the release
  // must stay queued for the loop's next poll, which acts on it.
  mousedrv::poll_queued();
  M_event = 0;
}
