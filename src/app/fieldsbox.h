// Shift+Tab's box: the fields of one channel (modulation, tone, delay,
// lockout, priority), worked with the keyboard and the mouse.
#pragma once

#include "model/fields.h"

// Where the box stands on the 80 x 25 screen, in 1-based screen cells: as
// wide as the other boxes and in the same columns, tall enough for its five
// rows, with a shadow one column to the right and one row below.
namespace fieldsbox {

constexpr int kLeft = 25, kRight = 53, kTop = 8, kBottom = 16;
constexpr int kTitleRow = 9;
constexpr int kFirstFieldRow = 10;  // modulation, tone, delay, lockout, priority
constexpr int kFieldRows = 5;
constexpr int kButtonRow = 15;
constexpr int kLabelColumn = 27;
constexpr int kPrevColumn = 39;   // the left arrow
constexpr int kValueColumn = 40;  // the value's first cell
constexpr int kValueCells = 9;
constexpr int kNextColumn = 49;   // the right arrow
constexpr int kOkFirst = 32, kOkLast = 35;          // "[OK]"
constexpr int kCancelFirst = 38, kCancelLast = 45;  // "[Cancel]"

constexpr int kAttr = 30;      // yellow on blue, as every box
constexpr int kButtonAttr = 31;  // white on blue, as the notice's "[OK]"
constexpr int kChosenAttr = 48;  // black on cyan: the list's colours reversed

}  // namespace fieldsbox

// Opens the box over the main screen for channel `number` with `fields`,
// and gives the screen back as it was.  Enter (or a click on "[OK]") ends
// it with the values shown: true, and `fields` holds them.  Esc (or a click
// on "[Cancel]") leaves `fields` unchanged: false.
bool fields_box(int number, model::Fields& fields);
