#include "dialogs/dialogs.h"

#include <cstring>

#include "console/console.h"
#include "console/keys_note.h"
#include "dialogs/layout.h"
#include "dialogs/box.h"
#include "mouse/mouse.h"

using namespace pc;

namespace {

// Reads a waiting key whole: an extended key is a 0 and its scan code.
int read_key_whole() {
  int k = getch();
  if (k == 0) getch();
  return k;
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
  Box box;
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
  box.close();
  _setcursortype(NORMALCURSOR);
  Mshow();
}

int question(const char* message) {
  // A message wider than the box's inside goes on two lines, broken at the
  // last space that lets the first fit, each centred as a one-line
  // question is, in a box one row taller.
  constexpr int kInside = layout::kBoxRight - layout::kBoxLeft - 1;
  const int length = text_length(message);
  int cut = 0;
  if (length > kInside)
    for (int k = 0; k <= kInside && k < length; ++k)
      if (message[k] == ' ') cut = k;
  const bool tall = cut > 0;
  Box box(true, tall);
  if (tall) {
    char first[kInside + 1] = {};
    std::memcpy(first, message, static_cast<std::size_t>(cut));
    gotoxy(15 - cut / 2, 2);
    cputs(first);
    gotoxy(15 - (length - cut - 1) / 2, 3);
    cputs(message + cut + 1);
  } else {
    gotoxy(15 - length / 2, 2);
    cputs(message);
  }
  const int answer_row = tall ? 4 : 3;  // in the box
  gotoxy(10, answer_row);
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
      if (mousey == layout::kBoxTop + answer_row - 2) {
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
  box.close();
  Mshow();
  while (M_buttonstatus & 1) Mpos();
  _setcursortype(NORMALCURSOR);
  return answer;
}
