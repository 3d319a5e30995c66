#include "app/editkeys.h"

#include <cmath>
#include <cstring>

#include "app/fieldsbox.h"
#include "app/history.h"
#include "bank/bank.h"
#include "bank/geometry.h"
#include "model/decimal.h"
#include "console/console.h"

using namespace pc;
using namespace bank;

namespace {

constexpr int kTyped = 30;  // yellow on blue: typed characters and the input field
constexpr int kList = 3;    // cyan on black

}  // namespace

void type_char(int key, int& x, int& y) {
  x = wherex();
  // A line feed in a description would split its record in the channel file.
  if (key == '\n' || !on_description(x)) return;
  typing(entry());
  textattr(kTyped);
  putch(key);
  ++x;
  // The description is cut behind the new character, on the screen as in
  // the table.  The left half's blanking reaches one cell past the field.
  int last = left_half(x) ? description_end(x) + 1 : description_end(x);
  for (int col = x; col <= last; ++col) putch(' ');
  gotoxy(x, y);
  int index = x - 1 - description_column(x);
  char* name = channels[entry()].name;
  name[index] = static_cast<char>(key);
  name[index + 1] = '\0';
}

void backspace_key(int& x, int& y) {
  int column = wherex();
  if (column != description_column(column)) x = column - 1;
  // The screen only: the table keeps the description until a character is
  // typed on the blanked cell.
  gotoxy(x, y);
  putch(' ');
  gotoxy(x, y);
}

void tab_key(int& x, int& y) {
  int n = entry();
  begin_change(n, n);
  x = left_half(wherex()) ? kLeftFrequency : kRightFrequency;
  gotoxy(x, y);
  // The field's cells as they were, for an entry given up with Esc.
  unsigned char beneath[kFrequencyCells * 2];
  int field_x = wherex() + 1, field_y = wherey() + 1;  // screen cells: the list window starts at (2, 2)
  gettext(field_x, field_y, field_x + kFrequencyCells - 1, field_y, beneath);
  textattr(kTyped);
  cprintf("%*s", kFrequencyCells, "");
  gotoxy(x, y);
  char temp[15] = {};
  temp[0] = 9;
  if (!cgets(temp)) {
    // Nothing changes: the field as it was, and the bar where it was.
    puttext(field_x, field_y, field_x + kFrequencyCells - 1, field_y, beneath);
    end_change();
    textattr(kList);
    x = description_column(x);
    gotoxy(x, y);
    return;
  }
  double value = decimal::to_double(temp + 2);
  if (value > 1) {
    // A number too large for the field's float (or "1e39") is refused like
    // one of 1 or less.
    float f = static_cast<float>(value);
    if (std::isfinite(f)) channels[n].freq = f;
  }
  end_change();
  gotoxy(x, y);
  std_printf("%*s", kFrequencyCells, "");  // keeps the field's colours
  gotoxy(x, y);
  textattr(kList);
  keyword(n);
  {
    decimal::CLocaleScope c_numbers;
    cprintf("%04.4f", static_cast<double>(channels[n].freq));
  }
  bool left = left_half(x);
  ++y;
  if (y > kLastRow) {
    y = kFirstRow;
    left = !left;
  }
  x = left ? kLeftDescription : kRightDescription;
  gotoxy(x, y);
  highlight(entry());
}

void copy_key(int& x, int& y) {
  int n = entry();
  begin_change(n, n);
  // Channel 1 takes slot 0's description, which is always empty.
  std::memcpy(channels[n].name, channels[n - 1].name, sizeof channels[n].name);
  channels[n].name[sizeof channels[n].name - 1] = '\0';
  end_change();
  refresh();
  gotoxy(x, y);
}

void fields_key(int& x, int& y) {
  int n = entry();
  model::Fields fields = channels[n].fields;
  // Esc leaves the channel as it was, and so does OK with nothing changed:
  // neither is a step to undo.
  if (fields_box(n, fields)) {
    begin_change(n, n);
    channels[n].fields = fields;
    end_change();
    redraw_sign(n, description_column(x), y);
  }
  gotoxy(x, y);
}
