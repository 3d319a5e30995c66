#include "tools/tools.h"

#include <cstdio>
#include <cstdlib>

#include "bank/bank.h"
#include "console/console.h"
#include "dialogs/box.h"
#include "dialogs/dialogs.h"
#include "console/keys_note.h"
#include "mouse/mouse.h"
#include "tools/tencode_io.h"

using namespace pc;

namespace {

constexpr int kFieldCapacity = 3;  // two digits and the NUL

}  // namespace

void code() {
  std::FILE* file = tencode_open("code.dat");
  if (!file) {
    Message("Missing File: code.dat");
    return;
  }

  char field[kFieldCapacity + 2] = {};
  field[0] = kFieldCapacity;
  // Empty until a line is read: a number of 0 or below, or an empty file,
  // shows an empty text row.
  char store[kTencodeStoreSize] = {};

  Box box;
  gotoxy(15 - 17 / 2, 2);
  cputs("Enter code number");
  gotoxy(13, 3);
  const char* typed = cgets(field);
  if (!typed) {  // Esc: no lookup
    box.close();
    std::fclose(file);
    _setcursortype(NORMALCURSOR);
    Mshow();
    return;
  }
  long number = std::atol(typed);
  box.clear();

  tencode_read_lines(file, number, store);
  gotoxy(2, 2);
  cprintf("10-%ld", number);
  gotoxy(2, 3);
  // A line read whole ends with its line feed, which only moves down a row;
  // a line too long for the box runs over the frame and may scroll the box,
  // which the saved cells put right afterwards.
  cprintf("%s", store);
  {
    KeysNoteScope note(KeysNote::Box);
    if (getch() == 0) getch();  // an extended key is taken whole
  }

  box.close();
  std::fclose(file);
  _setcursortype(NORMALCURSOR);
  Mshow();
}
