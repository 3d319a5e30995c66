// The main loop and its key map.
//
// A key is looked up in one of two tables: the character table for an
// ordinary character, the extended-key table for the scan code that follows
// a 0.  Both cover every value a key read can give (0 to 255), so whatever a
// terminal sends lands on an entry.
#include <array>

#include "app/app.h"
#include "app/channelkeys.h"
#include "app/commands.h"
#include "app/editkeys.h"
#include "app/help.h"
#include "app/history.h"
#include "app/mouseroutine.h"
#include "bank/bank.h"
#include "bank/geometry.h"
#include "console/console.h"
#include "console/host.h"
#include "console/keys.h"
#include "mouse/mouse.h"
#include "bank/dualview.h"
#include "platform/shell.h"

using namespace pc;

namespace {

using bank::description_column;
using bank::kFirstRow;
using bank::kLastRow;
using bank::kLeftDescription;
using bank::kRightDescription;
using bank::left_half;
using bank::other_description_column;

// After a command: the cursor back on the loop's cell.
void reposition(int x, int y) { gotoxy(x, y); }

// After a cursor key: the cursor there and the bar onto its channel.
void move(int x, int y) {
  gotoxy(x, y);
  highlight(entry());
}

void bell() { std_putchar(7); }

// --- extended keys ---

using ExtendedAction = void (*)(int scan, int& x, int& y);

void ext_bell(int, int&, int&) { bell(); }

// Alt+Backspace, Ctrl+Z and Ctrl+Y.  With nothing to undo or redo the bell
// rings and nothing moves.
void ext_undo(int, int& x, int& y) {
  if (!undo(x, y)) bell();
}
void ext_redo(int, int& x, int& y) {
  if (!redo(x, y)) bell();
}

// The keys of the commands the function-key bar runs too.
void ext_command(int scan, int& x, int& y) { key_command(*command_for_key(0, scan), x, y); }

void ext_f8(int, int& x, int& y) { copy_key(x, y); }

void ext_fields(int, int& x, int& y) { fields_key(x, y); }

void ext_f9(int, int& x, int& y) {
  window(1, 1, 80, 25);
  clrscr();
  std_printf("Type \"exit\" to return to TUNELOG\n\n");
  shell_excursion("command");
  frame();
  refresh();
  reposition(x, y);
}

// F10, and Alt+H for the terminals that keep F10 for their own menu.
void ext_help(int, int& x, int& y) {
  help();
  reposition(x, y);
}

void ext_home(int, int& x, int& y) {
  x = kLeftDescription;
  y = kFirstRow;
  move(x, y);
}

void ext_end(int, int& x, int& y) {
  x = kRightDescription;
  y = kLastRow;
  move(x, y);
}

void ext_down(int, int& x, int& y) {
  if (marking()) {
    mark_key(1, x, y);
    return;
  }
  ++y;
  if (y > kLastRow) {
    y = kFirstRow;
    x = other_description_column(x);
  }
  x = description_column(x);
  move(x, y);
}

void ext_up(int, int& x, int& y) {
  if (marking()) {
    mark_key(-1, x, y);
    return;
  }
  --y;
  if (y < kFirstRow) {
    y = kLastRow;
    x = other_description_column(x);
  }
  x = description_column(x);
  move(x, y);
}

// In the left half Left leaves x alone, even a typing column.
void ext_left(int, int& x, int& y) {
  if (!left_half(x)) x = kLeftDescription;
  move(x, y);
}

void ext_right(int, int& x, int& y) {
  if (left_half(x)) x = kRightDescription;
  move(x, y);
}

// refresh puts the bar and the cursor back on the same cell of the new bank;
// x and y stay as they are.
void ext_pgup(int, int&, int&) {
  banknumber = banknumber == 0 ? model::kBanks - 1 : banknumber - 1;
  refresh();
}

void ext_pgdn(int, int&, int&) {
  banknumber = banknumber == model::kBanks - 1 ? 0 : banknumber + 1;
  refresh();
}

// The keys that work on whole channels.
void ext_empty(int, int& x, int& y) { empty_key(x, y); }
void ext_insert(int, int& x, int& y) { insert_key(x, y); }
void ext_remove(int, int& x, int& y) { remove_key(x, y); }
void ext_mark_up(int, int& x, int& y) { mark_key(-1, x, y); }
void ext_mark_down(int, int& x, int& y) { mark_key(1, x, y); }
void ext_marking(int, int& x, int& y) { marking_key(x, y); }
void ext_move_up(int, int& x, int& y) { move_key(-1, x, y); }
void ext_move_down(int, int& x, int& y) { move_key(1, x, y); }
void ext_copy(int, int& x, int& y) { copy_block_key(x, y); }
void ext_cut(int, int& x, int& y) { cut_block_key(x, y); }
void ext_paste(int, int& x, int& y) { paste_block_key(x, y); }

struct ExtendedKey {
  int scan;
  ExtendedAction action;
};

// F1 to F7 are in the command table.
constexpr ExtendedKey kExtendedKeys[] = {
    {kScanF8, ext_f8},
    {kScanF9, ext_f9},
    {kScanF10, ext_help},
    {kScanAltH, ext_help},
    {kScanHome, ext_home},
    {kScanUp, ext_up},
    {kScanPgUp, ext_pgup},
    {kScanLeft, ext_left},
    {kScanRight, ext_right},
    {kScanEnd, ext_end},
    {kScanDown, ext_down},
    {kScanPgDn, ext_pgdn},
    {kScanIns, ext_insert},
    {kScanDel, ext_empty},
    {kScanCtrlDel, ext_remove},
    {kScanAltBackspace, ext_undo},
    {kScanShiftUp, ext_mark_up},
    {kScanShiftDown, ext_mark_down},
    {kScanAltM, ext_marking},
    {kScanAltUp, ext_move_up},
    {kScanAltDown, ext_move_down},
    {kScanCtrlIns, ext_copy},
    {kScanShiftDel, ext_cut},
    {kScanShiftIns, ext_paste},
    {kScanBackTab, ext_fields},
};

// Every scan code not named above or in the command table rings the bell.
std::array<ExtendedAction, 256> make_extended_table() {
  std::array<ExtendedAction, 256> table{};
  for (auto& a : table) a = ext_bell;
  for (const auto& k : kExtendedKeys) table[static_cast<std::size_t>(k.scan)] = k.action;
  for (const Command& c : all_commands())
    if (c.key == 0) table[static_cast<std::size_t>(c.scan)] = ext_command;
  return table;
}
const std::array<ExtendedAction, 256> kExtendedTable = make_extended_table();

// --- characters ---

using CharacterAction = void (*)(int key, int& x, int& y);

constexpr int kCtrlY = 25, kCtrlZ = 26;  // not typed: they undo and redo
constexpr int kCtrlC = 3, kCtrlV = 22, kCtrlX = 24;  // nor these: copy, paste, cut

void chr_type(int key, int& x, int& y) { type_char(key, x, y); }
void chr_backspace(int, int& x, int& y) { backspace_key(x, y); }
void chr_tab(int, int& x, int& y) { tab_key(x, y); }
void chr_enter(int, int& x, int& y) { ext_down(kScanDown, x, y); }
void chr_undo(int, int& x, int& y) { ext_undo(0, x, y); }
void chr_redo(int, int& x, int& y) { ext_redo(0, x, y); }
void chr_copy(int, int& x, int& y) { copy_block_key(x, y); }
void chr_cut(int, int& x, int& y) { cut_block_key(x, y); }
void chr_paste(int, int& x, int& y) { paste_block_key(x, y); }
// Esc: the command the bar's "ESC-Quit" runs too.
void chr_command(int key, int& x, int& y) { key_command(*command_for_key(key, 0), x, y); }

// Any other character is a description character.
std::array<CharacterAction, 256> make_character_table() {
  std::array<CharacterAction, 256> table{};
  for (auto& a : table) a = chr_type;
  table[8] = chr_backspace;
  table[9] = chr_tab;
  table[13] = chr_enter;
  table[kCtrlZ] = chr_undo;
  table[kCtrlY] = chr_redo;
  table[kCtrlC] = chr_copy;
  table[kCtrlX] = chr_cut;
  table[kCtrlV] = chr_paste;
  for (const Command& c : all_commands())
    if (c.key != 0) table[static_cast<std::size_t>(c.key)] = chr_command;
  return table;
}
const std::array<CharacterAction, 256> kCharacterTable = make_character_table();

// Typing and the Backspaces between keep a typing run open; every other key
// ends it.
bool continues_run(CharacterAction action) { return action == chr_type || action == chr_backspace; }

// The keys that work on the marked block, or that mark it; every other key
// and a press of the mouse unmark it first.  Up, Down and Enter mark while
// marking is on.  (A key's action, from either table.)
bool keeps_mark(CharacterAction action) {
  return action == ext_mark_up || action == ext_mark_down || action == ext_marking || action == ext_move_up ||
         action == ext_move_down || action == ext_copy || action == ext_cut || action == chr_copy ||
         action == chr_cut || (marking() && (action == ext_up || action == ext_down || action == chr_enter));
}

}  // namespace

int shell_excursion(const char* command_line) {
  // The cleared screen and its notice reach the terminal before it is
  // handed over, so that the shell's prompt appears below the notice.
  host().present();
  host().suspend();
  int status = platform::run_command(command_line);
  host().resume();
  return status;
}

void dual_view_path(int x, int y) {
  textmode(C4350);
  Mhide();
  _setcursortype(NOCURSOR);
  bscreen();
  brefresh();  // returns when the user leaves the dual view
  textmode(C80);
  frame();
  _setcursortype(NORMALCURSOR);
  refresh();
  reposition(x, y);
  highlight(entry());
  highlight(kRedrawBar);
  Mshow();
}

void Main_Program_Loop() {
  int x = kLeftDescription;
  int y = kFirstRow;
  gotoxy(x, y);
  Mshow();
  // kbhit and Mpos wait briefly when nothing is pending, so an idle loop
  // does not spin.
  for (;;) {
    Mpos();
    // A press moves the bar or runs a command: the typing run ends, and the
    // block is unmarked.
    if (M_buttonstatus & 1) {
      end_run();
      clear_mark();
    }
    mouseroutine(&x, &y);
    if (!kbhit()) continue;
    int key = getch() & 0xFF;
    if (key == 0) {
      int key2 = getch() & 0xFF;
      end_run();
      ExtendedAction action = kExtendedTable[static_cast<std::size_t>(key2)];
      if (!keeps_mark(action)) clear_mark();
      action(key2, x, y);
    } else {
      CharacterAction action = kCharacterTable[static_cast<std::size_t>(key)];
      if (!continues_run(action)) end_run();
      if (!keeps_mark(action)) clear_mark();
      action(key, x, y);
    }
  }
}
