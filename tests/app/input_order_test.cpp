// Input that arrives together, in one read: every event acts, in the order
// it came, exactly as the same input spread out in time does.
#include <string>
#include <vector>

#include "app/app.h"
#include "bank/bank.h"
#include "harness/headless.h"
#include "harness/scratch.h"

namespace {

// Terminal bytes, 1-based cells as the terminal reports them.
std::string press(int col, int row) { return "\x1b[<0;" + std::to_string(col) + ";" + std::to_string(row) + "M"; }
std::string release(int col, int row) { return "\x1b[<0;" + std::to_string(col) + ";" + std::to_string(row) + "m"; }
std::string click(int col, int row) { return press(col, row) + release(col, row); }
const std::string kDown = "\x1b[B";
// The scroll bar's down arrow, and the left half of the list's row 10.
const std::string kArrowDown = click(80, 23);
const std::string kRow10 = click(10, 11);

class InputOrder : public headless::Test {
 protected:
  // Starts the program, leaves the title screen, and plays the input:
  // all of it in one step, or one event a step.
  void play(const std::vector<std::string>& events, bool together) {
    headless::Script s;
    s.key(' ').tick();
    if (together) {
      std::string all;
      for (const auto& e : events) all += e;
      s.bytes(all);
    } else {
      for (const auto& e : events) s.bytes(e).tick();
    }
    s.tick(4);
    host.load(s);
    ASSERT_TRUE(headless::run(program_main)) << "the loop never returns";
  }
  headless::ScratchDir scratch{"order", headless::ScratchDir::Cwd::Enter};
};

TEST_F(InputOrder, EventsInOneReadActInTheirOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> events;
    int bank;     // 0-based, afterwards
    int channel;  // under the bar
  } cases[] = {
      {"two clicks on the down arrow", {kArrowDown, kArrowDown}, 2, 81},
      {"a click on the down arrow, then Down", {kArrowDown, kDown}, 1, 42},
      {"Down, then a click on the down arrow", {kDown, kArrowDown}, 1, 42},
      {"a click on row 10, then Down", {kRow10, kDown}, 0, 9},
      {"Down, then a click on row 10", {kDown, kRow10}, 0, 8},
      {"a click on row 10, then one on row 12", {kRow10, click(10, 13)}, 0, 10},
      {"Down twice, then a press held on row 10", {kDown, kDown, press(10, 11)}, 0, 8},
      {"a press on row 10, a drag to row 14, the release", {press(10, 11), "\x1b[<32;10;15M", release(10, 15)}, 0, 12},
  };
  for (const Case& c : cases) {
    for (bool together : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (together ? ", in one read" : ", one event a read"));
      TearDown();
      SetUp();
      play(c.events, together);
      EXPECT_EQ(banknumber, c.bank);
      EXPECT_EQ(oldchan, c.channel);
      EXPECT_EQ(pc::keys_pending(), 0u) << "every key read";
      EXPECT_FALSE(mousedrv::pending()) << "every report taken";
    }
  }
}

}  // namespace
