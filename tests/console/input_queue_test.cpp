// The input queue on its own, a recording driver behind it: which mouse
// reports reach the driver when the queue overflows, and what a report
// from outside the screen turns into.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/display_map.h"
#include "console/input.h"
#include "terminal/decoder.h"

namespace {

struct Recorder final : pc::MouseInput {
  std::vector<pc::MouseReport> seen;
  int buttons = 0;
  bool apply(const pc::MouseReport& r) override {
    seen.push_back(r);
    bool changed = r.buttons != buttons;
    buttons = r.buttons;
    return changed;
  }
  bool pointer(int&, int&) override { return false; }
};

std::string text(const std::vector<pc::MouseReport>& reports) {
  std::string out;
  for (const auto& r : reports)
    out += std::to_string(r.col) + "," + std::to_string(r.row) + ":" + std::to_string(r.buttons) + " ";
  return out;
}

class InputQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = pc::mouse_input();
    pc::clear_input();
    pc::set_mouse_input(&driver_);
  }
  void TearDown() override {
    pc::clear_input();
    pc::set_mouse_input(previous_);
  }
  std::vector<pc::MouseReport> drain() {
    pc::apply_mouse_reports();
    return driver_.seen;
  }
  Recorder driver_;
  pc::MouseInput* previous_ = nullptr;
};

constexpr int kCapacity = 1024;

// Fills the queue with `pairs` clicks (press and release) on cells of row
// 20, column i % 80.
void clicks(int pairs) {
  for (int i = 0; i < pairs; ++i) {
    pc::queue_mouse({i % 80, 20, 1});
    pc::queue_mouse({i % 80, 20, 0});
  }
}

// Full, the queue lets go of a motion before any press or release.
TEST_F(InputQueue, AFullQueueDropsTheOldestMotionFirst) {
  pc::queue_mouse({5, 5, 1});     // a press
  pc::queue_mouse({6, 5, 1});     // a drag: held, moved
  pc::queue_mouse({6, 5, 0});     // the release
  pc::queue_mouse({30, 9, 0});    // a motion, no button
  clicks((kCapacity - 4) / 2);    // the queue is full now
  pc::queue_mouse({70, 3, 1});    // one more: a press
  auto seen = drain();
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kCapacity)) << text(seen);
  // The drag's motion went, the oldest one that changes no buttons; the
  // press and release around it and the later motion stayed.
  EXPECT_EQ(text({seen.begin(), seen.begin() + 3}), "5,5:1 6,5:0 30,9:0 ");
  EXPECT_EQ(text({seen.end() - 1, seen.end()}), "70,3:1 ");
  int presses = 0, releases = 0, buttons = 0;
  for (const auto& r : seen) {
    if (r.buttons && !buttons) ++presses;
    if (!r.buttons && buttons) ++releases;
    buttons = r.buttons;
  }
  EXPECT_EQ(presses, 1 + (kCapacity - 4) / 2 + 1);
  EXPECT_EQ(releases, 1 + (kCapacity - 4) / 2);
}

// With nothing but presses and releases queued, the oldest goes.
TEST_F(InputQueue, AFullQueueOfClicksDropsTheOldest) {
  clicks(kCapacity / 2);
  pc::queue_mouse({70, 3, 1});
  auto seen = drain();
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kCapacity));
  EXPECT_EQ(text({seen.begin(), seen.begin() + 2}), "0,20:0 1,20:1 ");
  EXPECT_EQ(text({seen.end() - 1, seen.end()}), "70,3:1 ");
}

// On a device larger than the screen: presses and motion outside do
// nothing; a release there comes through alone, on the last cell the
// pointer had on the screen.
TEST_F(InputQueue, OutsideTheScreenOnlyAReleaseComesThrough) {
  pc::DisplayMap map = pc::DisplayMap::make(25, 30, 100);
  struct Case {
    const char* name;
    std::vector<term::InputEvent> events;  // device cells, 0-based
    std::string seen;
  } cases[] = {
      {"a press inside, released to the right",
       {term::InputEvent::mouse(79, 22, 1), term::InputEvent::mouse(95, 22, 1), term::InputEvent::mouse(99, 22, 0)},
       "79,22:1 79,22:0 "},
      {"dragged along the edge, released below",
       {term::InputEvent::mouse(40, 20, 1), term::InputEvent::mouse(40, 24, 1), term::InputEvent::mouse(40, 28, 1),
        term::InputEvent::mouse(41, 29, 0)},
       "40,20:1 40,24:1 40,24:0 "},
      {"the left let go outside as the right goes down there",
       {term::InputEvent::mouse(10, 5, 1), term::InputEvent::mouse(90, 5, 2), term::InputEvent::mouse(90, 5, 0)},
       "10,5:1 10,5:0 "},
      {"one of two buttons let go outside",
       {term::InputEvent::mouse(10, 5, 1), term::InputEvent::mouse(10, 5, 3), term::InputEvent::mouse(90, 5, 2),
        term::InputEvent::mouse(90, 6, 0)},
       "10,5:1 10,5:3 10,5:2 10,5:0 "},
      {"a click outside", {term::InputEvent::mouse(90, 5, 1), term::InputEvent::mouse(90, 5, 0)}, ""},
      {"a press outside, released inside",
       {term::InputEvent::mouse(90, 5, 1), term::InputEvent::mouse(70, 5, 1), term::InputEvent::mouse(70, 5, 0)},
       "70,5:1 70,5:0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    driver_ = Recorder{};
    for (const auto& e : c.events) pc::deliver(e, true, map);
    EXPECT_EQ(text(drain()), c.seen);
  }
}

// Off, mouse reporting delivers nothing, a release outside included.
TEST_F(InputQueue, NoReportsWhileMouseReportingIsOff) {
  pc::DisplayMap map = pc::DisplayMap::make(25, 30, 100);
  pc::deliver(term::InputEvent::mouse(10, 5, 1), true, map);
  pc::deliver(term::InputEvent::mouse(90, 5, 0), false, map);
  pc::deliver(term::InputEvent::mouse(10, 5, 1), false, map);
  EXPECT_EQ(text(drain()), "10,5:1 ");
}

}  // namespace
