#include "console/input.h"

#include <deque>

#include "console/console.h"
#include "console/display_map.h"
#include "console/host.h"

namespace pc {
namespace {

MouseInput* registered = nullptr;

struct Entry {
  bool mouse;
  unsigned char key;  // a key byte (an extended key is two entries: 0, scan)
  MouseReport report;
};

// 4096 key bytes is far more than a user can type ahead; past that, whole
// keys are dropped.  Mouse reports past theirs push out the oldest motion,
// the least useful report (see queue_mouse).
constexpr std::size_t kKeyCapacity = 4096;
constexpr std::size_t kMouseCapacity = 1024;

struct Queue {
  std::deque<Entry> entries;
  std::size_t keys = 0, reports = 0;
  int taken_buttons = 0;  // the buttons after the last report taken
  // The last report deliver queued: a release off the screen is delivered
  // on its cell.
  MouseReport delivered{0, 0, 0};
  // Who is reading: a loop that polls the mouse between its key checks, or
  // one that reads keys between its polls.  Each rule below decides by the
  // other side's calls since its own last one.
  bool polled_since_kbhit = true;
  bool kbhit_since_poll = true;
};

Queue q;

bool front_is_key() { return !q.entries.empty() && !q.entries.front().mouse; }
bool front_is_mouse() { return !q.entries.empty() && q.entries.front().mouse; }

void push_entry(const Entry& e) {
  q.entries.push_back(e);
  if (e.mouse) ++q.reports;
  else ++q.keys;
}

unsigned char pop_key() {
  unsigned char k = q.entries.front().key;
  q.entries.pop_front();
  --q.keys;
  return k;
}

// Hands the report at position i to the driver; returns whether it changed
// the buttons.
bool take_report(std::deque<Entry>::iterator it) {
  MouseReport r = it->report;
  q.entries.erase(it);
  --q.reports;
  q.taken_buttons = r.buttons & 7;
  return registered ? registered->apply(r) : false;
}

// Reports from the front up to the first key, as the driver's interrupt
// would apply them while nobody polls.
void apply_front_reports() {
  while (front_is_mouse()) take_report(q.entries.begin());
}

// What one poll takes: reports up to and including the first that changes
// the buttons, or up to a motion with a button held (a drag, which the
// loop acts on where it is); past keys only when skip_keys.  So every
// press, every release and every place a button is held at is seen by
// some poll.  Returns whether it took anything.
bool take_for_poll(bool skip_keys) {
  bool took = false;
  for (auto it = q.entries.begin(); it != q.entries.end();) {
    if (!it->mouse) {
      if (!skip_keys) break;
      ++it;
      continue;
    }
    took = true;
    auto pos = it - q.entries.begin();  // erasing invalidates the iterator
    if (take_report(it) || q.taken_buttons != 0) break;
    it = q.entries.begin() + pos;
  }
  return took;
}

}  // namespace

void set_mouse_input(MouseInput* mouse) { registered = mouse; }
MouseInput* mouse_input() { return registered; }

void deliver(const InputEvent& event, bool mouse_reporting, const DisplayMap& map) {
  if (event.kind == InputEvent::Kind::Mouse) {
    if (!mouse_reporting) return;
    int col = 0, row = 0;
    if (map.to_screen(event.col, event.row, col, row)) {
      q.delivered = {col, row, event.buttons & 7};
      queue_mouse(q.delivered);
    } else if (q.delivered.buttons & ~event.buttons & 7) {
      // Off the screen, presses and motion do nothing, but a button let go
      // there must not stay held: the release is delivered on the last cell
      // on the screen, without any button pressed out there.
      q.delivered.buttons &= event.buttons;
      queue_mouse(q.delivered);
    }
  } else if (event.code == 0) {
    push_extended(event.scan);
  } else {
    push_key(event.code);
  }
}

void push_key(int code) {
  if (q.keys >= kKeyCapacity) return;
  push_entry({false, static_cast<unsigned char>(code), {}});
}

void push_extended(int scan) {
  if (q.keys + 2 > kKeyCapacity) return;
  push_entry({false, 0, {}});
  push_entry({false, static_cast<unsigned char>(scan), {}});
}

std::size_t keys_pending() { return q.keys; }

void clear_keys() {
  std::erase_if(q.entries, [](const Entry& e) { return !e.mouse; });
  q.keys = 0;
}

void queue_mouse(const MouseReport& report) {
  if (q.reports >= kMouseCapacity) {
    // The oldest motion that changes no buttons goes; a press or a release
    // only when every report queued is one.
    auto oldest = q.entries.end(), motion = q.entries.end();
    int before = q.taken_buttons;
    for (auto it = q.entries.begin(); it != q.entries.end(); ++it) {
      if (!it->mouse) continue;
      if (oldest == q.entries.end()) oldest = it;
      if (it->report.buttons == before) {
        motion = it;
        break;
      }
      before = it->report.buttons;
    }
    q.entries.erase(motion != q.entries.end() ? motion : oldest);
    --q.reports;
  }
  // The report before the last one queued, or what was last taken.
  if (!q.entries.empty() && q.entries.back().mouse && q.entries.back().report.buttons == report.buttons) {
    int before = q.taken_buttons;
    for (auto it = q.entries.rbegin() + 1; it != q.entries.rend(); ++it) {
      if (!it->mouse) continue;
      before = it->report.buttons;
      break;
    }
    if (before == report.buttons) {
      q.entries.back().report = report;
      return;
    }
  }
  push_entry({true, 0, report});
}

bool mouse_queued() { return q.reports > 0; }

void poll_mouse(bool may_wait) {
  bool keys_read = q.kbhit_since_poll;
  q.kbhit_since_poll = false;
  q.polled_since_kbhit = true;
  // A key at the front is the loop's to read first, unless the loop reads
  // no keys.
  bool skip_keys = !keys_read;
  if (take_for_poll(skip_keys)) return;
  if (!may_wait) return;
  if (!q.entries.empty() && !skip_keys) return;  // a key waits: no spinning, the loop reads it
  wait_input(kPollWaitMs);
  take_for_poll(skip_keys);
}

void settle_mouse() {
  q.kbhit_since_poll = false;
  q.polled_since_kbhit = true;
}

void apply_mouse_reports() {
  for (auto it = q.entries.begin(); it != q.entries.end();) {
    if (!it->mouse) {
      ++it;
      continue;
    }
    auto pos = it - q.entries.begin();
    take_report(it);
    it = q.entries.begin() + pos;
  }
}

void clear_mouse_reports() {
  std::erase_if(q.entries, [](const Entry& e) { return e.mouse; });
  q.reports = 0;
  q.taken_buttons = 0;
}

void clear_input() {
  q = Queue{};
}

std::vector<unsigned char> take_keys() {
  std::vector<unsigned char> keys;
  keys.reserve(q.keys);
  for (const Entry& e : q.entries)
    if (!e.mouse) keys.push_back(e.key);
  clear_keys();
  return keys;
}

void put_back_keys(const std::vector<unsigned char>& keys) {
  // They were within the capacity when taken; what came since stays too.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) q.entries.push_front({false, *it, {}});
  q.keys += keys.size();
}

int kbhit() {
  bool polled = q.polled_since_kbhit;
  q.polled_since_kbhit = false;
  q.kbhit_since_poll = true;
  if (front_is_mouse()) {
    // The loop polls the mouse: the reports are its to take first.
    if (polled) return 0;
    // Nobody polls: they take effect at once, as the driver's interrupt
    // would have it.
    apply_front_reports();
  }
  if (q.entries.empty()) wait_input(kPollWaitMs);
  return front_is_key();
}

int getch() {
  // Nobody polls the mouse while a key is awaited: the reports before it
  // take effect at once, the way the driver's interrupt would have it.
  for (;;) {
    apply_front_reports();
    if (front_is_key()) return pop_key();
    host().present(current_frame());
    host().pump(-1);
  }
}

}  // namespace pc
