#include "app/commands.h"

#include "app/app.h"
#include "app/chanfile.h"
#include "bank/bank.h"
#include "console/console.h"
#include "output/print.h"
#include "tools/tools.h"

using namespace pc;

namespace {

bool print_cmd(int, int) {
  printreport();
  return true;
}

bool save_cmd(int, int) {
  savesequence();
  return true;
}

bool open_cmd(int, int) {
  opensequence(3);
  return true;
}

// Monochrome has no 50-line mode: the key and the label do nothing there.
bool dualview_cmd(int x, int y) {
  if (screen_status.currmode != C80) return false;
  dual_view_path(x, y);
  return true;
}

// sort() only reorders the table; the bank and the bar are redrawn here.
bool sort_cmd(int x, int y) {
  sort();
  refresh();
  gotoxy(x, y);
  highlight(entry());
  highlight(kRedrawBar);
  return true;
}

bool code_cmd(int, int) {
  code();
  return true;
}

bool search_cmd(int, int) {
  search();
  return true;
}

// Does not come back when the answer is yes; on no the question has put the
// screen back.
bool quit_cmd(int, int) {
  quit_path();
  return true;
}

// The bar's labels as frame() writes them from screen column 5.
constexpr Command kCommands[] = {
    {0, 59, 4, 11, print_cmd, After::Reposition},     // F1, "F1-Print"
    {0, 60, 13, 19, save_cmd, After::Reposition},     // F2, "F2-Save"
    {0, 61, 21, 27, open_cmd, After::Reposition},     // F3, "F3-Open"
    {0, 62, 29, 39, dualview_cmd, After::Stay},       // F4, "F4-DualView"
    {0, 63, 41, 47, sort_cmd, After::Stay},           // F5, "F5-Sort"
    {0, 64, 49, 55, code_cmd, After::Reposition},     // F6, "F6-Code"
    {0, 65, 57, 65, search_cmd, After::Reposition},   // F7, "F7-Search"
    {27, 0, 67, 74, quit_cmd, After::Reposition},     // Esc, "ESC-Quit"
};

}  // namespace

std::span<const Command> all_commands() { return kCommands; }

const Command* command_for_key(int key, int scan) {
  for (const Command& c : kCommands)
    if (c.key == key && (key != 0 || c.scan == scan)) return &c;
  return nullptr;
}

const Command* command_at_column(int col) {
  for (const Command& c : kCommands)
    if (col >= c.first && col <= c.last) return &c;
  return nullptr;
}

void key_command(const Command& command, int x, int y) {
  command.run(x, y);
  if (command.after == After::Reposition) gotoxy(x, y);
}
