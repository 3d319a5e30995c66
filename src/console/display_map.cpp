#include "console/display_map.h"

namespace pc {

DisplayMap DisplayMap::make(int rows, int device_rows, int device_cols) {
  DisplayMap m;
  m.rows_ = rows;
  m.fits_ = device_cols >= kColumns && device_rows >= rows - 1;
  m.drops_ = m.fits_ && device_rows == rows - 1;
  return m;
}

int DisplayMap::device_row(int row) const {
  if (!drops_ || row < rows_ - 2) return row;
  return row == rows_ - 2 ? -1 : row - 1;
}

bool DisplayMap::to_screen(int col, int row, int& screen_col, int& screen_row) const {
  if (!fits_ || col < 0 || col >= kColumns || row < 0) return false;
  int shown = drops_ ? rows_ - 1 : rows_;
  if (row >= shown) return false;
  screen_col = col;
  screen_row = drops_ && row == shown - 1 ? rows_ - 1 : row;
  return true;
}

}  // namespace pc
