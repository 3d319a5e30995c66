#include "dialogs/dialogs.h"

#include <cstring>

#include "console/console.h"
#include "console/layout.h"
#include "console/keys_note.h"
#include "mouse/mouse.h"

using namespace pc;

namespace {

using layout::kBoxAttr;
using layout::kBoxBottom;
using layout::kBoxLeft;
using layout::kBoxRight;
using layout::kBoxTop;
constexpr int kShadowAttr = 8;

// Reads a waiting key whole: an extended key is a 0 and its scan code.
int read_key_whole() {
  int k = getch();
  if (k == 0) getch();
  return k;
}

// The screen under a box goes back to the list window.
void list_state() {
  window(layout::kListLeft, layout::kListTop, layout::kListRight, layout::kListBottom);
  textattr(layout::kListAttr);
}

// The shadow goes straight into the text memory, attribute bytes only.
void draw_shadow() {
  for (int x = kBoxLeft + 2; x <= kBoxRight + 1; ++x) cell_attr(x, kBoxBottom + 1) = kShadowAttr;
  for (int y = kBoxTop + 1; y <= kBoxBottom; ++y) cell_attr(kBoxRight + 1, y) = kShadowAttr;
}

int text_length(const char* message) { return static_cast<int>(std::strlen(message)); }

}  // namespace

void cs_border(int x1, int y1, int x2, int y2) {
  int width = x2 - x1 + 1;
  int height = y2 - y1 + 1;
  for (int x = 2; x <= width - 1; ++x) {
    gotoxy(x, 1);
    putch(205);
    gotoxy(x, height);
    putch(205);
  }
  for (int y = 2; y <= height - 1; ++y) {
    gotoxy(1, y);
    putch(186);
    gotoxy(width, y);
    putch(186);
  }
  // With scrolling off the bottom-right corner is written without the
  // window scrolling up.
  _wscroll = 0;
  gotoxy(1, 1);
  putch(201);
  gotoxy(width, 1);
  putch(187);
  gotoxy(1, height);
  putch(200);
  gotoxy(width, height);
  putch(188);
  gotoxy(2, 2);
  _wscroll = 1;
}

void Message(const char* message) {
  unsigned char buffer[layout::kBoxBytes];
  Mhide();
  _setcursortype(NOCURSOR);
  window(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
  gettext(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, buffer);
  textattr(kBoxAttr);
  clrscr();
  cs_border(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
  gotoxy(14 - text_length(message) / 2, 2);
  cputs(message);
  gotoxy(12, 3);
  textcolor(15);
  cputs("[OK]");
  Mshow();
  KeysNoteScope note(KeysNote::Box);
  int response = 3;
  while (response == 3) {
    Mpos();
    if (kbhit()) {
      read_key_whole();
      response = 1;
    }
    if (M_buttonstatus & 1) {
      Mpos();
      response = 1;
    }
  }
  Mhide();
  puttext(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, buffer);
  list_state();
  _setcursortype(NORMALCURSOR);
  Mshow();
}

int question(const char* message) {
  unsigned char buffer[layout::kShadowedBoxBytes];
  textattr(kBoxAttr);
  _setcursortype(NOCURSOR);
  Mhide();
  window(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
  // One column and one row more than the box: the shadow is restored too.
  gettext(kBoxLeft, kBoxTop, kBoxRight + 1, kBoxBottom + 1, buffer);
  clrscr();
  cs_border(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
  draw_shadow();
  gotoxy(15 - text_length(message) / 2, 2);
  cputs(message);
  gotoxy(10, 3);
  cputs("[Yes/No]");
  Mshow();
  KeysNoteScope note(KeysNote::Question);
  int answer = 3;
  while (answer == 3) {
    Mpos();
    if (M_buttonstatus & 1) {
      Mpos();
      mousex = M_xpos / 8;
      mousey = M_ypos / 8;
      if (mousey == 11) {
        if (mousex > 33 && mousex < 37) answer = 1;
        if (mousex > 37 && mousex < 40) answer = 0;
      }
    }
    // A key read in the same pass as a press is applied after it.
    if (kbhit()) {
      int k = read_key_whole();
      if (k == 'y' || k == 'Y') answer = 1;
      if (k == 'n' || k == 'N') answer = 0;
      M_event = 0;
    }
  }
  Mhide();
  puttext(kBoxLeft, kBoxTop, kBoxRight + 1, kBoxBottom + 1, buffer);
  list_state();
  Mshow();
  while (M_buttonstatus & 1) Mpos();
  _setcursortype(NORMALCURSOR);
  return answer;
}
