// The writers: one per kind of terminal, each turning the changed cells of
// an update (pc::CellWriter) into output, full repaints included.
//  - DirectWriter, for UTF-8 colour terminals whose terminfo has what it
//    needs: builds each update from terminfo strings in one buffer and
//    writes it at once.
//  - NcursesWriter, for every other terminal (few colours, monochrome, no
//    UTF-8): hands the cells to ncurses, which knows how to reach them.
#pragma once

#include <memory>

#include "console/frame.h"
#include "terminal/caps.h"
#include "terminal/glyphs.h"

namespace platform::terminal {

class Writer : public pc::CellWriter {
 public:
  // The session is about to draw the whole screen through ncurses (the size
  // notice, the screen given back): leave the terminal as ncurses believes
  // it to be.
  virtual void release() = 0;
  // The cursor's visibility is no longer known (the terminal was given back
  // and taken again).
  virtual void forget_cursor() = 0;

  // The terminal's size and the rows of it that the screen takes.  A full
  // repaint paints the cells beyond the screen (to its right, below it) in
  // the console's black, so that a larger window shows the screen on black,
  // not on the terminal's own background.
  void set_device(int screen_rows, int rows, int cols) {
    screen_rows_ = screen_rows;
    rows_ = rows;
    cols_ = cols;
  }

 protected:
  bool has_outside() const { return rows_ > screen_rows_ || cols_ > pc::kColumns; }
  // The first column beyond the screen on device row y (0 below it).
  int outside_from(int y) const { return y < screen_rows_ ? pc::kColumns : 0; }

  int screen_rows_ = 25, rows_ = 25, cols_ = pc::kColumns;
};

// The writer for the terminal described by caps.
std::unique_ptr<Writer> make_writer(const Capabilities& caps, const GlyphTable& glyphs, int out_fd);

// Switches the cursor: 0 hidden, 1 normal, 2 very visible (the solid
// cursor; a terminal without it shows the normal one).
void set_cursor_visibility(int vis);

}  // namespace platform::terminal
