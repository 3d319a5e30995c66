// The box that the dialogs, the printing notice, the ten-code lookup and
// the frequency search open over the main screen, and the list window every
// one of them gives the screen back in.
#pragma once

#include "dialogs/layout.h"

// The list window in the list's attribute (cyan on black), the cursor at
// its top left: the console as the main screen has it between commands.
void list_window();

class Box {
 public:
  // Hides the pointer and the text cursor, saves the cells the box covers
  // (with a shadow, one column to the right and one row below as well) and
  // draws it: cleared in the box's attribute, framed, the shadow's
  // attribute bytes written.  The box window is current.
  // A tall box is one row taller (a question of two lines).
  explicit Box(bool shadow = false, bool tall = false);
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;

  // Clears the inside and frames it again; the shadow stays.
  void clear();

  // Puts back the saved cells and goes back to the list window.  The
  // pointer and the text cursor stay hidden: the caller shows them when it
  // is done, which may be after a wait of its own.
  void close();

 private:
  bool shadow_;
  int bottom_;
  unsigned char beneath_[layout::kShadowedTallBoxBytes];
};
