// Where the bank screen puts things.  Inside the list window positions are
// 1-based and window-relative; they equal the mouse's 0-based screen cells
// there, so the mouse commands use the same names.  The frame, the
// function-key bar and the scroll bar are in 1-based screen cells.
#pragma once

#include <cstddef>
#include <string_view>

namespace bank {

// The list rows: the first and the last channel row, and the column
// headers above them.
constexpr int kHeaderRow = 2;
constexpr int kFirstRow = 3;
constexpr int kLastRow = 22;
constexpr int kHalfChannels = kLastRow - kFirstRow + 1;  // 20 a column

// The two halves are told apart by the column alone: the right half starts
// at its channel number's column.
constexpr int kRightHalf = 40;
constexpr bool left_half(int column) { return column < kRightHalf; }

// Each half's channel number ("%4d."), the first cell of its description
// field, and its frequency (also the Tab input field's first cell).
constexpr int kLeftNumber = 1, kRightNumber = kRightHalf;
constexpr int kLeftDescription = 6, kRightDescription = 45;
constexpr int kDescriptionCells = 24;
constexpr int kLeftFrequency = 32, kRightFrequency = 70;
constexpr int kFrequencyCells = 9;

// The description column of the half a column lies in, and of the other
// half.
constexpr int description_column(int column) { return left_half(column) ? kLeftDescription : kRightDescription; }
constexpr int other_description_column(int column) { return left_half(column) ? kRightDescription : kLeftDescription; }

// The last cell of the description field a column lies in.
constexpr int description_end(int column) {
  return (left_half(column) ? kLeftDescription : kRightDescription) + kDescriptionCells - 1;
}
constexpr bool on_description(int column) {
  return (column >= kLeftDescription && column <= description_end(kLeftDescription)) ||
         (column >= kRightDescription && column <= description_end(kRightDescription));
}

// Screen cells of the whole screen, its title and the bank label.
constexpr int kScreenColumns = 80, kScreenRows = 25;
constexpr int kTitleColumn = 5;
constexpr int kBankLabelColumn = 50;

// The function-key bar on the bottom row.
constexpr int kKeyBarRow = kScreenRows;
constexpr int kKeyBarColumn = 5;
constexpr std::string_view kKeyBar = "F1-Print F2-Save F3-Open F4-DualView F5-Sort F6-Code F7-Search ESC-Quit";

// The scroll bar in the rightmost column: the up arrow, the track, the down
// arrow; the thumb stands two rows lower for each bank.
constexpr int kScrollColumn = kScreenColumns;
constexpr int kScrollTop = 3, kScrollBottom = 23;
constexpr int thumb_row(int bank) { return kScrollTop + 1 + 2 * bank; }

// The mouse's 0-based cell of a 1-based screen column or row.
constexpr int mouse_cell(int screen) { return screen - 1; }

// A label's first and last mouse column on the bar, found in the bar's
// text; evaluated for a constant, a label the bar does not hold stops the
// build.
struct LabelColumns {
  int first, last;
};
constexpr LabelColumns label_columns(std::string_view label) {
  std::size_t at = kKeyBar.find(label);
  std::size_t end = at + label.size();
  if (at == std::string_view::npos || (at > 0 && kKeyBar[at - 1] != ' ') ||
      (end < kKeyBar.size() && kKeyBar[end] != ' '))
    throw "the function-key bar has no such label";
  int first = mouse_cell(kKeyBarColumn) + static_cast<int>(at);
  return {first, first + static_cast<int>(label.size()) - 1};
}

}  // namespace bank
