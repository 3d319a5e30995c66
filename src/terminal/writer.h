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
};

// The writer for the terminal described by caps.
std::unique_ptr<Writer> make_writer(const Capabilities& caps, const GlyphTable& glyphs, int out_fd);

// Switches the cursor: 0 hidden, 1 normal, 2 very visible (the solid
// cursor; a terminal without it shows the normal one).
void set_cursor_visibility(int vis);

}  // namespace platform::terminal
