#include "app/commands.h"

#include "app/app.h"
#include "app/filecmds.h"
#include "app/history.h"
#include "bank/bank.h"
#include "bank/geometry.h"
#include "console/console.h"
#include "console/keys.h"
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

// A load is one step, however many channels it changed.
bool open_cmd(int, int) {
  begin_change(1, model::kChannels);
  opensequence(3);
  end_change();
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
  int first = model::first_of_bank0(banknumber);
  begin_change(first, first + model::kBankChannels - 1);
  sort();
  end_change();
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

// A command with its label's columns found in the bar's text.
constexpr Command on_bar(int key, int scan, std::string_view label, bool (*run)(int, int), After after) {
  bank::LabelColumns at = bank::label_columns(label);
  return {key, scan, at.first, at.last, run, after};
}

constexpr Command kCommands[] = {
    on_bar(0, kScanF1, "F1-Print", print_cmd, After::Reposition),
    on_bar(0, kScanF2, "F2-Save", save_cmd, After::Reposition),
    on_bar(0, kScanF3, "F3-Open", open_cmd, After::Reposition),
    on_bar(0, kScanF4, "F4-DualView", dualview_cmd, After::Stay),
    on_bar(0, kScanF5, "F5-Sort", sort_cmd, After::Stay),
    on_bar(0, kScanF6, "F6-Code", code_cmd, After::Reposition),
    on_bar(0, kScanF7, "F7-Search", search_cmd, After::Reposition),
    on_bar(27, 0, "ESC-Quit", quit_cmd, After::Reposition),  // Esc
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
