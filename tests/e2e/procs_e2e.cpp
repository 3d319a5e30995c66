// The real binary and the processes it starts: an `lp` that is slow or never
// finishes, and an F9 shell that stops itself, with and without a
// job-control shell above the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "e2e/tunelog_run.h"
#include "harness/process.h"

namespace {

using e2e::Scratch;
using e2e::Terminal;
namespace keys = e2e::keys;

using e2e::file_exists;
using process::read_pid;

// `bin` first on PATH.
e2e::Options with_bin(const Scratch& cwd, const Scratch& bin) {
  e2e::Options o = e2e::tunelog_in(cwd);
  o.env = {{"PATH", e2e::path_with(bin)}};
  return o;
}

// The highlight bar (blue background) stands on the left column's row.
bool bar_on(const Terminal& t, int row) { return t.cell(row, 6).bg.is(4); }

// F1 answered yes; true once the printing notice is up.
bool start_printing(Terminal& t) {
  t.send(keys::F(1));
  if (!t.wait_text("Print report to printer?")) return false;
  t.send("y");
  return t.wait_until([&] { return e2e::main_screen(t, "Printing..."); });
}

// The keys the printing tests type while the job is out, and what they do
// once they act: the bar two rows down (from channel 1) and Q typed there.
void type_down_down_q(Terminal& t) {
  t.send(keys::kDown);
  t.send(keys::kDown);
  t.send("Q");
}
bool down_down_q_acted(Terminal& t) { return e2e::main_screen(t) && bar_on(t, 5) && e2e::cells(t, 5, 6, 2) == "Q "; }

}  // namespace

// An lp that takes its time: the notice stands until it is done, and keys
// typed meanwhile act afterwards, in order.
TEST(ProcsE2E, KeysTypedWhilePrintingActAfterwards) {
  Scratch dir, bin;
  e2e::install_lp(bin, "cat > \"$dir/job\"\nsleep 3\n: > \"$dir/done\"\nexit 0\n");
  Terminal t(with_bin(dir, bin));
  ASSERT_TRUE(e2e::reach_main_screen(t)) << t.screen_text();
  ASSERT_TRUE(bar_on(t, 3));

  ASSERT_TRUE(start_printing(t)) << t.screen_text();
  type_down_down_q(t);
  e2e::settle(t);
  ASSERT_FALSE(file_exists(bin.file("done").string())) << "lp finished before the keys were typed";
  EXPECT_TRUE(e2e::main_screen(t, "Printing...")) << "the keys acted during the print\n" << t.screen_text();
  EXPECT_TRUE(bar_on(t, 3)) << t.screen_text();

  // Once lp is done: the box gone, the bar two rows down, Q typed there.
  ASSERT_TRUE(t.wait_until([&] { return down_down_q_acted(t); }, 10'000)) << t.screen_text();
  EXPECT_TRUE(file_exists(bin.file("done").string()));
  EXPECT_FALSE(bar_on(t, 3));
  EXPECT_EQ(t.screen_text().find("Printer not ready"), std::string::npos);
  EXPECT_GT(e2e::read_file(bin.file("job").string()).size(), 1000u);
  ASSERT_NO_FATAL_FAILURE(e2e::quit_by_esc(t, true));
  e2e::expect_quit_and_given_back(t);
}

// An lp that takes its time and then fails: the keys typed meanwhile do not
// close "Printer not ready" unseen; it stays until a key typed after it, and
// then those keys act, in order.
TEST(ProcsE2E, KeysTypedBeforeAFailedPrintActAfterItsNotice) {
  Scratch dir, bin;
  e2e::install_lp(bin, "cat > /dev/null\nsleep 2\nexit 1\n");
  Terminal t(with_bin(dir, bin));
  ASSERT_TRUE(e2e::reach_main_screen(t)) << t.screen_text();
  ASSERT_TRUE(bar_on(t, 3));

  ASSERT_TRUE(start_printing(t)) << t.screen_text();
  type_down_down_q(t);
  ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t, "Printer not ready"); }, 10'000)) << t.screen_text();
  e2e::settle(t);
  EXPECT_TRUE(e2e::main_screen(t, "Printer not ready")) << "the notice closed unseen\n" << t.screen_text();
  EXPECT_TRUE(bar_on(t, 3)) << "the keys acted before the notice closed\n" << t.screen_text();

  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_until([&] { return down_down_q_acted(t); }, 10'000)) << t.screen_text();
  EXPECT_EQ(t.screen_text().find("Printer not ready"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(e2e::quit_by_esc(t, true));
  e2e::expect_quit_and_given_back(t);
}

// An lp that never finishes and ignores SIGTERM: after the program's own
// bound "Printer not ready", and lp is gone (killed and reaped).
TEST(ProcsE2E, AnLpThatNeverFinishesIsEndedAfterTheBound) {
  Scratch dir, bin;
  e2e::install_lp(bin, "trap '' TERM\necho $$ > \"$dir/pid\"\nexec sleep 1000\n");
  Terminal t(with_bin(dir, bin));
  ASSERT_TRUE(e2e::reach_main_screen(t)) << t.screen_text();
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(start_printing(t)) << t.screen_text();
  ASSERT_TRUE(t.wait_until([&] { return file_exists(bin.file("pid").string()); }));
  pid_t lp = read_pid(bin.file("pid").string());
  ASSERT_GT(lp, 0);
  long ticks_before = t.cpu_ticks();

  ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t, "Printer not ready"); }, 60'000)) << t.screen_text();
  auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(took, 29) << "gave up before its time";
  EXPECT_LE(took, 45);
  // The wait sleeps: a loop that spun would use the whole 30 s.
  long ticks = t.cpu_ticks() - ticks_before;
  EXPECT_LT(ticks, sysconf(_SC_CLK_TCK)) << "CPU time while waiting for lp, in clock ticks";
  std::printf("CPU while waiting 30 s for lp: %ld clock ticks\n", ticks);
  EXPECT_FALSE(process::exists(lp)) << "lp left running or unreaped";
  if (process::exists(lp)) kill(lp, SIGKILL);

  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t); })) << t.screen_text();
  t.send(keys::kDown);
  EXPECT_TRUE(t.wait_until([&] { return bar_on(t, 4); })) << "the program takes keys again";
}

namespace {

// A shell of the test's own that stops itself, and once continued says so
// and waits for a line before it ends.
std::string stopping_shell(const Scratch& dir) {
  dir.write_file("stops.sh",
            "#!/bin/sh\necho $$ > \"" + dir.file("shell.pid").string() +
                "\"\necho SHELL-STOPPING\nkill -STOP $$\necho SHELL-BACK\nread x\nexit 0\n",
            true);
  return dir.file("stops.sh").string();
}

// Back from F9: the main screen whole, the bar where it was, keys taken.
void expect_back_and_answering(Terminal& t) {
  ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t) && bar_on(t, 3); })) << t.screen_text();
  EXPECT_TRUE(t.modes().altscreen);
  t.send(keys::kDown);
  EXPECT_TRUE(t.wait_until([&] { return bar_on(t, 4); })) << t.screen_text();
}

}  // namespace

// The program in a session of its own with nothing above it that has job
// control: a stop of the shell cannot stop the program, so it continues
// the shell at once; with a stand-in, and with bash's own `suspend`.
TEST(ProcsE2E, AShellThatStopsItselfIsContinuedWithoutJobControl) {
  struct Case {
    const char* what;
    bool bash;
  } cases[] = {{"a shell that stops itself", false}, {"bash's suspend", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.bash && access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
    Scratch dir;
    e2e::Options o = e2e::tunelog_in(dir);
    o.env = {{"SHELL", c.bash ? "/bin/bash" : stopping_shell(dir)}, {"HOME", dir.path().string()}};
    Terminal t(o);
    ASSERT_TRUE(e2e::reach_main_screen(t)) << t.screen_text();
    t.send(keys::F(9));
    if (c.bash) {
      // The prompt first: keys typed before the shell runs go to the program.
      ASSERT_TRUE(t.wait_until([&] { return t.row_text(0).rfind("Type \"exit\"", 0) == 0 && !t.row_text(2).empty(); }))
          << t.screen_text();
      t.send("suspend\r");
      t.send("echo SHELL-$((6*7))\r");
      ASSERT_TRUE(t.wait_text("SHELL-42")) << "bash was left stopped\n" << t.screen_text();
      EXPECT_EQ(t.screen_text().find("suspend:"), std::string::npos) << "bash refused to stop\n" << t.screen_text();
      t.send("exit\r");
    } else {
      ASSERT_TRUE(t.wait_text("SHELL-BACK")) << "the shell was left stopped\n" << t.screen_text();
      t.send("\r");
    }
    expect_back_and_answering(t);
    ASSERT_NO_FATAL_FAILURE(e2e::quit_by_esc(t));
    e2e::expect_quit_and_given_back(t);
  }
}

// Under a job-control shell (a small perl stand-in that runs the program
// as a foreground job, takes the terminal when it stops and gives it back
// with SIGCONT when told to bring it to the foreground): the program stops
// with its shell, and once continued continues the shell.
TEST(ProcsE2E, UnderJobControlTheProgramStopsWithItsShell) {
  if (access("/usr/bin/perl", X_OK) != 0) GTEST_SKIP() << "perl is needed as the job-control stand-in";
  Scratch dir;
  e2e::Options o = e2e::tunelog_in(dir);
  o.env = {{"SHELL", stopping_shell(dir)}};
  e2e::under_job_control(o, R"(
        tcsetpgrp(0, getpgrp());
        open(my $s, '>', 'stopped'); close($s);
        select(undef, undef, undef, 0.01) until -e 'fg';
        unlink('fg', 'stopped');
        tcsetpgrp(0, $pid);
        kill('CONT', -$pid);)");
  Terminal t(o);
  ASSERT_TRUE(e2e::reach_main_screen(t)) << t.screen_text();
  pid_t program = 0;
  ASSERT_TRUE(t.wait_until([&] { return (program = read_pid(dir.file("child.pid").string())) > 0; }));

  t.send(keys::F(9));
  ASSERT_TRUE(t.wait_text("SHELL-STOPPING")) << t.screen_text();
  ASSERT_TRUE(t.wait_until([&] { return file_exists(dir.file("stopped").string()); })) << "the program did not stop";
  EXPECT_EQ(process::state(program), 'T');
  EXPECT_EQ(process::state(read_pid(dir.file("shell.pid").string())), 'T') << "the shell is still stopped";
  t.pump(200);
  EXPECT_EQ(t.screen_text().find("SHELL-BACK"), std::string::npos);

  e2e::write_file(dir.file("fg").string(), "");  // brought to the foreground again
  ASSERT_TRUE(t.wait_text("SHELL-BACK")) << "the shell was not continued\n" << t.screen_text();
  t.send("\r");
  expect_back_and_answering(t);
  ASSERT_NO_FATAL_FAILURE(e2e::quit_by_esc(t));
  EXPECT_EQ(t.status(), 1);
}
