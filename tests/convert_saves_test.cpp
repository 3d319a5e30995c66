// tunelog-convert's import as a hostile environment meets it: a signal at
// each system call of its save (injected by strace), an OUT that appears
// while a FIFO source is still arriving, a rewrite in place that must cut
// the longer old file.  The real command, in a process of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/scratch.h"

namespace fs = std::filesystem;

namespace {

const char* const kConvert = TUNELOG_BUILD_DIR "/tunelog-convert";

const char kChirp[] = "Location,Name,Frequency\n1,Calling,146.52\n400,Last,154.43\n";

// What the import of kChirp writes.
std::string imported() {
  std::string s = "Calling\n146.520004\n";
  for (int n = 2; n < 400; ++n) s += "\n0.000000\n";
  return s + "Last\n154.429993\n";
}

// A channel file longer than what the import writes.
std::string long_list() {
  std::string s;
  for (int n = 1; n <= 400; ++n) s += "A description of 24 char\n1234.500000\n";
  return s;
}

// Runs argv (the command first) in the scratch directory, standard error to
// "err.txt"; the wait status.
int run_command(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    struct rlimit no_core = {0, 0};  // SIGQUIT and SIGXCPU leave no core file in the directory
    setrlimit(RLIMIT_CORE, &no_core);
    int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

bool strace_works() {
  return access("/usr/bin/strace", X_OK) == 0 &&
         std::system("/usr/bin/strace -o /dev/null /bin/true >/dev/null 2>&1") == 0;
}

}  // namespace

// A signal at the n-th call of each system call an import's save makes,
// for a new OUT, over an existing one (--force) and over one with a second
// name (rewritten in place).  Whatever the signal, the command ends by it,
// nothing hidden is left, OUT is the old file or the new one whole, and a
// backup is the old file whole.  Inside the rewrite in place the signal
// waits until the rewrite is done.
TEST(ConvertSaveSignals, ASignalAtEachSystemCallOfTheSaveLeavesWholeFiles) {
  if (!strace_works()) GTEST_SKIP() << "strace is needed to inject the signals";
  enum class Out { none, plain, linked };
  enum class Want { either, old_file, new_file };
  struct Case {
    const char* syscall;  // strace's set
    int when;
    int signal;
    Out out;
    Want want;
  } cases[] = {
      // The first write is the import's summary line on standard error.
      {"write", 2, SIGUSR1, Out::none, Want::old_file},
      {"fsync", 1, SIGINT, Out::none, Want::old_file},
      {"rename,renameat,renameat2", 1, SIGTERM, Out::none, Want::new_file},
      {"write", 2, SIGQUIT, Out::plain, Want::old_file},
      {"fsync", 1, SIGALRM, Out::plain, Want::old_file},
      {"link,linkat", 1, SIGINT, Out::plain, Want::old_file},
      {"link,linkat", 1, SIGHUP, Out::plain, Want::old_file},
      {"rename,renameat,renameat2", 1, SIGTERM, Out::plain, Want::old_file},
      {"rename,renameat,renameat2", 2, SIGPIPE, Out::plain, Want::new_file},
      {"write", 2, SIGVTALRM, Out::linked, Want::old_file},
      {"fsync", 1, SIGPROF, Out::linked, Want::old_file},
      {"rename,renameat,renameat2", 1, SIGXCPU, Out::linked, Want::old_file},
      {"write", 3, SIGPWR, Out::linked, Want::old_file},  // the copy takes two writes
      {"write", 4, SIGIO, Out::linked, Want::new_file},
      {"ftruncate", 1, SIGTERM, Out::linked, Want::new_file},
      {"fsync", 3, SIGUSR2, Out::linked, Want::new_file},
  };
  for (const Case& c : cases) {
    const char* kind = c.out == Out::none ? "a new OUT" : c.out == Out::plain ? "over OUT" : "over a linked OUT";
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " at " + c.syscall + " #" + std::to_string(c.when) + ", " +
                 kind);
    scratch::ScratchDir dir("convert-inject", scratch::ScratchDir::Cwd::Enter);
    scratch::write_file("a.csv", kChirp);
    const std::string old = long_list();
    if (c.out != Out::none) scratch::write_file("out.frq", old);
    if (c.out == Out::linked) fs::create_hard_link("out.frq", "other.frq");
    std::vector<std::string> before = names_in(dir.path());
    before.push_back("err.txt");
    std::sort(before.begin(), before.end());

    std::vector<std::string> args = {"/usr/bin/strace", "-f", "-o", "/dev/null", "-e",
                                     std::string("trace=") + c.syscall, "-e",
                                     std::string("inject=") + c.syscall + ":signal=" + std::to_string(c.signal) +
                                         ":when=" + std::to_string(c.when),
                                     kConvert, "import", "chirp", "a.csv", "-o", "out.frq"};
    if (c.out != Out::none) args.push_back("--force");
    alarm(30);  // bounded: a hung command fails the test instead of the suite's time-out
    int status = run_command(args);
    alarm(0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status) << ": " << scratch::read_file("err.txt");
    EXPECT_EQ(WTERMSIG(status), c.signal);

    std::vector<std::string> after = names_in(dir.path());
    after.erase(std::remove(after.begin(), after.end(), "out.frq~"), after.end());
    if (c.out == Out::none && c.want == Want::new_file) {
      before.push_back("out.frq");
      std::sort(before.begin(), before.end());
    }
    EXPECT_EQ(after, before) << "nothing hidden left";
    if (fs::exists("out.frq")) {
      std::string now = scratch::read_file("out.frq");
      if (c.want == Want::old_file) {
        EXPECT_EQ(now, old);
      }
      if (c.want == Want::new_file) {
        EXPECT_EQ(now, imported());
      }
    }
    if (fs::exists("out.frq~")) {
      EXPECT_EQ(scratch::read_file("out.frq~"), old);
    }
    if (c.out == Out::linked) {
      EXPECT_EQ(scratch::read_file("other.frq"), scratch::read_file("out.frq")) << "the hard link holds";
    }
  }
}

// Without --force, an OUT that appears after the command looked (its
// source, a FIFO, still arriving) is not replaced: exit 1, "OUT exists",
// and nothing of the import's is left.
TEST(ConvertSaveSignals, AnOutThatAppearsWhileTheSourceArrivesIsNotReplaced) {
  scratch::ScratchDir dir("convert-fifo", scratch::ScratchDir::Cwd::Enter);
  ASSERT_EQ(mkfifo("source.csv", 0600), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, STDERR_FILENO);
    execl(kConvert, kConvert, "import", "chirp", "source.csv", "-o", "out.frq", static_cast<char*>(nullptr));
    _exit(127);
  }
  alarm(30);
  // Opened once the command reads the source: it has looked for OUT by then.
  int fifo = open("source.csv", O_WRONLY);
  ASSERT_GE(fifo, 0);
  const std::string chirp = kChirp;
  ASSERT_EQ(write(fifo, chirp.data(), 20), 20);
  const std::string theirs = "someone else's list\n150.000000\n";
  scratch::write_file("out.frq", theirs);
  ASSERT_EQ(write(fifo, chirp.data() + 20, chirp.size() - 20), static_cast<ssize_t>(chirp.size() - 20));
  close(fifo);
  int status = 0;
  waitpid(pid, &status, 0);
  alarm(0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(scratch::read_file("err.txt").find("out.frq exists"), std::string::npos) << scratch::read_file("err.txt");
  EXPECT_EQ(scratch::read_file("out.frq"), theirs);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"err.txt", "out.frq", "source.csv"}));

  // With no OUT appearing, the same import writes it.
  fs::remove("out.frq");
  scratch::write_file("list.csv", kChirp);
  status = run_command({kConvert, "import", "chirp", "list.csv", "-o", "out.frq"});
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(scratch::read_file("out.frq"), imported());
}

// --force over an OUT with a second name rewrites it in place; the old
// file is longer, and the rewrite cuts it to the new length.
TEST(ConvertSaveSignals, AnImportInPlaceOverALongerFileCutsIt) {
  scratch::ScratchDir dir("convert-short", scratch::ScratchDir::Cwd::Enter);
  scratch::write_file("a.csv", kChirp);
  scratch::write_file("out.frq", long_list());
  fs::create_hard_link("out.frq", "other.frq");
  struct stat before;
  ASSERT_EQ(stat("out.frq", &before), 0);
  int status = run_command({kConvert, "import", "chirp", "a.csv", "-o", "out.frq", "--force"});
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << scratch::read_file("err.txt");
  ASSERT_LT(imported().size(), long_list().size());
  EXPECT_EQ(scratch::read_file("out.frq"), imported());
  EXPECT_EQ(scratch::read_file("other.frq"), imported());
  EXPECT_EQ(scratch::read_file("out.frq~"), long_list());
  struct stat now;
  ASSERT_EQ(stat("out.frq", &now), 0);
  EXPECT_EQ(now.st_ino, before.st_ino);
}
