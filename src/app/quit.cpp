// The way out, shared by Esc and the function-key bar's "ESC-Quit".
#include "app/app.h"
#include "app/filecmds.h"
#include "console/console.h"
#include "dialogs/dialogs.h"
#include "mouse/mouse.h"
#include "platform/process.h"

using namespace pc;

void quit_path() {
  // Only where the table holds work that F2 has not saved does the question
  // say so.
  if (question(table_changed() ? "Exit without saving your changes?" : "Do you want to exit?") != 1) return;
  window(1, 1, 80, 25);
  textbackground(0);
  clrscr();
  normvideo();
  Mreset();
  platform::program_exit(1);
}
