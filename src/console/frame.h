// What the display is to show, and the comparison that turns a new frame
// into the cells that changed since the last one shown.
//
// The console builds a Frame before every wait for input; a host hands it to
// its FrameDiff, which calls a CellWriter with only what changed.  The mouse
// pointer is drawn here, the way a text-mode mouse driver draws it: the
// attribute of the cell under it inverted (XOR 0x77), on the display only,
// never in the text memory.  Pure: no device, so it is tested headless.
#pragma once

#include <cstddef>

#include "console/console.h"

namespace pc {

struct Frame {
  const unsigned char* text = text_memory;  // two bytes a cell, 80 cells a row
  int rows = 25;                            // rows in use: 25 or 50
  int cursor_col = 0;                       // 0-based cell of the cursor
  int cursor_row = 0;
  int cursor_shape = NORMALCURSOR;
  bool pointer = false;                     // the mouse pointer is drawn
  int pointer_col = 0;                      // its 0-based cell
  int pointer_row = 0;
};

// The device side of an update: a few calls a terminal kind implements.
class CellWriter {
 public:
  virtual ~CellWriter() = default;
  // A full repaint begins: clear the whole display; every cell of the rows
  // in use follows.
  virtual void clear() = 0;
  // One cell (0-based), its character and the attribute to show.
  virtual void cell(int row, int col, unsigned char ch, unsigned char attr) = 0;
  // Where the cursor stands and its shape (NOCURSOR, NORMALCURSOR,
  // SOLIDCURSOR) once the update is done.
  virtual void cursor(int row, int col, int shape) = 0;
  // The update is complete: send it.
  virtual void flush() = 0;
};

class FrameDiff {
 public:
  FrameDiff();

  // The next update repaints everything (the display was cleared, resized
  // or drawn over by someone else).
  void invalidate() { full_ = true; }

  // Hands the difference between the last frame shown and `next` to `out`:
  // clear() first when a full repaint is due (also when the number of rows
  // changed), then every cell whose look changed, then the cursor and a
  // flush.  Returns false, having called nothing, when nothing changed.
  bool update(const Frame& next, CellWriter& out);

 private:
  static constexpr std::size_t kRowBytes = kColumns * 2;
  static constexpr int kGroup = 4;  // cells compared at once (8 bytes)
  static_assert(kColumns % kGroup == 0);
  enum : unsigned char { kScanNone, kScanChanged, kScanEvery };

  bool full_ = true;
  // The look of each cell as last handed on: character | attribute << 8,
  // -1 unknown.
  int sent_[kColumns * kMaxRows];
  // The text memory at the last update, for the rows it looked at.
  unsigned char shown_[kTextMemorySize] = {};
  unsigned char scan_[kMaxRows] = {};
  int rows_ = 0;
  bool pointer_ = false;
  int pointer_col_ = -1, pointer_row_ = -1;
  int cursor_col_ = -1, cursor_row_ = -1, cursor_shape_ = -1;
};

}  // namespace pc
