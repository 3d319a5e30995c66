// The real tunelog binary with a signal injected at one system call of its
// save (strace attached to the running program: link, fsync, rename,
// ftruncate, or a write to one of the save's files), for a plain file
// (renamed over) and one with a second name (rewritten in place).  Each
// leaves the directory as it was, the file whole (old or new), its backup
// whole, and the terminal given back.  And an I/O error injected part way
// through F3's read of the file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e/tunelog_run.h"
#include "e2e/vterm_terminal.h"
#include "harness/process.h"

namespace {

namespace fs = std::filesystem;
namespace keys = e2e::keys;

bool strace_works() {
  return access("/usr/bin/strace", X_OK) == 0 &&
         std::system("/usr/bin/strace -o /dev/null /bin/true >/dev/null 2>&1") == 0;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The tracer's pid in /proc/PID/status (0: none).
long tracer_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("TracerPid:", 0) == 0) return std::atol(line.c_str() + 10);
  return 0;
}

pid_t start_strace(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    process::exec_args(args);
  }
  return pid;
}

}  // namespace

TEST(SaveInjectE2E, ASignalAtEachSystemCallOfASaveLeavesWholeFiles) {
  if (!strace_works()) GTEST_SKIP() << "strace is needed to inject the signals";
  enum class File { temporary, backup_copy, itself };  // whose writes count, for write
  enum class Want { old_file, new_file };
  struct Case {
    const char* syscall;
    int when;
    int signal;
    bool linked;  // "default.frq" also linked as "other.frq": rewritten in place
    File writes;
    Want want;
  } cases[] = {
      {"write", 1, SIGTERM, false, File::temporary, Want::old_file},
      {"fsync", 1, SIGHUP, false, File::temporary, Want::old_file},
      {"link,linkat", 1, SIGINT, false, File::temporary, Want::old_file},
      {"rename,renameat,renameat2", 1, SIGUSR1, false, File::temporary, Want::old_file},
      {"rename,renameat,renameat2", 2, SIGTERM, false, File::temporary, Want::new_file},
      {"write", 1, SIGTERM, true, File::backup_copy, Want::old_file},
      {"rename,renameat,renameat2", 1, SIGQUIT, true, File::temporary, Want::old_file},
      {"write", 1, SIGTERM, true, File::itself, Want::new_file},
      {"ftruncate", 1, SIGHUP, true, File::temporary, Want::new_file},
      {"fsync", 3, SIGUSR2, true, File::temporary, Want::new_file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " at " + c.syscall + " #" + std::to_string(c.when) +
                 (c.linked ? ", a file with a second name" : ", a plain file"));
    e2e::Scratch dir;
    dir.copy_sample("default.frq");
    if (c.linked) fs::create_hard_link(dir.file("default.frq"), dir.file("other.frq"));
    const std::string old = dir.read_file("default.frq");
    const std::vector<std::string> before = names_in(dir.path());

    e2e::Options o = e2e::tunelog_in(dir);
    o.binary = "/usr/bin/prlimit";  // execs the program: the same pid
    o.args = {"--core=0", "--", TUNELOG_BINARY};
    e2e::Terminal t(o);
    ASSERT_TRUE(e2e::reach_main_screen(t, 10'000)) << t.screen_text();
    const pid_t program = t.pid();

    const std::string where = fs::canonical(dir.path()).string();
    std::vector<std::string> args = {"/usr/bin/strace", "-o", "/dev/null", "-p", std::to_string(program),
                                     "-e", std::string("trace=") + c.syscall, "-e",
                                     std::string("inject=") + c.syscall + ":signal=" + std::to_string(c.signal) +
                                         ":when=" + std::to_string(c.when)};
    if (std::string(c.syscall) == "write") {
      const std::string pid = std::to_string(program);
      args.push_back("-P");
      args.push_back(c.writes == File::temporary     ? where + "/.default.frq." + pid + ".1"
                     : c.writes == File::backup_copy ? where + "/.default.frq~." + pid + ".1"
                                                     : where + "/default.frq");
    }
    pid_t tracer = start_strace(args);
    ASSERT_TRUE(t.wait_until([&] { return tracer_of(program) == tracer; }, 10'000)) << "strace did not attach";

    // The table is empty: a finished save changes the file.
    t.send(keys::F(2));
    ASSERT_TRUE(t.wait_text("Overwrite existing file?")) << t.screen_text();
    t.send("y");
    ASSERT_TRUE(e2e::overwrite_not_loaded(t));
    ASSERT_TRUE(t.wait_exit(15'000)) << t.screen_text();
    int status = 0;
    waitpid(tracer, &status, 0);
    if (c.signal == SIGQUIT) {
      EXPECT_EQ(t.term_signal(), SIGQUIT);
    } else {
      EXPECT_EQ(t.status(), 1);
    }
    EXPECT_FALSE(t.modes().altscreen) << "the terminal given back";
    EXPECT_EQ(t.modes().mouse, 0);

    std::vector<std::string> after = names_in(dir.path());
    after.erase(std::remove(after.begin(), after.end(), "default.frq~"), after.end());
    EXPECT_EQ(after, before) << "nothing hidden left";
    const std::string now = dir.read_file("default.frq");
    EXPECT_EQ(now, c.want == Want::old_file ? old : e2e::channel_file({}));
    if (fs::exists(dir.file("default.frq~"))) {
      EXPECT_EQ(dir.read_file("default.frq~"), old);
    }
    if (c.linked) {
      EXPECT_EQ(dir.read_file("other.frq"), now) << "the hard link holds";
    }
  }
}

// An I/O error part way through F3's read (strace fails the file's reads
// after the first): "File not read", and the table is as it was, with no
// step to undo and the file not taken for loaded: F2 still asks about the
// change since the load that worked.
TEST(SaveInjectE2E, AReadErrorPartWayThroughF3LeavesTheTableAsItWas) {
  if (!strace_works()) GTEST_SKIP() << "strace is needed to inject the error";
  e2e::Scratch dir;
  dir.write_file("default.frq", e2e::channel_file({{1, {"Old one", "150.000000"}}, {2, {"Old two", "151.000000"}}}));
  e2e::Terminal t(e2e::tunelog_in(dir));
  ASSERT_TRUE(e2e::reach_main_screen(t, 10'000)) << t.screen_text();
  t.send(keys::F(3));
  ASSERT_TRUE(t.wait_text("Open default file?")) << t.screen_text();
  t.send("y");
  ASSERT_TRUE(t.wait_until([&] { return t.row_text(3).find("Old one") != std::string::npos; })) << t.screen_text();

  // A new list whose first description is longer than any first read: the
  // error comes inside channel 1, every other channel still to come.
  std::map<int, std::pair<std::string, std::string>> records;
  for (int n = 1; n <= 400; ++n) records[n] = {"New " + std::to_string(n), "160.000000"};
  records[1].first = "New one" + std::string(1 << 20, 'x');
  const std::string list = e2e::channel_file(records);
  dir.write_file("default.frq", list);

  const pid_t program = t.pid();
  const std::string file = fs::canonical(dir.path()).string() + "/default.frq";
  pid_t tracer = start_strace({"/usr/bin/strace", "-o", "/dev/null", "-p", std::to_string(program), "-e", "trace=read",
                               "-e", "inject=read:error=EIO:when=2+", "-P", file});
  ASSERT_TRUE(t.wait_until([&] { return tracer_of(program) == tracer; }, 10'000)) << "strace did not attach";
  t.send(keys::F(3));
  ASSERT_TRUE(t.wait_text("Open default file?")) << t.screen_text();
  t.send("y");
  const bool said = t.wait_until([&] { return e2e::main_screen(t, "File not read"); });
  kill(tracer, SIGTERM);
  int status = 0;
  waitpid(tracer, &status, 0);
  ASSERT_TRUE(said) << t.screen_text();
  ASSERT_TRUE(t.wait_until([&] { return tracer_of(program) == 0; }, 10'000)) << "strace did not let go";
  t.send(" ");
  ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t); })) << t.screen_text();
  EXPECT_NE(t.row_text(3).find("Old one"), std::string::npos) << t.screen_text();
  EXPECT_NE(t.row_text(4).find("Old two"), std::string::npos) << t.screen_text();
  EXPECT_EQ(t.screen_text().find("New "), std::string::npos) << t.screen_text();

  // Ctrl+Z takes back the load that worked: the failed one left no step.
  t.send("\x1a");
  ASSERT_TRUE(t.wait_until([&] { return t.row_text(3).find("Old one") == std::string::npos; })) << t.screen_text();
  EXPECT_EQ(t.screen_text().find("New "), std::string::npos) << t.screen_text();
  EXPECT_EQ(t.row_text(4).find("Old two"), std::string::npos) << t.screen_text();
  t.send("\x19");  // Ctrl+Y: the old list again
  ASSERT_TRUE(t.wait_until([&] { return t.row_text(3).find("Old one") != std::string::npos; })) << t.screen_text();

  // The file is not the one last loaded: F2 asks before saving over it.
  t.send(keys::F(2));
  ASSERT_TRUE(t.wait_text("Overwrite existing file?")) << t.screen_text();
  t.send("y");
  ASSERT_TRUE(t.wait_text("changed since")) << t.screen_text();
  t.send("n");
  ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t); })) << t.screen_text();
  EXPECT_EQ(dir.read_file("default.frq"), list);
}
