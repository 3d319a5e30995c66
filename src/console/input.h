// Where input enters the program.  Both hosts, the real terminal and the
// headless one of the tests, decode what arrives and hand each event here,
// so the mapping from events to the key queue and the mouse is written once.
#pragma once

#include <cstdint>

#include "platform/decoder.h"

namespace pc {

// One report of the mouse: the pointer's 0-based cell and the buttons held
// after it (bit 0 left, bit 1 right, bit 2 middle).
struct MouseReport {
  int col;
  int row;
  int buttons;
};

// The mouse driver as the console's input sees it; the driver registers
// itself.  Until then mouse reports are dropped.
class MouseInput {
 public:
  virtual ~MouseInput() = default;
  // A report arrived.
  virtual void take(const MouseReport& report) = 0;
  // Reports taken but not yet applied by a poll.
  virtual bool pending() = 0;
  // Polls of the mouse so far.
  virtual std::uint64_t polls() = 0;
  // Applies every pending report at once.
  virtual void apply_all() = 0;
  // Whether the pointer is drawn, and where (0-based cell).
  virtual bool pointer(int& col, int& row) = 0;
};
void set_mouse_input(MouseInput* mouse);
// The registered driver, or null.
MouseInput* mouse_input();

// Hands one event on: a key to the key queue (an extended key as 0 and its
// scan code); a mouse report to the mouse driver, but only while mouse
// reporting is on (the device may still send a report or two after it was
// switched off).
void deliver(const term::InputEvent& event, bool mouse_reporting);

}  // namespace pc
