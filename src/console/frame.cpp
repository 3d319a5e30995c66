#include "console/frame.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace pc {

FrameDiff::FrameDiff() { std::fill(std::begin(sent_), std::end(sent_), -1); }

bool FrameDiff::update(const Frame& f, CellWriter& out) {
  const int rows = std::clamp(f.rows, 1, kMaxRows);
  // Most updates, in the wait loops, find nothing new: a comparison of the
  // text memory with what was last shown is all they cost.  It goes row by
  // row, so that below only the rows that changed are looked at, and there
  // only the groups of cells that changed: the text memory is written both
  // through the console and directly by the program, and this catches
  // either.
  bool all = full_ || rows != rows_;
  bool any = all;
  for (int y = 0; y < rows; ++y) {
    std::size_t off = static_cast<std::size_t>(y) * kRowBytes;
    if (all) {
      scan_[y] = kScanEvery;
    } else if (std::memcmp(shown_ + off, f.text + off, kRowBytes) != 0) {
      scan_[y] = kScanChanged;
      any = true;
    } else {
      scan_[y] = kScanNone;
    }
  }
  bool pointer_moved =
      f.pointer != pointer_ || (f.pointer && (f.pointer_col != pointer_col_ || f.pointer_row != pointer_row_));
  if (!any && !pointer_moved && f.cursor_col == cursor_col_ && f.cursor_row == cursor_row_ &&
      f.cursor_shape == cursor_shape_)
    return false;
  // The pointer is not in the text memory: the rows it leaves and enters are
  // looked at cell by cell.
  if (pointer_ && pointer_row_ >= 0 && pointer_row_ < rows) scan_[pointer_row_] = kScanEvery;
  if (f.pointer && f.pointer_row >= 0 && f.pointer_row < rows) scan_[f.pointer_row] = kScanEvery;
  if (all) {
    out.clear();
    std::fill(std::begin(sent_), std::end(sent_), -1);
    full_ = false;
  }
  rows_ = rows;
  pointer_ = f.pointer;
  pointer_col_ = f.pointer_col;
  pointer_row_ = f.pointer_row;
  cursor_col_ = f.cursor_col;
  cursor_row_ = f.cursor_row;
  cursor_shape_ = f.cursor_shape;

  for (int y = 0; y < rows; ++y) {
    if (scan_[y] == kScanNone) continue;
    std::size_t row_off = static_cast<std::size_t>(y) * kRowBytes;
    for (int x = 0; x < kColumns; ++x) {
      std::size_t off = row_off + static_cast<std::size_t>(2 * x);
      // A group of cells the same as at the last update: what was handed on
      // for it still stands (the pointer's rows are scanned whole).
      if (x % kGroup == 0 && scan_[y] == kScanChanged && std::memcmp(shown_ + off, f.text + off, 2 * kGroup) == 0) {
        x += kGroup - 1;
        continue;
      }
      unsigned char ch = f.text[off];
      unsigned char at = f.text[off + 1];
      if (f.pointer && x == f.pointer_col && y == f.pointer_row) at ^= 0x77;
      int look = ch | (at << 8);
      int& sent = sent_[y * kColumns + x];
      if (sent == look) continue;
      sent = look;
      out.cell(y, x, ch, at);
    }
  }
  for (int y = 0; y < rows; ++y) {
    if (scan_[y] == kScanNone) continue;
    std::size_t off = static_cast<std::size_t>(y) * kRowBytes;
    std::memcpy(shown_ + off, f.text + off, kRowBytes);
  }
  out.cursor(f.cursor_row, f.cursor_col, f.cursor_shape);
  out.flush();
  return true;
}

}  // namespace pc
