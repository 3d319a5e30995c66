// The title screen.
#include <cstddef>

#include "app/app.h"
#include "console/console.h"
#include "console/keys_note.h"
#include "dialogs/dialogs.h"
#include "mouse/mouse.h"

using namespace pc;

namespace {

// Our own line under the banner; it must stay shorter than the 39-column
// row, or writing its last cell would scroll the window.
constexpr const char kNotice[] = "Copyright (c) 2026 TUNELOG developers";  // as in LICENSE
static_assert(sizeof kNotice - 1 <= 38, "the notice must fit on its row without scrolling");

constexpr unsigned char kShade = 177;
constexpr unsigned char kBlock = 219;

}  // namespace

void Intro_Screen() {
  window(1, 1, 80, 25);
  textattr(3);
  clrscr();
  // The shade goes straight into the character bytes; the attributes stay 3.
  for (std::size_t i = 0; i < 2000; ++i) text_memory[2 * i] = kShade;
  cs_border(1, 1, 80, 25);

  window(20, 10, 60, 15);
  clrscr();
  cs_border(20, 10, 60, 15);
  window(21, 11, 59, 14);
  clrscr();
  cprintf("\n\r\n\r      TUNELOG FREQUENCY MANAGEMENT\n\r");
  cputs(kNotice);

  _wscroll = 0;
  _setcursortype(NOCURSOR);
  gotoxy(1, 1);
  textattr(4);
  for (int i = 1; i <= 20; ++i) putch(kBlock);
  textattr(1);
  for (int i = 21; i <= 39; ++i) putch(kBlock);

  // A left press or a key ends the wait; a key is taken whole so that
  // nothing of it reaches the main screen.
  KeysNoteScope note(KeysNote::Title);
  for (;;) {
    Mpos();
    if (M_buttonstatus & 1) break;
    if (kbhit()) {
      if (getch() == 0) getch();
      break;
    }
  }
  M_event = 0;
  _wscroll = 1;
}
