// Where input enters the program, and the one ordered queue it waits in.
//
// Both hosts, the real terminal and the headless one of the tests, decode
// what arrives and hand each event to deliver(), so the mapping from events
// to the queue is written once.  Keys and mouse reports wait in one queue
// in the order they arrived: kbhit/getch take the keys and the mouse
// driver's polls take the reports, each from the front, so a key typed
// before a click is read before the click acts, and every press and every
// release is seen by some poll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

// One thing the terminal sent, decoded: a key or a mouse report.
struct InputEvent {
  enum class Kind : std::uint8_t { Key, Mouse };
  Kind kind = Kind::Key;
  // Key: the PC character code; 0 for an extended key, whose scan code is
  // then in `scan`.
  int code = 0;
  int scan = 0;
  // Mouse: the 0-based cell and the buttons held after this report
  // (bit 0 left, bit 1 right, bit 2 middle).
  int col = 0;
  int row = 0;
  int buttons = 0;

  static InputEvent key(int c) { InputEvent e; e.code = c; return e; }
  static InputEvent extended(int s) { InputEvent e; e.code = 0; e.scan = s; return e; }
  static InputEvent mouse(int c, int r, int b) {
    InputEvent e; e.kind = Kind::Mouse; e.col = c; e.row = r; e.buttons = b; return e;
  }
  bool operator==(const InputEvent&) const = default;
};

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
  // A report takes effect (returns whether it changed the buttons).
  virtual bool apply(const MouseReport& report) = 0;
  // Whether the pointer is drawn, and where (0-based cell).
  virtual bool pointer(int& col, int& row) = 0;
};
void set_mouse_input(MouseInput* mouse);
MouseInput* mouse_input();

// Where the screen stands on the device: the cell a mouse report names is
// turned into a screen cell, or the report is dropped.
class DisplayMap;

// Hands one event on: a key to the queue (an extended key as 0 and its
// scan code); a mouse report too, but only while mouse reporting is on (the
// device may still send a report or two after it was switched off) and only
// where it falls on the screen.  Off the screen, one exception: a report
// that lets go of a button held is delivered as that release alone, on the
// last cell delivered, so no button stays held for a pointer that left.
void deliver(const InputEvent& event, bool mouse_reporting, const DisplayMap& map);

// Queues a mouse report (what deliver does with one).  The queue is
// bounded; past 1024 reports the oldest that changes no buttons goes (the
// oldest of all only when each is a press or a release).  A motion with the
// same buttons as the report before it replaces that report, unless that
// one is itself a press or a release.
void queue_mouse(const MouseReport& report);
bool mouse_queued();

// The mouse driver's poll: takes the queued reports the poll may take now
// and hands them to the driver: up to and including the first that changes
// the buttons, or up to a motion with a button held, so that every press,
// every release and every cell a button is held on is seen by some poll.
// With may_wait, first waits for input (at most kPollWaitMs) when there is
// nothing for it.  A key at the front is left for the key reads, unless the
// loop reads no keys (no kbhit since the last poll): then the reports
// behind the keys are taken, so a loop that only polls the mouse neither
// spins nor stalls.
void poll_mouse(bool may_wait);

// A poll after a command that takes nothing: whatever is queued (a second
// click, a drag that went on) is for the loop's next poll, which acts on
// it as it would had it come later.
void settle_mouse();

// Applies every queued mouse report, keys left where they are.
void apply_mouse_reports();

// Removes queued mouse reports (keys stay).
void clear_mouse_reports();

// Removes everything queued.
void clear_input();

// Takes the queued key bytes out, in order (mouse reports stay), and puts
// them back at the front of the queue, before whatever came since: so keys
// typed ahead of a notice can wait until a key typed after it has closed it.
std::vector<unsigned char> take_keys();
void put_back_keys(const std::vector<unsigned char>& keys);

}  // namespace pc
