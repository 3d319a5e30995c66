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

namespace {

using e2e::Scratch;
using e2e::Terminal;
namespace keys = e2e::keys;

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

pid_t read_pid(const std::string& path) {
  pid_t pid = 0;
  std::ifstream(path) >> pid;
  return pid;
}

// A process of that id exists, running, stopped or unreaped.
bool process_exists(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH); }

// `bin` first on PATH.
e2e::Options with_bin(const Scratch& cwd, const Scratch& bin) {
  e2e::Options o = e2e::tunelog_in(cwd);
  const char* path = std::getenv("PATH");
  o.env = {{"PATH", bin.path + ":" + (path ? path : "/usr/bin:/bin")}};
  return o;
}

void install_lp(const Scratch& bin, const std::string& body) {
  bin.write("lp", "#!/bin/sh\ndir=\"" + bin.path + "\"\n" + body, true);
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

}  // namespace

// An lp that takes its time: the notice stands until it is done, and keys
// typed meanwhile act afterwards, in order.
TEST(ProcsE2E, KeysTypedWhilePrintingActAfterwards) {
  Scratch dir, bin;
  install_lp(bin, "cat > \"$dir/job\"\nsleep 2\n: > \"$dir/done\"\nexit 0\n");
  Terminal t(with_bin(dir, bin));
  ASSERT_TRUE(e2e::reach_main_screen(t)) << t.screen_text();
  ASSERT_TRUE(bar_on(t, 3));

  ASSERT_TRUE(start_printing(t)) << t.screen_text();
  t.send(keys::kDown);
  t.send(keys::kDown);
  t.send("Q");
  e2e::settle(t);
  ASSERT_FALSE(file_exists(bin.file("done"))) << "lp finished before the keys were typed";
  EXPECT_TRUE(e2e::main_screen(t, "Printing...")) << "the keys acted during the print\n" << t.screen_text();
  EXPECT_TRUE(bar_on(t, 3)) << t.screen_text();

  // Once lp is done: the box gone, the bar two rows down, Q typed there.
  ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t) && bar_on(t, 5) && e2e::cells(t, 5, 6, 2) == "Q "; },
                           10'000))
      << t.screen_text();
  EXPECT_TRUE(file_exists(bin.file("done")));
  EXPECT_FALSE(bar_on(t, 3));
  EXPECT_EQ(t.screen_text().find("Printer not ready"), std::string::npos);
  EXPECT_GT(e2e::read_file(bin.file("job")).size(), 1000u);
  t.send(keys::kEsc);
  ASSERT_TRUE(t.wait_text("Do you want to exit?"));
  t.send("y");
  ASSERT_TRUE(t.wait_exit());
  e2e::expect_quit_and_given_back(t);
}

// An lp that never finishes and ignores SIGTERM: after the program's own
// bound "Printer not ready", and lp is gone (killed and reaped).
TEST(ProcsE2E, AnLpThatNeverFinishesIsEndedAfterTheBound) {
  Scratch dir, bin;
  install_lp(bin, "trap '' TERM\necho $$ > \"$dir/pid\"\nexec sleep 1000\n");
  Terminal t(with_bin(dir, bin));
  ASSERT_TRUE(e2e::reach_main_screen(t)) << t.screen_text();
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(start_printing(t)) << t.screen_text();
  ASSERT_TRUE(t.wait_until([&] { return file_exists(bin.file("pid")); }));
  pid_t lp = read_pid(bin.file("pid"));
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
  EXPECT_FALSE(process_exists(lp)) << "lp left running or unreaped";
  if (process_exists(lp)) kill(lp, SIGKILL);

  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t); })) << t.screen_text();
  t.send(keys::kDown);
  EXPECT_TRUE(t.wait_until([&] { return bar_on(t, 4); })) << "the program takes keys again";
}
