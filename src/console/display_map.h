// Where the screen stands on the device: which device row shows which
// screen row, and which screen cell a mouse report on the device names.
//
// The screen is drawn from the device's top-left corner.  A device with one
// row fewer than the screen (80 x 24 for the 25-row screen, 80 x 49 for the
// 50-row one) shows it with its next-to-last row left out; one with two rows
// fewer (80 x 23, as tmux leaves of an 80 x 24 window with its status line;
// 80 x 48) leaves out the second row as well.  On every screen the program
// draws, those two rows hold only the frame's sides and blank or shaded
// cells.  The text memory keeps every row; only the display leaves them out.
#pragma once

#include "console/frame.h"

namespace pc {

class DisplayMap {
 public:
  DisplayMap() = default;
  // The screen of `rows` rows on a device of device_rows x device_cols.
  static DisplayMap make(int rows, int device_rows, int device_cols);
  // The fewest device rows that show a screen of `rows` rows.
  static int least_rows(int rows) { return rows - 2; }
  // A device the size of the screen.
  static DisplayMap exact(int rows) { return make(rows, rows, kColumns); }

  // Whether the screen can be shown at all.
  bool fits() const { return fits_; }
  // Whether rows are left out, and how many (0, 1 or 2).
  bool drops_row() const { return drops_ > 0; }
  int dropped_rows() const { return drops_; }
  int rows() const { return rows_; }

  // The device row (0-based) showing a screen row, -1 for a row left out.
  int device_row(int row) const;
  // The screen cell of a device cell (0-based); false outside the screen,
  // where a mouse report does nothing.
  bool to_screen(int col, int row, int& screen_col, int& screen_row) const;

  bool operator==(const DisplayMap&) const = default;

 private:
  int rows_ = 25;
  bool fits_ = true;
  int drops_ = 0;
};

// Passes an update on through a map: each row to the device row showing
// it, the rows left out not at all.
class MappedWriter final : public CellWriter {
 public:
  explicit MappedWriter(CellWriter& out) : out_(out) {}
  void set_map(const DisplayMap& map) { map_ = map; }
  const DisplayMap& map() const { return map_; }

  void clear() override { out_.clear(); }
  void cell(int row, int col, unsigned char ch, unsigned char attr) override {
    int r = map_.device_row(row);
    if (r >= 0) out_.cell(r, col, ch, attr);
  }
  void cursor(int row, int col, int shape) override {
    int r = map_.device_row(row);
    // On a row left out: the row below it.
    out_.cursor(r >= 0 ? r : map_.device_row(row + 1), col, shape);
  }
  void flush() override { out_.flush(); }

 private:
  CellWriter& out_;
  DisplayMap map_;
};

}  // namespace pc
