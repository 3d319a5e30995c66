#include "bank/dualview.h"

#include <cstdio>
#include <cstring>

#include "bank/bank.h"
#include "console/console.h"
#include "console/keys.h"
#include "dialogs/dialogs.h"
#include "mouse/mouse.h"

using namespace pc;

int banknum = 0;
int ifmouse = 1;

namespace {

constexpr int kEsc = 27;
constexpr int kRightButton = 2;

// The inside of the frame on the 80 x 50 screen: 78 columns.
constexpr int kInsideWidth = 78;

void description(int n) {
  const CHANNEL& ch = channels[n];
  cprintf("%.*s", static_cast<int>(strnlen(ch.name, sizeof ch.name)), ch.name);
}

// The right-hand frequency starts at column 71, so one of 1000 or more would
// run past the window's last column and wrap onto the next row (below the
// last channel row, onto a row that stays empty).  What does not fit is cut.
void frequency_at(int column, int row, float freq) {
  char text[64];
  int n = std::snprintf(text, sizeof text, "%4.4f", static_cast<double>(freq));
  if (n < 0) return;
  int room = kInsideWidth - column + 1;
  gotoxy(column, row);
  cprintf("%.*s", n < room ? n : room, text);
}

}  // namespace

void bscreen() {
  window(1, 1, 80, 50);
  textattr(31);
  cs_border(1, 1, 80, 50);
  gotoxy(5, 1);
  cputs("DUALVIEW MODE");
}

void DualView() {
  // With bank 10 on the main screen the view always shows banks 9 and 10.
  if (banknumber == 9) banknum = 8;
  window(2, 2, 79, 49);
  textattr(3);
  clrscr();
  textcolor(9);
  gotoxy(10, 3);
  cprintf("BANK %d", banknum + 1);
  gotoxy(50, 3);
  cprintf("BANK %d", banknum + 2);
  textattr(3);
  for (int i = 1; i <= model::kBankChannels; ++i) {
    int n = model::first_of_bank0(banknum) + i - 1;
    int row = i + 5;
    gotoxy(1, row);
    cprintf("%4d.", n);
    keyword(n);
    description(n);
    frequency_at(32, row, channels[n].freq);
    textattr(3);
    gotoxy(40, row);
    cprintf("%4d.", n + model::kBankChannels);
    keyword(n + model::kBankChannels);
    description(n + model::kBankChannels);
    frequency_at(71, row, channels[n + model::kBankChannels].freq);
    textattr(3);
  }
}

void brefresh() {
  DualView();
  bool leave = false;
  while (!leave) {
    if (ifmouse) {
      Mpos();
      if (M_buttonstatus & kRightButton) leave = true;
    }
    if (kbhit()) {
      int key = getch();
      if (key == kEsc) {
        leave = true;
      } else if (key == 0) {
        int scan = getch();
        if (scan == kScanPgDn) {
          banknum += 2;
          if (banknum > 8) banknum = 0;
          DualView();
        } else if (scan == kScanPgUp) {
          banknum -= 2;
          if (banknum < 0) banknum = 8;
          DualView();
        }
      }
      // Every other key does nothing, without a bell.
    }
  }
}
