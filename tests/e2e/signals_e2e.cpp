// The real tunelog binary under signals from outside and resizes: the
// terminal is given back on every signal that ends it, given back and taken
// again around a stop, and the screen is redrawn whole after a resize in
// every screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vterm.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "e2e/tunelog_run.h"
#include "harness/process.h"

namespace {

using e2e::Terminal;
namespace keys = e2e::keys;

// What the backend sends to give the terminal back: mouse reporting off,
// the cursor shown, the normal screen.
const char* const kRestore[] = {"\x1b[?1000l", "\x1b[?1002l", "\x1b[?1003l", "\x1b[?1006l", "\x1b[?25h",
                                "\x1b[?1049l"};

// The screens a test can stand in, each with the keys that open it from
// the main screen and what it looks like whole.
struct Screen {
  const char* name;
  std::string keys;
  std::function<bool(const Terminal&)> whole;
};

std::vector<Screen> screens() {
  return {
      {"main", "", [](const Terminal& t) { return e2e::main_screen(t); }},
      {"exit question", keys::kEsc,
       [](const Terminal& t) {
         return e2e::main_screen(t, "Do you want to exit?") && t.row_text(11).find("[Yes/No]") != std::string::npos;
       }},
      {"search box", keys::F(7), [](const Terminal& t) { return e2e::main_screen(t, "Enter frequency:"); }},
      {"dual view", keys::F(4), [](const Terminal& t) { return e2e::dual_view(t); }},
  };
}

// Starts the program in the given screen.
bool open_screen(Terminal& t, const Screen& s) {
  if (!e2e::reach_main_screen(t)) return false;
  if (!s.keys.empty()) t.send(s.keys);
  return t.wait_until([&] { return s.whole(t); });
}

void expect_given_back(const Terminal& t, std::size_t since) {
  std::string tail = t.output().substr(since);
  for (const char* seq : kRestore) EXPECT_NE(tail.find(seq), std::string::npos) << "missing " << (seq + 1);
  e2e::Modes m = t.modes();
  EXPECT_FALSE(m.altscreen);
  EXPECT_TRUE(m.cursor_visible);
  EXPECT_EQ(m.mouse, 0);
  struct termios tio = t.line_modes();
  EXPECT_TRUE(tio.c_lflag & ICANON);
  EXPECT_TRUE(tio.c_lflag & ECHO);
  EXPECT_TRUE(tio.c_lflag & ISIG);
  EXPECT_EQ(e2e::alt_modes(t.output()), e2e::kAltUsers);
}

}  // namespace

// Every signal whose default action ends the process, sent from outside:
// the terminal is given back first, whatever screen the program is in.  The
// ones that end it plainly give exit status 1; the ones whose default dumps
// core still end it by that signal.
TEST(TunelogSignalsE2E, EndingSignalsGiveTheTerminalBack) {
  std::vector<Screen> all = screens();
  const Screen& main = all[0];
  struct Case {
    int signal;
    const Screen& in;
    int status;  // exit status, -1 for death by the signal
  } cases[] = {
      {SIGTERM, main, 1},   {SIGHUP, all[1], 1},  {SIGINT, all[3], 1},  {SIGTERM, all[2], 1},
      {SIGUSR1, main, 1},   {SIGUSR2, all[1], 1}, {SIGALRM, main, 1},   {SIGVTALRM, main, 1},
      {SIGPROF, main, 1},   {SIGPWR, all[2], 1},  {SIGIO, main, 1},     {SIGSTKFLT, main, 1},
      {SIGXCPU, main, -1},  {SIGSYS, all[3], -1}, {SIGTRAP, main, -1},  {SIGQUIT, main, -1},
      {SIGSEGV, all[1], -1}, {SIGABRT, main, -1}, {SIGBUS, main, -1},   {SIGFPE, main, -1},
      {SIGILL, main, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " in the " + c.in.name);
    e2e::Scratch dir;
    Terminal t(e2e::tunelog_in(dir));
    ASSERT_TRUE(open_screen(t, c.in)) << t.screen_text();
    ASSERT_FALSE(t.line_modes().c_lflag & ISIG);
    ASSERT_EQ(e2e::alt_modes(t.output()), e2e::kAltEscape);
    std::size_t before = t.bytes_received();
    t.kill_signal(c.signal);
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), c.status);
    expect_given_back(t, before);
  }
}

// A save under a file-size limit: the write fails (no death by SIGXFSZ),
// the save says so, the old file is as it was, nothing else is left in the
// directory, and the program goes on.
TEST(TunelogSignalsE2E, ASaveOverTheFileSizeLimitFailsAndKeepsTheOldFile) {
  e2e::Scratch dir;
  dir.copy_sample("default.frq");
  std::string old = dir.read_file("default.frq");
  ASSERT_GT(old.size(), 4000u);
  e2e::Options o = e2e::tunelog_in(dir);
  // The limit set in the child before the program starts, in bytes.
  o.binary = "/usr/bin/prlimit";
  o.args = {"--fsize=2048", "--", TUNELOG_BINARY};
  Terminal t(o);
  ASSERT_TRUE(e2e::reach_main_screen(t)) << t.screen_text();
  t.send(keys::F(2));
  ASSERT_TRUE(t.wait_text("Overwrite existing file?")) << t.screen_text();
  t.send("y");
  ASSERT_TRUE(e2e::overwrite_not_loaded(t));
  ASSERT_TRUE(t.wait_text("File not saved")) << t.screen_text();
  EXPECT_EQ(dir.read_file("default.frq"), old);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"default.frq"}) << "no temporary file left behind";
  // Still running: the notice closes and the keys work.
  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t); })) << t.screen_text();
  t.send(keys::kEsc);
  ASSERT_TRUE(t.wait_text("Do you want to exit?"));
  t.send("y");
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(t.status(), 1);
  EXPECT_EQ(e2e::alt_modes(t.output()), e2e::kAltUsers);
}

// A terminal that stopped reading: the program is held in a write of its
// own when the signal comes.  Its handler tries to hand over the bytes that
// give the terminal back for a bounded time only, and the program ends all
// the same, with status 1.
TEST(TunelogSignalsE2E, AnEndingSignalEndsTheProgramWhenTheTerminalStoppedReading) {
  e2e::Scratch dir;
  Terminal t(e2e::tunelog_in(dir));
  ASSERT_TRUE(e2e::reach_main_screen(t)) << t.screen_text();
  auto state = [&] { return process::state(t.pid()); };
  auto syscall_now = [&] {
    std::ifstream in("/proc/" + std::to_string(t.pid()) + "/syscall");
    long nr = -1;
    in >> nr;
    return nr;
  };
  // From here on nothing is read: whole repaints fill the terminal's buffer
  // until the program's writes wait.
  bool blocked = false;
  for (int i = 0; i < 3000 && !blocked; ++i) {
    kill(t.pid(), SIGWINCH);
    usleep(1000);
    if (syscall_now() != static_cast<long>(SYS_write)) continue;
    usleep(20 * 1000);  // still there after a while: held, not just writing
    blocked = syscall_now() == static_cast<long>(SYS_write);
  }
  ASSERT_EQ(syscall_now(), static_cast<long>(SYS_write)) << "the program waits in a write";
  kill(t.pid(), SIGTERM);
  bool ended = false;
  for (int i = 0; i < 300 && !ended; ++i) {
    ended = state() == 'Z';
    if (!ended) usleep(10 * 1000);
  }
  EXPECT_TRUE(ended) << "still running 3 s after SIGTERM, state " << state();
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(t.status(), 1);
}

// A stop that cannot be caught, and someone else using the terminal
// meanwhile: on SIGCONT the program takes the terminal again and repaints
// the whole screen, in every screen.
TEST(TunelogSignalsE2E, ContinueRepaintsEveryScreenWhole) {
  for (const Screen& s : screens()) {
    SCOPED_TRACE(s.name);
    e2e::Scratch dir;
    Terminal t(e2e::tunelog_in(dir));
    ASSERT_TRUE(open_screen(t, s)) << t.screen_text();
    t.kill_signal(SIGSTOP);
    ASSERT_TRUE(t.wait_until([&] { return t.stopped(); }));
    // The screen lost, then a shell's output on the normal screen with the
    // mouse off.
    t.feed_emulator("\x1b[H\x1b[2J\x1b[?1049l\x1b[?1000l\x1b[?1006l\x1b[H\x1b[2Jhello from the shell\r\n");
    ASSERT_FALSE(t.modes().altscreen);
    t.kill_signal(SIGCONT);
    ASSERT_TRUE(t.wait_until([&] {
      return t.modes().altscreen && t.modes().mouse == VTERM_PROP_MOUSE_MOVE && s.whole(t);
    })) << t.screen_text();
    EXPECT_EQ(t.screen_text().find("hello from the shell"), std::string::npos);
    // The Alt modes asked for again, and what was saved is still the user's.
    EXPECT_EQ(e2e::alt_modes(t.output()), e2e::kAltEscape);
    t.kill_signal(SIGTERM);
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(e2e::alt_modes(t.output()), e2e::kAltUsers);
  }
}

// SIGTSTP from another process while a job-control shell runs the program
// (here a small perl stand-in that puts it in a process group of its own in
// the foreground, as a shell does): the program gives the terminal back and
// really stops; on SIGCONT it takes the terminal again, repaints it whole and
// goes on taking keys.
TEST(TunelogSignalsE2E, StopSignalGivesTheTerminalBackUntilContinued) {
  if (access("/usr/bin/perl", X_OK) != 0) GTEST_SKIP() << "perl is needed as the job-control stand-in";
  e2e::Scratch dir;
  e2e::Options o = e2e::tunelog_in(dir);
  e2e::under_job_control(o);
  Terminal t(o);
  ASSERT_TRUE(e2e::reach_main_screen(t)) << t.screen_text();
  pid_t child = 0;
  ASSERT_TRUE(t.wait_until([&] {
    std::ifstream in(dir.file("child.pid"));
    return static_cast<bool>(in >> child) && child > 0;
  }));
  auto child_stopped = [&] { return process::state(child) == 'T'; };

  t.send(keys::kDown);  // the bar on channel 2: the state to come back to
  ASSERT_TRUE(t.wait_until([&] { return t.cell(4, 6).bg.is(4) && !t.cell(3, 6).bg.is(4); }));
  std::size_t before = t.bytes_received();
  ASSERT_EQ(kill(child, SIGTSTP), 0);
  ASSERT_TRUE(t.wait_until(child_stopped));
  // What it wrote before it stopped may still be on its way.
  t.wait_until([&] { return !t.modes().altscreen && t.output().find("\x1b[?25h", before) != std::string::npos; });
  expect_given_back(t, before);

  // The alternate screen lost too, then the shell's output.
  t.feed_emulator("\x1b[?1049h\x1b[H\x1b[2J\x1b[?1049l\x1b[H\x1b[2J$ jobs\r\n[1]+  Stopped   tunelog\r\n");
  ASSERT_EQ(kill(child, SIGCONT), 0);
  ASSERT_TRUE(t.wait_until([&] {
    return t.modes().altscreen && t.modes().mouse == VTERM_PROP_MOUSE_MOVE && e2e::main_screen(t) &&
           t.cell(4, 6).bg.is(4);
  })) << t.screen_text();
  EXPECT_EQ(t.screen_text().find("Stopped"), std::string::npos);
  EXPECT_FALSE(t.line_modes().c_lflag & ISIG);
  EXPECT_EQ(e2e::alt_modes(t.output()), e2e::kAltEscape);
  t.send(keys::kDown);
  EXPECT_TRUE(t.wait_until([&] { return t.cell(5, 6).bg.is(4) && !t.cell(4, 6).bg.is(4); }));
  t.send(keys::kEsc);
  ASSERT_TRUE(t.wait_text("Do you want to exit?"));
  t.send("y");
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(t.status(), 1);
}

// A resize in every screen: the screen is drawn again whole at the new size
// and again when the old size comes back, even where the terminal lost what
// it showed.
TEST(TunelogSignalsE2E, ResizeRedrawsEveryScreenWhole) {
  for (const Screen& s : screens()) {
    SCOPED_TRACE(s.name);
    e2e::Scratch dir;
    e2e::Options o = e2e::tunelog_in(dir);
    Terminal t(o);
    ASSERT_TRUE(open_screen(t, s)) << t.screen_text();
    int rows = t.rows(), cols = t.cols();
    for (auto [r, c] : {std::pair{rows + 5, cols + 20}, std::pair{rows, cols}}) {
      SCOPED_TRACE(std::to_string(c) + "x" + std::to_string(r));
      t.feed_emulator("\x1b[H\x1b[2J");  // the terminal forgets what it showed
      t.resize(r, c);
      ASSERT_TRUE(t.wait_until([&] { return s.whole(t); })) << t.screen_text();
      // Nothing beyond the program's 80 columns.
      for (int row = 0; row < r; row += 7)
        EXPECT_EQ(e2e::cells(t, row, 80, c - 80).find_first_not_of(' '), std::string::npos);
    }
  }
}
