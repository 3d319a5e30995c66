#include "mouse/mouse.h"

#include <algorithm>
#include <deque>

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
std::deque<Report> queue;
constexpr std::size_t kQueueCapacity = 1024;

int clamp_x(int col) { return std::clamp(col, 0, pc::kColumns - 1) * 8; }
int clamp_y(int row) { return std::clamp(row, 0, pc::screen_rows() - 1) * 8; }

// Applies one report; returns true when it changed the buttons.
bool apply(const Report& r) {
  int nx = clamp_x(r.col), ny = clamp_y(r.row);
  int cond = 0;
  if (!drv.known || nx != drv.x || ny != drv.y) cond |= kMoved;
  int changed = r.buttons ^ drv.buttons;
  if (changed & 1) cond |= (r.buttons & 1) ? kLeftDown : kLeftUp;
  if (changed & 2) cond |= (r.buttons & 2) ? kRightDown : kRightUp;
  if (changed & 4) cond |= (r.buttons & 4) ? kMiddleDown : kMiddleUp;
  drv.known = true;
  drv.x = nx;
  drv.y = ny;
  drv.buttons = r.buttons & 7;
  if (drv.handler && (cond & static_cast<int>(drv.mask)))
    drv.handler(cond & static_cast<int>(drv.mask), drv.buttons, drv.x, drv.y);
  return changed != 0;
}

// Takes queued reports up to and including the first that changes the
// buttons, so that every press and every release is seen by some poll.
void apply_one_change() {
  while (!queue.empty()) {
    Report r = queue.front();
    queue.pop_front();
    if (apply(r)) return;
  }
}

}  // namespace

std::uint64_t poll_count = 0;

void push(const Report& report) {
  if (queue.size() >= kQueueCapacity) {
    // Keep the newest: the oldest motion is the least useful.
    queue.pop_front();
  }
  // Motion with the same buttons as the report before it replaces it, unless
  // that report is itself a press or a release.
  int before_back = queue.size() >= 2 ? queue[queue.size() - 2].buttons : drv.buttons;
  if (!queue.empty() && queue.back().buttons == report.buttons && before_back == report.buttons) {
    queue.back() = report;
    return;
  }
  queue.push_back(report);
}

void apply_all() {
  while (!queue.empty()) {
    apply(queue.front());
    queue.pop_front();
  }
}

bool pending() { return !queue.empty(); }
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
  void take(const Report& report) override { push(report); }
  bool pending() override { return mousedrv::pending(); }
  std::uint64_t polls() override { return mousedrv::polls(); }
  void apply_all() override { mousedrv::apply_all(); }
  bool pointer(int& col, int& row) override {
    col = pointer_col();
    row = pointer_row();
    return pointer_visible();
  }
};

Input input;

}  // namespace

void reset_state() {
  drv = Driver{};
  queue.clear();
  M_xpos = M_ypos = M_buttonstatus = M_event = 0;
  mousex = mousey = 0;
}

}  // namespace mousedrv

using mousedrv::drv;

int Mreset() {
  int buttons = pc::host().mouse_buttons();
  drv.hide = -1;
  drv.handler = nullptr;
  drv.mask = 0;
  pc::host().mouse_enable(buttons > 0);
  return buttons;
}

void Mshow() {
  if (drv.hide < 0) ++drv.hide;
}

void Mhide() { --drv.hide; }

namespace {

void poll(bool may_wait) {
  // Wait for input only when no report is queued and no key waits, or when
  // keys wait but this loop has not read one since the last poll (a loop
  // that only polls the mouse must not spin).
  static bool keys_were_pending = false;
  static std::uint64_t reads_seen = 0;
  ++mousedrv::poll_count;
  if (may_wait && !mousedrv::pending()) {
    bool stalled = pc::keys_pending() > 0 && keys_were_pending && pc::key_reads() == reads_seen;
    if (pc::keys_pending() == 0 || stalled) pc::wait_input(pc::kPollWaitMs);
  }
  keys_were_pending = pc::keys_pending() > 0;
  reads_seen = pc::key_reads();
  mousedrv::apply_one_change();
  M_xpos = drv.x;
  M_ypos = drv.y;
  M_buttonstatus = drv.buttons;
}

}  // namespace

void Mpos() { poll(true); }

void mousedrv::poll_queued() { poll(false); }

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
