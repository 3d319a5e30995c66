/*
 * Keeps one pointer-and-button state and updates it from reports that pass through the console's
 * input queue. push queues a report; the console reaches the driver through the registered
 * MouseInput object, whose apply compares the report with the stored state and calls the installed
 * handler for the conditions its mask selects. A poll lets the console process reports first, then
 * copies the driver state into the M_ variables.
 */
#include "mouse/mouse.h"

#include <algorithm>

#include "console/console.h"
#include "console/host.h"
#include "console/input.h"

int M_xpos = 0;
int M_ypos = 0;
int M_buttonstatus = 0;
int M_event = 0;
int mousex = 0;
int mousey = 0;

namespace mousedrv {
namespace {

// Condition bits of the handler's mask.
constexpr int kMoved = 1;
constexpr int kLeftDown = 2, kLeftUp = 4, kRightDown = 8, kRightUp = 16, kMiddleDown = 32, kMiddleUp = 64;

struct Driver {
  int hide = -1;  // the pointer shows at 0
  bool known = false;
  int x = 0, y = 0;  // driver units
  int buttons = 0;
  unsigned mask = 0;
  MouseHandler handler = nullptr;
};

Driver drv;

// Mpos calls and closing polls so far.
std::uint64_t poll_count = 0;

// The driver keeps the pointer on the screen, whatever it is given.
int clamp_x(int col) { return std::clamp(col, 0, pc::kColumns - 1) * 8; }
int clamp_y(int row) { return std::clamp(row, 0, pc::screen_rows() - 1) * 8; }

// Applies one report; returns true when it changed the buttons.
bool apply(const Report& r) {
  int nx = clamp_x(r.col), ny = clamp_y(r.row);
  int cond = 0;
  // The first report counts as a move even at 0,0, since no position was known before.
  if (!drv.known || nx != drv.x || ny != drv.y) cond |= kMoved;
  int changed = r.buttons ^ drv.buttons;
  // Several buttons can change in one report: left held, then only right, gives kLeftUp |
  // kRightDown, 12.
  if (changed & 1) cond |= (r.buttons & 1) ? kLeftDown : kLeftUp;
  if (changed & 2) cond |= (r.buttons & 2) ? kRightDown : kRightUp;
  if (changed & 4) cond |= (r.buttons & 4) ? kMiddleDown : kMiddleUp;
  drv.known = true;
  drv.x = nx;
  drv.y = ny;
  drv.buttons = r.buttons & 7;
  // The new state is stored first, so a handler that queries the driver sees it.
  if (drv.handler && (cond & static_cast<int>(drv.mask)))
    drv.handler(cond & static_cast<int>(drv.mask), drv.buttons, drv.x, drv.y);
  return changed != 0;
}

}  // namespace

void push(const Report& report) { pc::queue_mouse(report); }

void apply_all() { pc::apply_mouse_reports(); }

bool pending() { return pc::mouse_queued(); }
std::uint64_t polls() { return poll_count; }
int hide_count() { return drv.hide; }
bool position_known() { return drv.known; }
int pointer_col() { return drv.x / 8; }
int pointer_row() { return drv.y / 8; }
bool pointer_visible() { return drv.hide == 0 && drv.known; }

namespace {

// The driver as the console's input sees it.
class Input final : public pc::MouseInput {
 public:
  Input() { pc::set_mouse_input(this); }
  bool apply(const Report& report) override { return mousedrv::apply(report); }
  bool pointer(int& col, int& row) override {
    col = pointer_col();
    row = pointer_row();
    return pointer_visible();
  }
};

// Its constructor registers the driver with the console, so nothing else here has to.
Input input;

}  // namespace

// poll_count is not cleared, and the Input object stays registered.
void reset_state() {
  drv = Driver{};
  pc::clear_mouse_reports();
  M_xpos = M_ypos = M_buttonstatus = M_event = 0;
  mousex = mousey = 0;
}

}  // namespace mousedrv

using mousedrv::drv;

// Position and buttons survive a reset; the pointer is hidden and the handler dropped.
int Mreset() {
  int buttons = pc::host().mouse_buttons();
  drv.hide = -1;
  drv.handler = nullptr;
  drv.mask = 0;
  pc::host().mouse_enable(buttons > 0);
  return buttons;
}

// Stops at 0, so surplus shows are not saved up, while two hides need two shows.
void Mshow() {
  if (drv.hide < 0) ++drv.hide;
}

void Mhide() { --drv.hide; }

namespace {

void poll(bool may_wait) {
  ++mousedrv::poll_count;
  pc::poll_mouse(may_wait);
  M_xpos = drv.x;
  M_ypos = drv.y;
  M_buttonstatus = drv.buttons;
}

}  // namespace

void Mpos() { poll(true); }

void mousedrv::poll_queued() {
  ++poll_count;
  pc::settle_mouse();
  M_xpos = drv.x;
  M_ypos = drv.y;
  M_buttonstatus = drv.buttons;
}

void Minsthandler(unsigned mask, MouseHandler fn) {
  drv.mask = mask;
  drv.handler = fn;
}

void mousehandler(int mask, int buttons, int x, int y) {
  M_event = mask;
  M_buttonstatus = buttons;
  M_xpos = x;
  M_ypos = y;
}
