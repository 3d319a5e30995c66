// The real tunelog binary where it meets other processes: a print job's lp
// when a signal ends the program, and an interactive bash when the program
// is stopped by SIGTTOU or SIGTTIN (and continued in the background, and
// brought back with fg).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/tunelog_run.h"
#include "e2e/vterm_terminal.h"
#include "harness/process.h"

namespace {

namespace keys = e2e::keys;

// Running or stopped, not a zombie and not gone.
bool alive(pid_t pid) {
  char s = process::state(pid);
  return s != '?' && s != 'Z' && s != 'X';
}

// The first child of pid (from /proc), 0 when it has none.
pid_t child_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child = 0;
  in >> child;
  return child;
}

}  // namespace

// F1 with an lp that hangs; a signal then ends the program: the lp and
// what it started end with it, whether lp never reads (SIGHUP) or ignores
// SIGTERM and SIGHUP itself (SIGTERM).
TEST(StopPrintE2E, AnEndingSignalWhilePrintingEndsTheHungLp) {
  struct Case {
    int signal;
    const char* lp;  // writes its pid to "pid", its child's to "child"
  } cases[] = {
      {SIGHUP, "echo $$ > \"$dir/pid\"\nexec /bin/sleep 1000\n"},
      {SIGTERM, "trap '' TERM HUP\necho $$ > \"$dir/pid\"\n/bin/sleep 1000 &\necho $! > \"$dir/child\"\nwait\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    e2e::Scratch dir;
    e2e::Scratch bin;
    e2e::install_lp(bin, c.lp);
    e2e::Options o = e2e::tunelog_in(dir);
    o.env = {{"PATH", e2e::path_with(bin)}, {"TZ", "UTC"}};
    e2e::Terminal t(o);
    ASSERT_TRUE(e2e::reach_main_screen(t)) << t.screen_text();
    t.send(keys::F(1));
    ASSERT_TRUE(t.wait_text("Print report to printer?")) << t.screen_text();
    t.send("y");
    pid_t lp = 0, child = 0;
    ASSERT_TRUE(t.wait_until([&] {
      lp = process::read_pid(bin.file("pid"));
      child = process::read_pid(bin.file("child"));
      return lp > 0 && (c.signal != SIGTERM || child > 0);
    })) << "lp never ran";
    ASSERT_TRUE(alive(lp));
    t.kill_signal(c.signal);
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 1);
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
      gone = !alive(lp) && (child == 0 || !alive(child));
      if (!gone) usleep(10'000);
    }
    EXPECT_TRUE(gone) << "lp or its child outlived the program";
    for (pid_t p : {lp, child})
      if (p > 0 && alive(p)) kill(p, SIGKILL);
  }
}

// Under an interactive bash, SIGTTOU or SIGTTIN sent by hand: the program
// gives the terminal back and stops, and bash's prompt is on the normal
// screen with the mouse off.  Continued in the background (bg, with
// tostop set) it stops again without taking the terminal.  fg brings it
// back, repainted whole, and it goes on taking keys.
TEST(StopPrintE2E, SigttouAndSigttinUnderBashAreLikeCtrlZ) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "bash is needed";
  for (int sig : {SIGTTOU, SIGTTIN}) {
    SCOPED_TRACE(strsignal(sig));
    e2e::Scratch dir;
    e2e::Options o = e2e::tunelog_in(dir);
    o.binary = "/bin/bash";
    o.args = {"--norc", "--noprofile", "-i"};
    o.env = {{"PS1", "bash$ "}, {"HISTFILE", "/dev/null"}};
    e2e::Terminal t(o);
    ASSERT_TRUE(t.wait_text("bash$")) << t.screen_text();
    t.send(std::string("stty tostop; ") + TUNELOG_BINARY + "\r");
    ASSERT_TRUE(e2e::reach_main_screen(t, 10'000)) << t.screen_text();
    const pid_t program = child_of(t.pid());
    ASSERT_GT(program, 0);
    t.send(keys::kDown);  // the bar on channel 2: the state to come back to
    ASSERT_TRUE(t.wait_until([&] { return t.cell(4, 6).bg.is(4) && !t.cell(3, 6).bg.is(4); }));

    ASSERT_EQ(kill(program, sig), 0);
    ASSERT_TRUE(t.wait_until([&] { return process::state(program) == 'T'; })) << "not stopped";
    ASSERT_TRUE(t.wait_until([&] {
      return !t.modes().altscreen && t.modes().mouse == 0 && t.modes().cursor_visible &&
             t.screen_text().find("Stopped") != std::string::npos;
    })) << t.screen_text();
    EXPECT_TRUE(t.line_modes().c_lflag & ISIG) << "the shell's modes (readline leaves ICANON off)";

    // Continued in the background: taking the terminal would stop it at
    // once (SIGTTOU), and it must stop without showing anything.
    std::size_t before = t.bytes_received();
    t.send("bg\r");
    ASSERT_TRUE(t.wait_until([&] {
      return t.output().find("bash$", before) != std::string::npos && process::state(program) == 'T';
    })) << t.screen_text();
    e2e::settle(t);
    EXPECT_FALSE(t.modes().altscreen) << t.screen_text();
    EXPECT_EQ(t.modes().mouse, 0);

    t.send("fg\r");
    ASSERT_TRUE(t.wait_until([&] {
      return t.modes().altscreen && t.modes().mouse != 0 && e2e::main_screen(t) && t.cell(4, 6).bg.is(4);
    }, 10'000)) << t.screen_text();
    t.send(keys::kDown);
    EXPECT_TRUE(t.wait_until([&] { return t.cell(5, 6).bg.is(4) && !t.cell(4, 6).bg.is(4); }));
    t.send(keys::kEsc);
    ASSERT_TRUE(t.wait_text("Do you want to exit?"));
    t.send("y");
    ASSERT_TRUE(t.wait_until([&] { return !alive(program); }));
    ASSERT_TRUE(t.wait_until([&] { return !t.modes().altscreen && t.modes().mouse == 0; }));
    t.send("exit\r");
    ASSERT_TRUE(t.wait_exit());
  }
}
