#include "app/mouseroutine.h"

#include "app/commands.h"
#include "bank/bank.h"
#include "bank/geometry.h"
#include "console/console.h"
#include "mouse/mouse.h"

using namespace pc;

namespace {

// Mouse cells (0-based column and row) of the bar and the scroll bar; the
// list rows' mouse cells are their list-window positions as they are.
constexpr int kBarRow = bank::mouse_cell(bank::kKeyBarRow);
constexpr int kScrollColumn = bank::mouse_cell(bank::kScrollColumn);
constexpr int kScrollTop = bank::mouse_cell(bank::kScrollTop);        // up arrow
constexpr int kScrollBottom = bank::mouse_cell(bank::kScrollBottom);  // down arrow

// The cell of the press decides, once: whatever the command does to the
// mouse state does not change the choice.  Whatever ran, the cursor goes
// back to the loop's cell.  Returns false when the press is to have no
// effect whatsoever.
bool bar_press(int* x, int* y) {
  const Command* command = command_at_column(mousex);
  if (command && !command->run(*x, *y)) return false;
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
  *x = bank::description_column(mousex);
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
    if (mousey >= bank::kFirstRow && mousey <= bank::kLastRow && mousex < kScrollColumn) list_press(x, y);
  }
  // The closing poll does not wait: a press made just after the release
  // must stay queued for the loop's next poll, which acts on it.
  mousedrv::poll_queued();
  M_event = 0;
}
