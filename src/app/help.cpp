/*
 * Shows a table of keys and their effects in a box over the channel list and waits for a key or a
 * left click. The same table feeds help_lines(), and compile-time checks keep it within the box's
 * two columns. help() saves the screen cells under the box, draws it, waits, then puts the cells
 * back, with the mouse pointer hidden around each screen change.
 */
#include "app/help.h"

#include <iterator>
#include <string>

#include "console/console.h"
#include "console/keys_note.h"
#include "dialogs/box.h"
#include "dialogs/dialogs.h"
#include "mouse/mouse.h"

using namespace pc;

namespace {

// The box covers the list's rows (3 to 23), which every terminal size shows,
// and every column inside the frame.
constexpr int kLeft = 2, kTop = 3, kRight = 79, kBottom = 23;
// The borders take two of the box's 21 rows: 23 - 3 - 1 = 19.
constexpr int kRows = kBottom - kTop - 1;  // lines a column
constexpr int kColumnWidth = 36;           // keys and text: two columns, two blanks between
constexpr int kKeysWidth = 18;             // the keys, then the text
constexpr int kAttr = 30;                  // as every box: yellow on blue

constexpr HelpLine kLines[] = {
    {"Up, Down", "Bar up / down"},
    {"Enter", "Bar down"},
    {"Left, Right", "Bar left / right"},
    {"Home, End", "First/last channel"},
    {"PgUp, PgDn", "Bank before/after"},
    {"Typing", "Writes description"},
    {"Backspace", "Blanks a cell"},
    {"Tab", "Enter frequency"},
    {"F8", "Name from above"},
    {"Ins", "Insert a channel"},
    {"Del", "Empty the channel"},
    {"Ctrl+Del", "Remove, close gap"},
    {"Shift+Up, Down", "Mark a block"},
    {"Alt+M", "Mark with Up/Down"},
    {"Alt+Up, Alt+Down", "Move channel/block"},
    {"Ctrl+C, Ctrl+Ins", "Copy channel/block"},
    {"Ctrl+X, Shift+Del", "Cut channel/block"},
    {"Ctrl+V, Shift+Ins", "Paste at the bar"},
    {"Shift+Tab", "Tone, mode, lock"},
    {"Ctrl+Z", "Undo"},
    {"Alt+Backspace", "Undo"},
    {"Ctrl+Y", "Redo"},
    {"F1", "Print the report"},
    {"F2", "Save default.frq"},
    {"F3", "Load default.frq"},
    {"F4", "Two banks (colour)"},
    {"F5", "Sort the bank"},
    {"F6", "Look up a ten-code"},
    {"F7", "Find freq. or name"},
    {"F9", "Shell, until exit"},
    {"F10, Alt+H", "This help"},
    {"Esc", "Quit (asks first)"},
    {"Click a channel", "Bar to it"},
    {"Click a bar label", "Runs its key"},
    {"Click scroll bar", "Bank before/after"},
};
static_assert(std::size(kLines) <= 2 * kRows, "the lines fit the box's two columns");

constexpr bool fits(const HelpLine& l) {
  // Strictly less, so at least one blank parts keys from text: 17 characters of keys is the most,
  // and 18 of text.
  return std::char_traits<char>::length(l.keys) < kKeysWidth &&
         kKeysWidth + std::char_traits<char>::length(l.what) <= kColumnWidth;
}
constexpr bool all_fit() {
  for (const HelpLine& l : kLines)
    if (!fits(l)) return false;
  return true;
}
static_assert(all_fit(), "every line fits its column");

constexpr char kTitle[] = " TUNELOG keys ";
constexpr char kFooter[] = " Any key or click closes this ";
constexpr int kWidth = kRight - kLeft + 1;

void draw() {
  window(kLeft, kTop, kRight, kBottom);
  textattr(kAttr);
  clrscr();
  cs_border(kLeft, kTop, kRight, kBottom);
  // Centred, counting from the window's column 1: the 14-character title starts at (78 - 14) / 2 +
  // 1 = 33.
  gotoxy((kWidth - static_cast<int>(sizeof kTitle - 1)) / 2 + 1, 1);
  cputs(kTitle);
  gotoxy((kWidth - static_cast<int>(sizeof kFooter - 1)) / 2 + 1, kBottom - kTop + 1);
  cputs(kFooter);
  int i = 0;
  for (const HelpLine& l : kLines) {
    int column = i < kRows ? 3 : 3 + kColumnWidth + 2;
    int row = 2 + i % kRows;
    gotoxy(column, row);
    textcolor(15);  // the keys in white, as the boxes' "[OK]"
    cputs(l.keys);
    gotoxy(column + kKeysWidth, row);
    // 14 is the foreground part of kAttr (30 = 16 + 14), so the text returns to the box's yellow.
    textcolor(14);
    cputs(l.what);
    ++i;
  }
}

}  // namespace

std::span<const HelpLine> help_lines() { return kLines; }

void help() {
  // Two bytes a cell, character and attribute: 78 * 21 * 2 = 3276.
  unsigned char beneath[kWidth * (kBottom - kTop + 1) * 2];
  // Hidden before gettext, or the pointer could be saved with the cells and put back as a stale
  // mark.
  Mhide();
  _setcursortype(NOCURSOR);
  gettext(kLeft, kTop, kRight, kBottom, beneath);
  draw();
  Mshow();
  KeysNoteScope note(KeysNote::Box);
  for (;;) {
    Mpos();
    if (kbhit()) {
      if (getch() == 0) getch();  // an extended key is taken whole
      break;
    }
    if (M_buttonstatus & 1) break;
  }
  // A click that closed the box must not act on the list beneath it.
  while (M_buttonstatus & 1) Mpos();
  Mhide();
  puttext(kLeft, kTop, kRight, kBottom, beneath);
  // draw() left the window on the box, and the caller's gotoxy counts from the current window.
  list_window();
  _setcursortype(NORMALCURSOR);
  Mshow();
}
