// The real tunelog binary ended by a signal in the middle of a save.  It runs
// under strace, which holds it for a few seconds as it enters its first
// fsync: the hidden temporary file is written by then and nothing has been
// renamed yet.  The signal goes to the program itself while it is held
// there and takes effect as the fsync returns.  Whatever the signal, the
// terminal is given back, "default.frq" keeps its bytes and no temporary
// file stays in the directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/tunelog_run.h"
#include "e2e/vterm_terminal.h"

namespace {

namespace fs = std::filesystem;
namespace keys = e2e::keys;

// How long strace holds the program at the fsync: the test finds it there
// and signals it within this time.
constexpr int kHoldSeconds = 3;

bool strace_works() {
  return access("/usr/bin/strace", X_OK) == 0 &&
         std::system("/usr/bin/strace -o /dev/null /bin/true >/dev/null 2>&1") == 0;
}

std::vector<std::string> names_in(const e2e::Scratch& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The hidden files beside "default.frq" ("." first), the temporaries a save
// writes.
std::vector<std::string> hidden_in(const e2e::Scratch& dir) {
  std::vector<std::string> hidden;
  for (const std::string& n : names_in(dir))
    if (!n.empty() && n[0] == '.') hidden.push_back(n);
  return hidden;
}

std::string proc_text(pid_t pid, const char* what) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + what);
  std::string s;
  std::getline(in, s);
  return s;
}

// The state letter of /proc/PID/stat ('t': held by its tracer).
char proc_state(pid_t pid) {
  std::string line = proc_text(pid, "stat");
  std::size_t p = line.rfind(')');
  return p != std::string::npos && p + 2 < line.size() ? line[p + 2] : '?';
}

long proc_syscall(pid_t pid) {
  std::string s = proc_text(pid, "syscall");
  return s.empty() ? -1 : std::strtol(s.c_str(), nullptr, 10);
}

// The process id in a temporary's name ".<file>.<pid>.<n>".
pid_t pid_in_name(const std::string& name) {
  std::size_t last = name.rfind('.');
  if (last == std::string::npos || last == 0) return -1;
  std::size_t before = name.rfind('.', last - 1);
  if (before == std::string::npos) return -1;
  return static_cast<pid_t>(std::atoi(name.substr(before + 1, last - before - 1).c_str()));
}

}  // namespace

// A plain save (the new table goes to a temporary renamed over the file)
// and one of a file with a second name (the old bytes are first copied to a
// temporary for "default.frq~", then the file is rewritten in place): in
// both the program is held with its temporary on the disk.  The plainly
// ending signals give exit status 1, SIGQUIT ends it by itself (no core
// file is written: the limit is 0).
TEST(SaveSignalE2E, ASignalDuringASaveRemovesTheTemporaryAndKeepsTheFile) {
  if (!strace_works()) GTEST_SKIP() << "strace is needed to hold the program inside its save";
  struct Case {
    int signal;
    bool second_name;  // "default.frq" also linked as "other.frq"
    int status;        // exit status, -1 for death by the signal
  } cases[] = {
      {SIGTERM, false, 1},
      {SIGHUP, false, 1},
      {SIGUSR1, false, 1},
      {SIGTERM, true, 1},
      {SIGQUIT, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.second_name ? ", a file with a second name" : ""));
    e2e::Scratch dir;
    dir.copy_sample("default.frq");
    if (c.second_name) fs::create_hard_link(dir.file("default.frq"), dir.file("other.frq"));
    const std::string old = dir.read_file("default.frq");
    ASSERT_GT(old.size(), 4000u);
    const std::vector<std::string> before = names_in(dir);

    e2e::Options o = e2e::tunelog_in(dir);
    o.binary = "/usr/bin/prlimit";
    o.args = {"--core=0",
              "--",
              "/usr/bin/strace",
              "-f",
              "-o",
              "/dev/null",
              "-e",
              "trace=fsync",
              "-e",
              "inject=fsync:delay_enter=" + std::to_string(kHoldSeconds) + "s:when=1",
              TUNELOG_BINARY};
    e2e::Terminal t(o);
    ASSERT_TRUE(e2e::reach_main_screen(t, 10'000)) << t.screen_text();
    // The table is empty: a finished save would change the file.
    t.send(keys::F(2));
    ASSERT_TRUE(t.wait_text("Overwrite existing file?")) << t.screen_text();
    t.send("y");
    ASSERT_TRUE(e2e::overwrite_not_loaded(t));

    // Held at the fsync of its temporary.
    pid_t program = -1;
    std::string temporary;
    ASSERT_TRUE(t.wait_until([&] {
      std::vector<std::string> hidden = hidden_in(dir);
      if (hidden.size() != 1) return false;
      temporary = hidden[0];
      program = pid_in_name(temporary);
      return program > 0 && proc_state(program) == 't' && proc_syscall(program) == static_cast<long>(SYS_fsync);
    })) << "not held in the save; files: " << testing::PrintToString(names_in(dir));
    EXPECT_EQ(proc_text(program, "comm"), "tunelog");
    EXPECT_EQ(temporary.rfind(c.second_name ? ".default.frq~." : ".default.frq.", 0), 0u) << temporary;
    EXPECT_GT(fs::file_size(dir.file(temporary)), 0u) << "the temporary is written before its fsync";

    std::size_t since = t.bytes_received();
    ASSERT_EQ(kill(program, c.signal), 0);
    ASSERT_TRUE(t.wait_exit((kHoldSeconds + 10) * 1000)) << t.screen_text();
    EXPECT_EQ(t.status(), c.status);
    if (c.status < 0) {
      EXPECT_EQ(t.term_signal(), c.signal);
    }

    // The terminal given back.
    std::string tail = t.output().substr(since);
    EXPECT_NE(tail.find("\x1b[?1049l"), std::string::npos) << "the normal screen";
    EXPECT_FALSE(t.modes().altscreen);
    EXPECT_TRUE(t.modes().cursor_visible);
    EXPECT_EQ(t.modes().mouse, 0);
    struct termios tio = t.line_modes();
    EXPECT_TRUE(tio.c_lflag & ICANON);
    EXPECT_TRUE(tio.c_lflag & ECHO);
    EXPECT_TRUE(tio.c_lflag & ISIG);

    // The file as it was, nothing else left.
    EXPECT_EQ(dir.read_file("default.frq"), old);
    if (c.second_name) {
      EXPECT_EQ(dir.read_file("other.frq"), old);
    }
    EXPECT_EQ(names_in(dir), before);
  }
}
