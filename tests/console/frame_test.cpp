// The frame comparison: what reaches the display for each kind of change,
// checked call by call, with the pointer drawn as the user sees it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/frame.h"

namespace {

// Records every call as a line of text.
class Recorder final : public pc::CellWriter {
 public:
  void clear() override { calls.push_back("clear"); }
  void cell(int row, int col, unsigned char ch, unsigned char attr) override {
    // Counted even when logging is off, so a full repaint can be checked by its number of cells
    // without listing thousands of lines.
    ++cells;
    if (log_cells) calls.push_back("cell " + std::to_string(row) + "," + std::to_string(col) + " '" +
                                   std::string(1, static_cast<char>(ch)) + "' " + std::to_string(attr));
  }
  void cursor(int row, int col, int shape) override {
    calls.push_back("cursor " + std::to_string(row) + "," + std::to_string(col) + " " + std::to_string(shape));
  }
  void flush() override { calls.push_back("flush"); }
  std::vector<std::string> calls;
  int cells = 0;
  bool log_cells = true;
};

// A text memory of its own, so the cases need no console.
struct Screen {
  unsigned char text[pc::kTextMemorySize];
  pc::Frame frame;
  // Remembers what earlier updates handed on, so it must live as long as the screen whose changes
  // it compares.
  pc::FrameDiff diff;
  Screen() {
    for (std::size_t i = 0; i < sizeof text; i += 2) {
      text[i] = ' ';
      text[i + 1] = 0x07;
    }
    // Points into this same object; a copied Screen would still show the original's text.
    frame.text = text;
  }
  void put(int row, int col, char ch, unsigned char attr) {
    // Row 24, column 79 gives 3840 + 158 = 3998 for the character, with its attribute at 3999.
    text[160 * row + 2 * col] = static_cast<unsigned char>(ch);
    text[160 * row + 2 * col + 1] = attr;
  }
  // One update, with what it handed on.
  Recorder update(bool log_cells = true) {
    // A fresh recorder for each update keeps the calls and the count to that update alone.
    Recorder r;
    r.log_cells = log_cells;
    diff.update(frame, r);
    return r;
  }
};

struct Case {
  const char* name;
  // Either function may be null, which skips that step.
  std::function<void(Screen&)> before;  // after the first full update
  std::function<void(Screen&)> change;  // what the update under test shows
  std::vector<std::string> calls;       // what it hands on (cells counted apart for a repaint)
  int cells;                            // cells handed on
};

TEST(FrameDiff, EachChangeHandsOnOnlyWhatTheUserSeesChange) {
  // Attributes appear in decimal in the expected calls. The pointer's cell has its attribute XORed
  // with 0x77: 0x1F becomes 0x68, logged as 104, and 0x07 becomes 0x70, logged as 112. Whenever
  // anything is handed on, the cursor and a flush follow the cells, even if the cursor has not
  // moved.
  const Case cases[] = {
      {"nothing changed", nullptr, nullptr, {}, 0},
      {"one cell through the console's memory", nullptr, [](Screen& s) { s.put(3, 10, 'A', 0x1E); },
       {"cell 3,10 'A' 30", "cursor 0,0 2", "flush"}, 1},
      {"a direct write into the text memory, same character, new colour", nullptr,
       [](Screen& s) { s.text[160 * 24 + 2 * 79 + 1] = 0x70; }, {"cell 24,79 ' ' 112", "cursor 0,0 2", "flush"}, 1},
      {"a cell written back as it was", [](Screen& s) { s.put(5, 5, 'x', 0x07); },
       [](Screen& s) {
         // The comparison runs only at an update, so the 'y' in between is never noticed.
         s.put(5, 5, 'y', 0x07);
         s.put(5, 5, 'x', 0x07);
       },
       {}, 0},
      {"the cursor alone", nullptr,
       [](Screen& s) {
         s.frame.cursor_row = 4;
         s.frame.cursor_col = 9;
         s.frame.cursor_shape = pc::NOCURSOR;
       },
       {"cursor 4,9 0", "flush"}, 0},
      {"the pointer appears: its cell inverted", [](Screen& s) { s.put(7, 20, 'Q', 0x1F); },
       [](Screen& s) {
         s.frame.pointer = true;
         s.frame.pointer_row = 7;
         s.frame.pointer_col = 20;
       },
       {"cell 7,20 'Q' 104", "cursor 0,0 2", "flush"}, 1},
      {"the pointer leaves a row: the old cell as it is, the new one inverted",
       [](Screen& s) {
         // This setup is shown by an update of its own, so the move then has to restore the old
         // cell, 0x1F or 31, as well as invert the new one.
         s.put(7, 20, 'Q', 0x1F);
         s.frame.pointer = true;
         s.frame.pointer_row = 7;
         s.frame.pointer_col = 20;
       },
       [](Screen& s) { s.frame.pointer_row = 8; },
       {"cell 7,20 'Q' 31", "cell 8,20 ' ' 112", "cursor 0,0 2", "flush"}, 2},
      {"the pointer is hidden", [](Screen& s) {
         s.frame.pointer = true;
         s.frame.pointer_row = 0;
         s.frame.pointer_col = 0;
       },
       [](Screen& s) { s.frame.pointer = false; }, {"cell 0,0 ' ' 7", "cursor 0,0 2", "flush"}, 1},
      {"the cell under the pointer changes", [](Screen& s) {
         // The pointer stays put, yet the cell must go out again with the new character and still
         // inverted: 0x07 becomes 112.
         s.frame.pointer = true;
         s.frame.pointer_row = 2;
         s.frame.pointer_col = 2;
       },
       [](Screen& s) { s.put(2, 2, 'Z', 0x07); }, {"cell 2,2 'Z' 112", "cursor 0,0 2", "flush"}, 1},
      {"25 to 50 rows: everything", nullptr, [](Screen& s) { s.frame.rows = 50; },
       {"clear", "cursor 0,0 2", "flush"}, 4000},
      {"50 back to 25 rows: everything", [](Screen& s) { s.frame.rows = 50; }, [](Screen& s) { s.frame.rows = 25; },
       {"clear", "cursor 0,0 2", "flush"}, 2000},
      {"a full repaint after a resize", nullptr, [](Screen& s) { s.diff.invalidate(); },
       {"clear", "cursor 0,0 2", "flush"}, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    Recorder first = s.update(false);
    ASSERT_EQ(first.calls.front(), "clear") << "the first update repaints";
    // 25 rows of 80 columns.
    ASSERT_EQ(first.cells, 2000);
    if (c.before) {
      c.before(s);
      // Takes the setup's changes out of the way, so the update under test reports only what the
      // change step did.
      s.update();
    }
    if (c.change) c.change(s);
    // Repaints hand on 2000 or 4000 cells, the other cases at most two, so this threshold
    // separates them. For a repaint the cells go unlogged and the call list holds just the clear,
    // the cursor and the flush.
    bool full = c.cells >= 2000;
    Recorder r = s.update(!full);
    EXPECT_EQ(r.calls, c.calls);
    EXPECT_EQ(r.cells, c.cells);
    // And after it, nothing more to show.
    EXPECT_TRUE(s.update().calls.empty());
  }
}

// A full repaint hands on every cell as it looks, pointer included.
TEST(FrameDiff, AFullRepaintShowsThePointerToo) {
  Screen s;
  s.put(24, 79, 'E', 0x30);
  s.frame.pointer = true;
  s.frame.pointer_row = 24;
  s.frame.pointer_col = 79;
  Recorder r;
  // The first update of a new FrameDiff repaints everything, so no invalidate call is needed here.
  s.diff.update(s.frame, r);
  ASSERT_FALSE(r.calls.empty());
  EXPECT_EQ(r.calls.front(), "clear");
  // The bottom right cell is the last one handed on, with only the cursor and the flush after it,
  // hence third from the end. Its attribute is 0x30 XOR 0x77 = 0x47, or 71.
  EXPECT_EQ(r.calls[r.calls.size() - 3], "cell 24,79 'E' 71");
}

}  // namespace
