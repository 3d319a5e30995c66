// Headless harness: the real console layer and mouse driver on a scripted
// host.  A script is a list of input steps; every wait for input takes the
// next step, and a wait after the last one throws ScriptEnd, which is how a
// routine that never returns (a wait loop, the main loop) is run to the end
// of its script.  program_exit throws ProgramExit, so an exit is observable.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/display_map.h"
#include "console/frame.h"
#include "console/host.h"
#include "console/input.h"
#include "mouse/mouse.h"
#include "terminal/decoder.h"

namespace headless {

struct ScriptEnd {};
struct ProgramExit {
  int status;
};

// One step of input.
struct Step {
  enum class Kind { Keys, Mouse, Bytes, Tick, Call } kind = Kind::Tick;
  std::vector<int> keys;  // Keys: byte codes pushed in order (0, scan for extended)
  mousedrv::Report mouse{};
  std::string bytes;                // Bytes: raw terminal input through the real decoder
  std::function<void()> call;       // Call: runs inside the wait (a resize, a check)
};

class Script {
 public:
  Script& key(int c);                 // one character
  Script& ext(int scan);              // an extended key: 0 and its scan code
  Script& text(const std::string& s); // one step per character
  Script& bytes(const std::string& raw);  // terminal bytes, decoded as one step
  Script& move(int col, int row, int buttons = 0);  // a mouse report (0-based cell)
  Script& press(int col, int row) { return move(col, row, 1); }
  Script& release(int col, int row) { return move(col, row, 0); }
  Script& click(int col, int row) { return press(col, row).release(col, row); }
  Script& tick(int n = 1);            // waits in which nothing arrives
  Script& call(std::function<void()> fn);
  std::deque<Step> steps;
};

// What the headless display shows: the cells the frame comparison handed
// on, pointer included, as a terminal would show them.
class ShownScreen final : public pc::CellWriter {
 public:
  void clear() override;
  void cell(int row, int col, unsigned char ch, unsigned char attr) override;
  void cursor(int row, int col, int shape) override;
  void flush() override { ++flushes; }

  // 1-based, as the console's coordinates.
  unsigned char char_at(int x, int y) const { return chars[index(x, y)]; }
  unsigned char attr_at(int x, int y) const { return attrs[index(x, y)]; }
  std::string row_text(int y) const;

  int clears = 0, cells = 0, flushes = 0;
  int cursor_col = -1, cursor_row = -1, cursor_shape = -1;  // 0-based

 private:
  static std::size_t index(int x, int y) { return static_cast<std::size_t>((y - 1) * pc::kColumns + (x - 1)); }
  unsigned char chars[pc::kColumns * pc::kMaxRows] = {};
  unsigned char attrs[pc::kColumns * pc::kMaxRows] = {};
};

class HeadlessHost final : public pc::Host {
 public:
  using pc::Host::present;
  void present(const pc::Frame& frame) override;
  void pump(int timeout_ms) override;
  void beep() override { ++beeps; }
  void mode_changed(int rows) override {
    mode_rows.push_back(rows);
    diff.invalidate();
  }
  // The device's size; term_rows 0: as many rows as the screen has.
  void resize(int rows, int cols);
  pc::DisplayMap map() const;
  bool has_colour() override { return colour; }
  int mouse_buttons() override { return buttons; }
  void mouse_enable(bool on) override { mouse_on = on; }
  void suspend() override { ++suspends; }
  void resume() override { ++resumes; }

  void load(Script s) { script = std::move(s); }
  bool script_done() const { return script.steps.empty(); }

  Script script;
  bool colour = true;
  int buttons = 3;
  bool mouse_on = false;
  int beeps = 0;
  int presents = 0;
  int suspends = 0;
  int resumes = 0;
  int pumps = 0;
  std::vector<int> mode_rows;
  term::Decoder decoder;
  int term_rows = 0, term_cols = pc::kColumns;
  pc::FrameDiff diff;
  ShownScreen shown;  // in device cells
  pc::MappedWriter mapped{shown};
};

// Runs fn until it returns or its script runs out; returns true when the
// script ran out (the routine was still waiting).
bool run(const std::function<void()>& fn);

// Runs fn and returns the exit status it ended with; fails the test when it
// did not exit.
int run_to_exit(const std::function<void()>& fn);

// Screen reading, 1-based screen coordinates.
std::string row_text(int y, int x1 = 1, int x2 = 80);
unsigned char attr_at(int x, int y);
unsigned char char_at(int x, int y);
// The screen as lines of characters (code page 437 bytes), rows 1..rows.
std::vector<std::string> screen_lines(int rows = 25);
// A copy of the whole text memory.
std::vector<unsigned char> snapshot();

// Where the highlight bar stands: (list-window column, row) of every
// description field drawn in the bar colour.
std::vector<std::pair<int, int>> bar_cells();

// What the main screen leaves for its list once a box or command is done:
// the list window (2,2)-(79,24), text attribute 3, the normal cursor and
// the mouse pointer shown.  Each difference fails the test, naming `what`.
void expect_list_state(const std::string& what = "");

// Fixture: fresh console, mouse driver and program state on a headless host
// in colour mode 3.
class Test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The whole program from start-up: a key past the title screen, then
  // keys, until the script runs out (the main loop never returns).
  void play(const Script& keys);
  HeadlessHost host;
};

}  // namespace headless
