/*
 * Runs the program without a terminal: a test queues input as script steps, and the host plays
 * them and keeps what would be shown. Each pump takes one step and hands it to pc as a key, mouse
 * or decoded byte event, while present maps a frame and sends on the differences. When no step is
 * left, pump throws ScriptEnd, which unwinds the program's own loops back to run or run_to_exit.
 * The program's state is global, so SetUp resets it before a script is played.
 */
#include "harness/headless.h"

#include <algorithm>
#include <iterator>

#include "app/app.h"
#include "app/channelkeys.h"
#include "app/filecmds.h"
#include "app/history.h"
#include "bank/bank.h"
#include "bank/dualview.h"
#include "platform/process.h"

namespace headless {

Script& Script::key(int c) {
  Step s;
  s.kind = Step::Kind::Keys;
  s.keys = {c};
  steps.push_back(std::move(s));
  return *this;
}

Script& Script::ext(int scan) {
  Step s;
  s.kind = Step::Kind::Keys;
  // The leading 0 marks an extended key. Both codes must stay in one step, since pump recognises
  // the pair and delivers a single event.
  s.keys = {0, scan};
  steps.push_back(std::move(s));
  return *this;
}

Script& Script::text(const std::string& str) {
  // Unsigned, so that a byte above 127 gives a code of 128 to 255 and not a negative one.
  for (unsigned char c : str) key(c);
  return *this;
}

Script& Script::bytes(const std::string& raw) {
  Step s;
  s.kind = Step::Kind::Bytes;
  s.bytes = raw;
  steps.push_back(std::move(s));
  return *this;
}

Script& Script::move(int col, int row, int buttons) {
  Step s;
  s.kind = Step::Kind::Mouse;
  s.mouse = {col, row, buttons};
  steps.push_back(std::move(s));
  return *this;
}

Script& Script::tick(int n) {
  for (int i = 0; i < n; ++i) steps.push_back(Step{});
  return *this;
}

Script& Script::call(std::function<void()> fn) {
  Step s;
  s.kind = Step::Kind::Call;
  s.call = std::move(fn);
  steps.push_back(std::move(s));
  return *this;
}

void ShownScreen::clear() {
  ++clears;
  std::fill(std::begin(chars), std::end(chars), ' ');
  std::fill(std::begin(attrs), std::end(attrs), 0);
}

void ShownScreen::cell(int row, int col, unsigned char ch, unsigned char attr) {
  ++cells;
  // Rows and columns arrive counted from 0 but are stored from 1: cell(0, 0) is read back with
  // char_at(1, 1).
  chars[index(col + 1, row + 1)] = ch;
  attrs[index(col + 1, row + 1)] = attr;
}

void ShownScreen::cursor(int row, int col, int shape) {
  cursor_row = row;
  cursor_col = col;
  cursor_shape = shape;
}

std::string ShownScreen::row_text(int y) const {
  std::string s;
  for (int x = 1; x <= pc::kColumns; ++x) s.push_back(static_cast<char>(char_at(x, y)));
  return s;
}

pc::DisplayMap HeadlessHost::map() const {
  int rows = pc::screen_rows();
  // Without a terminal height of its own, the host follows the PC screen's current number of rows.
  return pc::DisplayMap::make(rows, term_rows > 0 ? term_rows : rows, term_cols);
}

void HeadlessHost::resize(int rows, int cols) {
  term_rows = rows;
  term_cols = cols;
  diff.invalidate();
}

void HeadlessHost::present(const pc::Frame& frame) {
  ++presents;
  pc::DisplayMap m = map();
  if (!m.fits()) return;  // the terminal shows its size notice instead
  if (!(m == mapped.map())) {
    mapped.set_map(m);
    // Cells drawn under the old map may now belong elsewhere, so the next update can't rely on
    // them.
    diff.invalidate();
  }
  diff.update(frame, mapped);
}

void HeadlessHost::pump(int) {
  ++pumps;
  if (script.steps.empty()) throw ScriptEnd{};
  // Taken off the queue before it is played, so a Call step may change the script without
  // destroying the function it is running in.
  Step s = std::move(script.steps.front());
  script.steps.pop_front();
  switch (s.kind) {
    case Step::Kind::Keys:
      if (s.keys.size() == 2 && s.keys[0] == 0)
        pc::deliver(term::InputEvent::extended(s.keys[1]), mouse_on, map());
      else
        for (int k : s.keys) pc::deliver(term::InputEvent::key(k), mouse_on, map());
      break;
    case Step::Kind::Mouse:
      pc::deliver(term::InputEvent::mouse(s.mouse.col, s.mouse.row, s.mouse.buttons), mouse_on, map());
      break;
    case Step::Kind::Bytes: {
      // Far enough apart that every held byte is decided.
      static term::Millis now = 0;
      now += 10000;
      decoder.feed(s.bytes, now);
      term::InputEvent ev;
      // The first step feeds at 10000 and drains at 10000 and again at 11000, when a lone Esc is
      // given up; the next feeds at 21000.
      for (term::Millis t : {now, now + 1000}) {
        while (decoder.next(ev, t)) pc::deliver(ev, mouse_on, map());
      }
      now += 1000;
      break;
    }
    case Step::Kind::Tick:
      break;
    case Step::Kind::Call:
      s.call();
      break;
  }
}

// True means the script ran out, false that fn returned by itself. ProgramExit is not caught here
// and passes to the caller.
bool run(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ScriptEnd&) {
    return true;
  }
  return false;
}

int run_to_exit(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ProgramExit& e) {
    return e.status;
  } catch (const ScriptEnd&) {
    ADD_FAILURE() << "the script ran out before the program exited";
    return -1;
  }
  ADD_FAILURE() << "the routine returned instead of exiting";
  return -1;
}

std::string row_text(int y, int x1, int x2) {
  std::string s;
  for (int x = x1; x <= x2; ++x) s.push_back(static_cast<char>(pc::cell_char(x, y)));
  return s;
}

unsigned char attr_at(int x, int y) { return pc::cell_attr(x, y); }
unsigned char char_at(int x, int y) { return pc::cell_char(x, y); }

std::vector<std::string> screen_lines(int rows) {
  std::vector<std::string> lines;
  for (int y = 1; y <= rows; ++y) lines.push_back(row_text(y));
  return lines;
}

std::vector<unsigned char> snapshot() {
  return std::vector<unsigned char>(pc::text_memory, pc::text_memory + pc::kTextMemorySize);
}

namespace {
// Throwing keeps the test process alive and carries the status up to run_to_exit.
void throwing_exit(int status) { throw ProgramExit{status}; }
}  // namespace

void Test::SetUp() {
  pc::reset();
  mousedrv::reset_state();
  reset_channels();
  clear_history();
  reset_channel_keys();
  forget_channel_file();
  banknum = 0;
  ifmouse = 1;
  platform::clear_error_text();
  platform::set_exit_hook(throwing_exit);
  pc::set_host(&host);
  // The mode is set before gettextinfo, so screen_status describes the C80 screen.
  pc::textmode(pc::C80);
  pc::gettextinfo(&screen_status);
}

void Test::TearDown() {
  pc::set_host(nullptr);
  platform::set_exit_hook(nullptr);
}

void expect_list_state(const std::string& what) {
  pc::text_info info;
  pc::gettextinfo(&info);
  EXPECT_EQ(info.winleft, 2) << what;
  EXPECT_EQ(info.wintop, 2) << what;
  EXPECT_EQ(info.winright, 79) << what;
  EXPECT_EQ(info.winbottom, 24) << what;
  EXPECT_EQ(info.attribute, 3) << what;
  EXPECT_EQ(pc::cursor_shape(), pc::NORMALCURSOR) << what;
  EXPECT_EQ(mousedrv::hide_count(), 0) << what << ": the pointer is shown again";
}

// Positions count from 0, hence the + 1 for attr_at: the pair (6, 3) stands for screen column 7,
// row 4. Attribute 30 is yellow on blue; the result is empty when no cell has it.
std::vector<std::pair<int, int>> bar_cells() {
  std::vector<std::pair<int, int>> found;
  for (int y = 3; y <= 22; ++y)
    for (int x : {6, 45})
      if (attr_at(x + 1, y + 1) == 30) found.emplace_back(x, y);
  return found;
}

void Test::play(const Script& keys) {
  Script s;
  s.key(' ');  // past the title screen
  for (const auto& step : keys.steps) s.steps.push_back(step);
  host.load(s);
  ASSERT_TRUE(run(program_main)) << "the loop never returns";
}

}  // namespace headless
