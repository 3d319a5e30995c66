/*
 * Converts between screen rows and device rows when the device is one or two rows short;
 * device_row and to_screen mirror each other, so they must change together.
 */
#include "console/display_map.h"

namespace pc {

DisplayMap DisplayMap::make(int rows, int device_rows, int device_cols) {
  DisplayMap m;
  m.rows_ = rows;
  m.fits_ = device_cols >= kColumns && device_rows >= least_rows(rows);
  // A device that is too small also gets 0, so fits() must be checked separately.
  m.drops_ = m.fits_ && device_rows < rows ? rows - device_rows : 0;
  return m;
}

// The next-to-last row goes first, then the second.
int DisplayMap::device_row(int row) const {
  if (drops_ == 0) return row;
  if (row == rows_ - 2 || (drops_ == 2 && row == 1)) return -1;
  int above = drops_ == 2 && row > 1 ? 1 : 0;
  if (row == rows_ - 1) ++above;
  return row - above;
}

bool DisplayMap::to_screen(int col, int row, int& screen_col, int& screen_row) const {
  if (!fits_ || col < 0 || col >= kColumns || row < 0) return false;
  int shown = rows_ - drops_;
  if (row >= shown) return false;
  // For 25 rows on 23, device row 22 gives screen row 24, and 21 gives 22.
  if (row == shown - 1 && drops_ > 0) screen_row = rows_ - 1;
  else if (drops_ == 2 && row >= 1) screen_row = row + 1;
  else screen_row = row;
  screen_col = col;
  return true;
}

}  // namespace pc
