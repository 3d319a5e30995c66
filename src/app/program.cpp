// Start-up: text mode, mouse, title screen, the first bank, then the loop.
#include "app/app.h"

#include "bank/bank.h"
#include "bank/geometry.h"
#include "console/console.h"
#include "mouse/mouse.h"
#include "platform/process.h"

using namespace pc;

void program_main() {
  textmode(C80);
  if (Mreset() == 0) {
    platform::error_message("This program requires a mouse\n");
    platform::program_exit(1);
  }
  Minsthandler(1, mousehandler);
  M_event = 0;
  // Taken after the mode is set: currmode tells colour from monochrome.
  gettextinfo(&screen_status);
  Intro_Screen();
  frame();
  refresh();
  // refresh already put the bar on channel 1 here, so this draws nothing.
  gotoxy(bank::kLeftDescription, bank::kFirstRow);
  highlight(entry());
  _setcursortype(NORMALCURSOR);
  Main_Program_Loop();
}
