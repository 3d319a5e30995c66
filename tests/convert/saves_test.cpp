// tunelog-convert's import as a hostile environment meets it: a signal at
// each system call of its save (injected by strace), an OUT that appears
// while a FIFO source is still arriving, a rewrite in place that must cut
// the longer old file, a file system that refuses permissions or locks.
// The real command, in a process of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "harness/command_output.h"
#include "harness/process.h"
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

using Environment = std::vector<std::pair<std::string, std::string>>;

pid_t start_command(const std::vector<std::string>& args, const std::string& err_file, rlim_t fsize,
                    const char* preload, const Environment& env);

pid_t start_command(const std::vector<std::string>& args, const std::string& err_file, rlim_t fsize = RLIM_INFINITY,
                    const char* preload = nullptr, const char* var = nullptr, const char* value = nullptr) {
  Environment env;
  if (var) env.emplace_back(var, value);
  return start_command(args, err_file, fsize, preload, env);
}

// Runs argv (the command first) in the scratch directory, standard error to
// "err.txt"; the wait status.
int run_command(const std::vector<std::string>& args) {
  int status = 0;
  waitpid(start_command(args, "err.txt"), &status, 0);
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

namespace {

// Starts the command (argv, the command first) in the scratch directory,
// standard error to err_file; a file-size limit in bytes where given, and
// LD_PRELOAD and one variable set where given.  The pid.
pid_t start_command(const std::vector<std::string>& args, const std::string& err_file, rlim_t fsize,
                    const char* preload, const Environment& env) {
  pid_t pid = fork();
  if (pid == 0) {
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    struct rlimit no_core = {0, 0};  // SIGQUIT and SIGXCPU leave no core file in the directory
    setrlimit(RLIMIT_CORE, &no_core);
    if (fsize != RLIM_INFINITY) {
      struct rlimit limit = {fsize, fsize};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (preload) {
      setenv("LD_PRELOAD", preload, 1);
      // The sanitized build's runtime comes second then; and its leak check
      // cannot work in a pid namespace whose /proc it does not see.
      setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
    }
    for (const auto& [var, value] : env) setenv(var.c_str(), value.c_str(), 1);
    int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, STDERR_FILENO);
    process::exec_args(args);
  }
  return pid;
}

int exit_code(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// An empty channel file: 400 empty channels.
std::string empty_list() {
  std::string s;
  for (int n = 1; n <= 400; ++n) s += "\n0.000000\n";
  return s;
}

// Rounds for the races; TUNELOG_RACE_ROUNDS asks for more when measuring.
int race_rounds(int usual) {
  const char* env = std::getenv("TUNELOG_RACE_ROUNDS");
  int n = env ? std::atoi(env) : 0;
  return n > 0 ? n : usual;
}

const std::string kBookmarksHead =
    "# Tag name          ;  color\nMine                ; #ff0000\n\n"
    "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n";

// A bookmark file of the user's: 100 bookmarks tagged "Mine".
std::string user_bookmarks() {
  std::string s = kBookmarksHead;
  for (int n = 1; n <= 100; ++n) {
    char line[128];
    std::snprintf(line, sizeof line, "%12d; %-25s; %-20s; %10s; Mine\n", 100000000 + n * 1000,
                  ("mine " + std::to_string(n)).c_str(), "Narrow FM", "10000");
    s += line;
  }
  return s;
}

}  // namespace

// Two imports of other banks into one OUT at the same moment, the real
// command twice, round after round, on a plain OUT (each renames a new
// file over it) and on one with a second name (each rewrites it in place):
// both say done, and both banks are in OUT.
TEST(ConvertSaveRace, TwoImportsOfOtherBanksIntoOneListKeepBoth) {
  // Each way a read-modify-write import changes a list: one bank each, or
  // each merged into the free channels.
  const std::vector<std::vector<std::string>> ways[] = {{{"--bank", "3"}, {"--bank", "7"}}, {{"--merge"}, {"--merge"}}};
  for (const auto& way : ways)
    for (bool linked : {false, true}) {
      SCOPED_TRACE(std::string(linked ? "a list with a second name" : "a plain list") + ", " + way[0][0]);
      scratch::ScratchDir dir("convert-race", scratch::ScratchDir::Cwd::Enter);
      scratch::write_file("b3.csv", "Location,Name,Frequency\n1,Three,146.52\n");
      scratch::write_file("b7.csv", "Location,Name,Frequency\n1,Seven,151.52\n");
      int lost = 0, failed = 0;
      const int rounds = race_rounds(15);
      for (int round = 0; round < rounds; ++round) {
        fs::remove("other.frq");
        scratch::write_file("default.frq", empty_list());
        if (linked) fs::create_hard_link("default.frq", "other.frq");
        std::vector<std::string> first = {kConvert, "import", "chirp", "b3.csv"},
                                 second = {kConvert, "import", "chirp", "b7.csv"};
        first.insert(first.end(), way[0].begin(), way[0].end());
        second.insert(second.end(), way[1].begin(), way[1].end());
        pid_t a = start_command(first, "err3.txt");
        pid_t b = start_command(second, "err7.txt");
        const int sa = exit_code(a), sb = exit_code(b);
        failed += (sa != 0) + (sb != 0);
        const std::string now = scratch::read_file("default.frq");
        const bool three = now.find("Three\n146.520004\n") != std::string::npos;
        const bool seven = now.find("Seven\n151.520004\n") != std::string::npos;
        lost += (sa == 0 && !three) + (sb == 0 && !seven);
      }
      std::printf("[ figures  ] %s, %s, %d rounds: imports lost %d, imports failed %d\n", way[0][0].c_str(),
                  linked ? "hard-linked" : "plain", rounds, lost, failed);
      EXPECT_EQ(lost, 0);
      EXPECT_EQ(failed, 0) << "the second waits for the first: " << scratch::read_file("err3.txt")
                           << scratch::read_file("err7.txt");
    }
}

// Two imports of other banks into an OUT that does not exist yet: the
// first held at its fsync while the second makes OUT.  The first then finds
// OUT there, reads it under its lock and imports again into it: both say
// done, both banks land, and no one is told "--force replaces it", with or
// without --force, for --bank and --merge alike.
TEST(ConvertSaveRace, ImportsIntoAMissingListTakeTurnsAsIntoAnExistingOne) {
  const std::vector<std::string> ways[] = {{"--bank", "3"}, {"--bank", "3", "--force"}, {"--merge"}, {"--merge", "--force"}};
  for (const auto& way : ways) {
    std::string name;
    for (const std::string& w : way) name += w + " ";
    SCOPED_TRACE(name);
    scratch::ScratchDir dir("convert-missing", scratch::ScratchDir::Cwd::Enter);
    scratch::write_file("b3.csv", "Location,Name,Frequency\n1,Three,146.52\n");
    scratch::write_file("b7.csv", "Location,Name,Frequency\n1,Seven,151.52\n");
    int lost = 0, failed = 0;
    const int rounds = race_rounds(2);
    for (int round = 0; round < rounds; ++round) {
      fs::remove("out.frq");
      fs::remove("out.frq~");
      std::vector<std::string> first = {kConvert, "import", "chirp", "b3.csv", "-o", "out.frq"};
      std::vector<std::string> second = {kConvert, "import", "chirp", "b7.csv", "-o", "out.frq"};
      first.insert(first.end(), way.begin(), way.end());
      second.insert(second.end(), way.begin(), way.end());
      if (way[0] == "--bank") second[second.size() - (way.size() == 3 ? 2 : 1)] = "7";
      pid_t a = start_command(first, "err-a.txt", RLIM_INFINITY, TUNELOG_FSYNC_SIGNAL, "TUNELOG_TEST_FSYNC_DELAY_MS",
                              "400");
      usleep(150'000);  // the first is at its fsync by now, OUT still missing
      const int sb = exit_code(start_command(second, "err-b.txt"));
      const int sa = exit_code(a);
      failed += (sa != 0) + (sb != 0);
      const std::string now = scratch::read_file("out.frq");
      const bool three = now.find("Three\n146.520004\n") != std::string::npos;
      const bool seven = now.find("Seven\n151.520004\n") != std::string::npos;
      lost += (sa == 0 && !three) + (sb == 0 && !seven);
      const std::string err = scratch::read_file("err-a.txt") + scratch::read_file("err-b.txt");
      EXPECT_EQ(err.find("--force replaces it"), std::string::npos) << err;
      for (const auto& e : fs::directory_iterator(".")) EXPECT_NE(e.path().filename().string()[0], '.');
    }
    std::printf("[ figures  ] %s into a missing OUT, %d rounds: imports lost %d, imports failed %d\n", name.c_str(),
                rounds, lost, failed);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(failed, 0) << scratch::read_file("err-a.txt") << scratch::read_file("err-b.txt");
  }
}

// Six imports of banks 1 to 6 into one plain list at the same moment, round
// after round.  Each waits for the list's lock on the file it opened; all
// but one then find it renamed over by another's save, and must look again
// at the file the name leads to, or they merge into a list that is already
// gone and a bank is lost.  Every import says done and every bank lands.
TEST(ConvertSaveRace, WritersThatOpenedTheOldListWhileAnotherHeldItKeepEveryBank) {
  scratch::ScratchDir dir("convert-six", scratch::ScratchDir::Cwd::Enter);
  constexpr int kWriters = 6;
  for (int b = 1; b <= kWriters; ++b)
    scratch::write_file("b" + std::to_string(b) + ".csv",
                        "Location,Name,Frequency\n1,Bank " + std::to_string(b) + ",14" + std::to_string(b) + ".5\n");
  int rounds_lost = 0, failed = 0;
  const int rounds = race_rounds(20);
  for (int round = 0; round < rounds; ++round) {
    scratch::write_file("default.frq", empty_list());
    std::vector<pid_t> writers;
    for (int b = 1; b <= kWriters; ++b)
      writers.push_back(start_command({kConvert, "import", "chirp", "b" + std::to_string(b) + ".csv", "--bank",
                                       std::to_string(b)},
                                      "err" + std::to_string(b) + ".txt"));
    for (pid_t w : writers) failed += exit_code(w) != 0;
    const std::string now = scratch::read_file("default.frq");
    bool lost = false;
    for (int b = 1; b <= kWriters; ++b)
      lost = lost || now.find("Bank " + std::to_string(b) + "\n14" + std::to_string(b) + ".5") == std::string::npos;
    rounds_lost += lost;
  }
  std::printf("[ figures  ] %d writers of other banks, %d rounds: rounds with a bank lost %d, imports failed %d\n",
              kWriters, rounds, rounds_lost, failed);
  EXPECT_EQ(rounds_lost, 0);
  EXPECT_EQ(failed, 0) << scratch::read_file("err1.txt");
}

// Where flock is made of whole-file POSIX locks (NFS), closing any
// descriptor of the file lets the lock go.  Two imports of other banks, the
// first held at its fsync, the second started meanwhile: the second must
// still wait for the first, on a plain list (renamed over) and on one with
// a second name (rewritten in place), so both banks land.
TEST(ConvertSaveRace, ImportsUnderPosixStyleLocksStillTakeTurns) {
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "a list with a second name" : "a plain list");
    scratch::ScratchDir dir("convert-posix", scratch::ScratchDir::Cwd::Enter);
    scratch::write_file("b3.csv", "Location,Name,Frequency\n1,Three,146.52\n");
    scratch::write_file("b7.csv", "Location,Name,Frequency\n1,Seven,151.52\n");
    int lost = 0, failed = 0;
    const int rounds = race_rounds(2);
    for (int round = 0; round < rounds; ++round) {
      fs::remove("other.frq");
      scratch::write_file("default.frq", empty_list());
      if (linked) fs::create_hard_link("default.frq", "other.frq");
      pid_t a = start_command({kConvert, "import", "chirp", "b3.csv", "--bank", "3"}, "err-a.txt", RLIM_INFINITY,
                              TUNELOG_FSYNC_SIGNAL,
                              Environment{{"TUNELOG_TEST_FLOCK_POSIX", "1"}, {"TUNELOG_TEST_FSYNC_DELAY_MS", "400"}});
      usleep(150'000);  // the first is at its fsync by now, holding the lock
      const int sb = exit_code(start_command({kConvert, "import", "chirp", "b7.csv", "--bank", "7"}, "err-b.txt",
                                             RLIM_INFINITY, TUNELOG_FSYNC_SIGNAL,
                                             Environment{{"TUNELOG_TEST_FLOCK_POSIX", "1"}}));
      const int sa = exit_code(a);
      failed += (sa != 0) + (sb != 0);
      const std::string now = scratch::read_file("default.frq");
      lost += (sa == 0 && now.find("Three\n146.520004\n") == std::string::npos) +
              (sb == 0 && now.find("Seven\n151.520004\n") == std::string::npos);
    }
    std::printf("[ figures  ] POSIX-style locks, %s, %d rounds: imports lost %d, imports failed %d\n",
                linked ? "hard-linked" : "plain", rounds, lost, failed);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(failed, 0) << scratch::read_file("err-a.txt") << scratch::read_file("err-b.txt");
  }
}

// The sweep of a save removes a temporary only when its maker is shown to
// be gone.  A temporary that a lock does not protect (every lock granted,
// as across two mounts of a FUSE file system without lock forwarding) is
// kept while a process of its maker's id runs, and removed once none does;
// where the file system keeps no locks at all the maker may be in another
// pid namespace, so nothing is removed, and the command says once that
// another program's change could be lost.
TEST(ConvertSaves, ATemporaryIsRemovedOnlyWhenItsMakerIsShownGone) {
  scratch::ScratchDir dir("convert-sweep", scratch::ScratchDir::Cwd::Enter);
  scratch::write_file("a.csv", kChirp);
  pid_t live = fork();
  if (live == 0) {
    pause();
    _exit(0);
  }
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  exit_code(gone);
  const struct {
    const char* lock_var;  // the preload's setting
    const char* lock_value;
    pid_t maker;
    bool removed;
  } cases[] = {
      {nullptr, nullptr, gone, true},
      {"TUNELOG_TEST_FLOCK_GRANTED", "1", gone, true},
      {"TUNELOG_TEST_FLOCK_GRANTED", "1", live, false},
      {"TUNELOG_TEST_FLOCK_ERRNO", "37", gone, false},  // ENOLCK
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lock_var ? c.lock_var : "real locks") + ", maker " +
                 (c.maker == live ? "running" : "gone"));
    scratch::write_file("out.frq", empty_list());
    const std::string planted = ".out.frq." + std::to_string(c.maker) + ".1";
    scratch::write_file(planted, "half a list\n");
    const int code = exit_code(start_command({kConvert, "import", "chirp", "a.csv", "-o", "out.frq", "--force"},
                                             "err.txt", RLIM_INFINITY, c.lock_var ? TUNELOG_FSYNC_SIGNAL : nullptr,
                                             c.lock_var, c.lock_value));
    const std::string err = scratch::read_file("err.txt");
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(scratch::read_file("out.frq"), imported());
    EXPECT_EQ(fs::exists(planted), !c.removed);
    const std::string no_locks = "this file system keeps no locks: another program's change could be lost\n";
    const std::size_t said = err.find(no_locks);
    if (std::string(c.lock_var ? c.lock_var : "") == "TUNELOG_TEST_FLOCK_ERRNO") {
      EXPECT_NE(said, std::string::npos) << err;
      EXPECT_EQ(err.find(no_locks, said + 1), std::string::npos) << "said once: " << err;
    } else {
      EXPECT_EQ(said, std::string::npos) << err;
    }
    fs::remove(planted);
  }
  kill(live, SIGKILL);
  exit_code(live);
}

// A rewrite in place (a list with a second name) that the file-size limit
// or a full disk would stop part way: it stops before the first byte
// changes, the list and its other name are as they were, and the message
// says so.  --into a bookmark file the same way.
TEST(ConvertSaves, ARewriteInPlaceThatCannotFinishChangesNothing) {
  const std::string small = empty_list();  // 4000 bytes
  const std::string big = long_list();     // 14800 bytes
  std::string long_csv = "Location,Name,Frequency\n";
  for (int n = 1; n <= 400; ++n) long_csv += std::to_string(n) + ",A description of 24 char,1234.5\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* file;
    std::string old;
  } cases[] = {
      {"import --force", {kConvert, "import", "chirp", "long.csv", "--force"}, "default.frq", small},
      {"import --bank", {kConvert, "import", "chirp", "long.csv", "--bank", "1", "--renumber"}, "default.frq", small},
      {"export --into",
       {kConvert, "export", "gqrx", "list.frq", "--into", "bookmarks.csv"},
       "bookmarks.csv",
       kBookmarksHead},
  };
  for (bool tmpfs : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (tmpfs ? ", a full disk" : ", the file-size limit"));
      scratch::ScratchDir dir("convert-room", scratch::ScratchDir::Cwd::Enter);
      std::string where = ".";
      if (tmpfs) {
        fs::create_directory("disk");
        // Two pages: the old file and its backup copy fit, a longer list does not.
        if (mount("tmpfs", "disk", "tmpfs", 0, "size=8k") != 0)
          GTEST_SKIP() << "mounting a small tmpfs needs root (" << std::strerror(errno) << ")";
        where = "disk";
      }
      scratch::write_file("long.csv", long_csv);
      scratch::write_file("list.frq", big);
      const std::string file = where + "/" + c.file;
      scratch::write_file(file, c.old);
      fs::create_hard_link(file, where + "/other");
      std::vector<std::string> args = c.args;
      for (std::string& a : args)
        if (a == c.file) a = file;
      if (std::string(c.file) == "default.frq") {
        args.push_back("-o");
        args.push_back(file);
      }
      const int code = exit_code(start_command(args, "err.txt", tmpfs ? RLIM_INFINITY : 4096));
      const std::string err = scratch::read_file("err.txt");
      const std::string now = scratch::read_file(file), other = scratch::read_file(where + "/other");
      if (tmpfs) umount2("disk", MNT_DETACH);
      EXPECT_EQ(code, 1) << err;
      EXPECT_NE(err.find(tmpfs ? "No space left on device" : "File too large"), std::string::npos) << err;
      EXPECT_NE(err.find("it is as it was"), std::string::npos) << err;
      EXPECT_EQ(now, c.old);
      EXPECT_EQ(other, c.old);
    }
  }
}

// Two imports into one list from two pid namespaces of their own (two
// containers on a shared folder: both run as pid 1), the first held at its
// fsync while the second runs.  Neither takes the other's temporary for a
// leftover: both say done, the list is the last one's whole, nothing
// hidden is left.
TEST(ConvertSaveRace, SavesInTwoPidNamespacesLeaveEachOthersTemporariesAlone) {
  if (access("/usr/bin/unshare", X_OK) != 0 || std::system("/usr/bin/unshare -pf /bin/true 2>/dev/null") != 0)
    GTEST_SKIP() << "unshare -pf needs root and a kernel that allows new pid namespaces";
  scratch::ScratchDir dir("convert-ns", scratch::ScratchDir::Cwd::Enter);
  scratch::write_file("a.csv", "Location,Name,Frequency\n1,First,146.52\n");
  scratch::write_file("b.csv", "Location,Name,Frequency\n1,Second,151.52\n");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    scratch::write_file("default.frq", empty_list());
    pid_t first = start_command({"/usr/bin/unshare", "-pf", kConvert, "import", "chirp", "a.csv", "--force"},
                                "err-a.txt", RLIM_INFINITY, TUNELOG_FSYNC_SIGNAL, "TUNELOG_TEST_FSYNC_DELAY_MS", "600");
    usleep(200'000);  // the first is at its fsync by now
    const int second =
        exit_code(start_command({"/usr/bin/unshare", "-pf", kConvert, "import", "chirp", "b.csv", "--force"},
                                "err-b.txt", RLIM_INFINITY, nullptr, "ASAN_OPTIONS", "detect_leaks=0"));
    EXPECT_EQ(exit_code(first), 0) << scratch::read_file("err-a.txt");
    EXPECT_EQ(second, 0) << scratch::read_file("err-b.txt");
    // The second waited for the first's lock, so it saved last.
    const std::string now = scratch::read_file("default.frq");
    EXPECT_EQ(now.substr(0, 18), "Second\n151.520004\n");
    for (const auto& e : fs::directory_iterator(".")) EXPECT_NE(e.path().filename().string()[0], '.');
  }
}

// export gqrx --into a bookmark file that gqrx is saving at that moment
// (gqrx truncates the file and writes it again): each round either the
// command refuses ("changed while it was read") or the user's bookmarks
// are all kept.  --into a FIFO, the channel file or a CHIRP CSV is refused
// at once, the file untouched.
TEST(ConvertSaveRace, IntoAFileBeingRewrittenOrNotABookmarkFileIsRefused) {
  scratch::ScratchDir dir("convert-into", scratch::ScratchDir::Cwd::Enter);
  std::string list = "Calling\n146.520000\n";
  for (int n = 2; n <= 400; ++n) list += "\n0.000000\n";
  scratch::write_file("default.frq", list);
  const std::string user = user_bookmarks();
  int kept = 0, refused = 0, lost = 0;
  const int rounds = race_rounds(10);
  for (int round = 0; round < rounds; ++round) {
    scratch::write_file("bookmarks.csv", user);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t gqrx = fork();
    if (gqrx == 0) {
      int fd = open("bookmarks.csv", O_WRONLY | O_TRUNC);
      ssize_t ignored = write(ready[1], "t", 1);
      (void)ignored;
      for (std::size_t at = 0; fd >= 0 && at < user.size(); at += 512) {
        ignored = write(fd, user.data() + at, std::min<std::size_t>(512, user.size() - at));
        usleep(3000);
      }
      _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
    usleep(static_cast<useconds_t>(round % 5) * 4000);
    const int code = exit_code(start_command({kConvert, "export", "gqrx", "--into", "bookmarks.csv"}, "err.txt"));
    waitpid(gqrx, nullptr, 0);
    const std::string now = scratch::read_file("bookmarks.csv");
    int mine = 0;
    for (std::size_t at = now.find("; Mine\n"); at != std::string::npos; at = now.find("; Mine\n", at + 1)) ++mine;
    if (code != 0) {
      ++refused;
      const std::string err = scratch::read_file("err.txt");
      EXPECT_TRUE(err.find("bookmarks.csv changed while it was read; close gqrx and try again") != std::string::npos ||
                  err.find("bookmarks.csv is open for writing in another program (gqrx saving it?); close gqrx and "
                           "try again") != std::string::npos)
          << err;
    } else if (mine == 100) {
      ++kept;
    } else {
      ++lost;
    }
  }
  std::printf("[ figures  ] --into during a rewrite, %d rounds: kept %d, refused %d, bookmarks lost %d\n", rounds, kept,
              refused, lost);
  EXPECT_EQ(lost, 0);

  struct Refusal {
    const char* file;
    const char* message;
    int code;
  } refusals[] = {
      {"fifo", "fifo: cannot read: not a regular file", 1},
      {"default.frq", "default.frq: not a gqrx bookmark file", 2},
      {"chirp.csv", "chirp.csv: not a gqrx bookmark file", 2},
  };
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  scratch::write_file("chirp.csv", "Location,Name,Frequency\n1,Calling,146.52\n");
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.file);
    const std::string before = std::string(r.file) == "fifo" ? "" : scratch::read_file(r.file);
    alarm(10);  // a FIFO must not hold the command
    const int code = exit_code(start_command({kConvert, "export", "gqrx", "--into", r.file}, "err.txt"));
    alarm(0);
    EXPECT_EQ(code, r.code);
    EXPECT_NE(scratch::read_file("err.txt").find(r.message), std::string::npos) << scratch::read_file("err.txt");
    if (!before.empty()) {
      EXPECT_EQ(scratch::read_file(r.file), before);
    }
    EXPECT_FALSE(fs::exists(std::string(r.file) + "~"));
  }
}

// gqrx saving its bookmark file as it does, by truncating it and writing
// it again line by line, while export gqrx --into runs at varying moments
// (side by side, each round in a folder of its own): the file just emptied
// and the file a few whole lines short are both gqrx's save under way, and
// each round either the command refuses or every bookmark of the user's is
// kept.  A file gqrx is not writing is merged, however new; one whose last
// line has no line end is refused for what it is.
TEST(ConvertSaveRace, IntoAFileGqrxIsSavingLineByLineIsRefused) {
  scratch::ScratchDir top("convert-gqrx-save", scratch::ScratchDir::Cwd::Enter);
  std::string list = "Calling\n146.520000\n";
  for (int n = 2; n <= 400; ++n) list += "\n0.000000\n";
  const std::string user = user_bookmarks();
  const int rounds = race_rounds(12);
  std::vector<pid_t> savers, exports;
  for (int round = 0; round < rounds; ++round) {
    const std::string d = "r" + std::to_string(round);
    fs::create_directory(d);
    scratch::write_file(d + "/default.frq", list);
    scratch::write_file(d + "/bookmarks.csv", user);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t gqrx = fork();
    if (gqrx == 0) {
      int fd = open((d + "/bookmarks.csv").c_str(), O_WRONLY | O_TRUNC);
      ssize_t ignored = write(ready[1], "t", 1);
      if (round % 3 == 0) usleep(60'000);  // held open, empty, a while
      for (std::size_t at = 0; fd >= 0 && at < user.size();) {
        const std::size_t end = user.find('\n', at) + 1;
        ignored = write(fd, user.data() + at, end - at);
        at = end;
        usleep(1000);
      }
      (void)ignored;
      _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
    usleep(static_cast<useconds_t>(round % 4) * 5000);
    savers.push_back(gqrx);
    exports.push_back(start_command({kConvert, "export", "gqrx", d + "/default.frq", "--into", d + "/bookmarks.csv"},
                                    d + "/err.txt"));
  }
  int refused = 0, kept = 0, lost = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::string d = "r" + std::to_string(round);
    const int code = exit_code(exports[static_cast<std::size_t>(round)]);
    waitpid(savers[static_cast<std::size_t>(round)], nullptr, 0);
    const std::string now = scratch::read_file(d + "/bookmarks.csv");
    int mine = 0;
    for (std::size_t at = now.find("; Mine\n"); at != std::string::npos; at = now.find("; Mine\n", at + 1)) ++mine;
    if (code != 0)
      ++refused;
    else if (mine == 100)
      ++kept;
    else
      ++lost;
  }
  std::printf("[ figures  ] --into while gqrx saves line by line, %d rounds: kept %d, refused %d, bookmarks lost %d\n",
              rounds, kept, refused, lost);
  EXPECT_EQ(lost, 0);

  // Not being written: merged, also just after it was written.
  scratch::write_file("default.frq", list);
  scratch::write_file("bookmarks.csv", user);
  EXPECT_EQ(exit_code(start_command({kConvert, "export", "gqrx", "--into", "bookmarks.csv"}, "err.txt")), 0)
      << scratch::read_file("err.txt");
  EXPECT_NE(scratch::read_file("bookmarks.csv").find("mine 100"), std::string::npos);
  // Dated an hour ahead (a file server's clock ahead of this one), but
  // seen unchanged across the wait: merged.
  scratch::write_file("bookmarks.csv", user);
  struct timespec ahead[2];
  clock_gettime(CLOCK_REALTIME, &ahead[0]);
  ahead[0].tv_sec += 3600;
  ahead[1] = ahead[0];
  ASSERT_EQ(utimensat(AT_FDCWD, "bookmarks.csv", ahead, 0), 0);
  EXPECT_EQ(exit_code(start_command({kConvert, "export", "gqrx", "--into", "bookmarks.csv"}, "err.txt")), 0)
      << scratch::read_file("err.txt");
  scratch::write_file("bookmarks.csv", user.substr(0, user.size() - 1));
  EXPECT_EQ(exit_code(start_command({kConvert, "export", "gqrx", "--into", "bookmarks.csv"}, "err.txt")), 2);
  EXPECT_NE(scratch::read_file("err.txt").find("bookmarks.csv: its last line has no line end, as gqrx ends every "
                                               "line (cut short, or edited by hand?); nothing written"),
            std::string::npos)
      << scratch::read_file("err.txt");
  EXPECT_EQ(scratch::read_file("err.txt").find("changed while"), std::string::npos);
}

// Messages that say what happened: -o a /proc link to a deleted file makes
// no file named "... (deleted)"; an import that runs out of memory
// (ulimit -v) says so, writes nothing and ends with status 1.
TEST(ConvertSaves, ADeletedFilesLinkAndRunningOutOfMemoryAreSaidAsTheyAre) {
  scratch::ScratchDir dir("convert-odd", scratch::ScratchDir::Cwd::Enter);
  scratch::write_file("a.csv", "Location,Name,Frequency\n1,Calling,146.52\n");
  scratch::write_file("gone.frq", "x\n");
  int fd = open("gone.frq", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(unlink("gone.frq"), 0);
  const std::string link = "/proc/self/fd/" + std::to_string(fd);  // the child inherits fd
  EXPECT_EQ(exit_code(start_command({kConvert, "import", "chirp", "a.csv", "-o", link, "--force"}, "err.txt")), 1);
  close(fd);
  EXPECT_NE(scratch::read_file("err.txt").find("cannot write it (No such file or directory); it is as it was"),
            std::string::npos)
      << scratch::read_file("err.txt");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.csv", "err.txt"}));

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TUNELOG_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TUNELOG_TEST_SANITIZED)
  GTEST_SKIP() << "a memory limit stops a sanitized command before it starts";
#else
  // A source of 15 MB whose one field the reader holds beside the source:
  // more than the limit leaves.
  std::string big = "Location,Name,Frequency\n1,Calling,146.52\n2," + std::string(15'000'000, 'x') + ",146.53\n";
  scratch::write_file("big.csv", big);
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit limit = {40u << 20, 40u << 20};
    setrlimit(RLIMIT_AS, &limit);
    int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, STDERR_FILENO);
    execl(kConvert, kConvert, "import", "chirp", "big.csv", "-o", "out.frq", static_cast<char*>(nullptr));
    _exit(127);
  }
  EXPECT_EQ(exit_code(pid), 1);
  EXPECT_NE(scratch::read_file("err.txt").find("tunelog-convert: out of memory; nothing written"), std::string::npos)
      << scratch::read_file("err.txt");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.csv", "big.csv", "err.txt"}));
#endif
}

// A save that another program's lock keeps waiting past its bound (3 s)
// says so, not "Resource temporarily unavailable", and changes nothing.
TEST(ConvertSaves, ASaveKeptWaitingByAnotherProgramSaysSo) {
  scratch::ScratchDir dir("convert-busy", scratch::ScratchDir::Cwd::Enter);
  scratch::write_file("a.csv", kChirp);
  scratch::write_file("out.frq", long_list());
  int holder = open("out.frq", O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  const int code =
      exit_code(start_command({kConvert, "import", "chirp", "a.csv", "-o", "out.frq", "--force"}, "err.txt"));
  close(holder);
  EXPECT_EQ(code, 1);
  EXPECT_NE(scratch::read_file("err.txt").find(
                "out.frq: cannot write it (another program is saving it); it is as it was"),
            std::string::npos)
      << scratch::read_file("err.txt");
  EXPECT_EQ(scratch::read_file("out.frq"), long_list());
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.csv", "err.txt", "out.frq"}));
}

// A rewrite in place that the disk fails after its first bytes (an I/O
// error once the room was made): the command says what is true, that the
// list is part-written and the list before is in OUT~, which holds it
// whole, and ends with status 1.
TEST(ConvertSaves, ARewriteInPlaceThatFailsPartWaySaysSo) {
  scratch::ScratchDir dir("convert-part", scratch::ScratchDir::Cwd::Enter);
  std::string long_csv = "Location,Name,Frequency\n";
  for (int n = 1; n <= 400; ++n) long_csv += std::to_string(n) + ",A description of 24 char,1234.5\n";
  scratch::write_file("long.csv", long_csv);
  scratch::write_file("out.frq", empty_list());
  fs::create_hard_link("out.frq", "other.frq");
  const int code =
      exit_code(start_command({kConvert, "import", "chirp", "long.csv", "-o", "out.frq", "--force"}, "err.txt",
                              RLIM_INFINITY, TUNELOG_FSYNC_SIGNAL, "TUNELOG_TEST_FAIL_AFTER_ROOM", "1"));
  const std::string err = scratch::read_file("err.txt");
  EXPECT_EQ(code, 1) << err;
  EXPECT_NE(err.find("out.frq: cannot write it (Input/output error); part-written; the list before is in out.frq~"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("as it was"), std::string::npos) << err;
  EXPECT_EQ(scratch::read_file("out.frq~"), empty_list());
  EXPECT_EQ(scratch::read_file("out.frq").substr(0, 100), long_list().substr(0, 100));
}

// A file system that refuses to set permissions: the new file would not
// have the old one's (0660, where the umask gives 0644), so the old file is
// kept, with its inode and its mode, and rewritten; its backup copy has no
// permission the old file lacks.
TEST(ConvertSaves, APermissionThatCannotBeGivenKeepsTheOldFile) {
  scratch::ScratchDir dir("convert-mode", scratch::ScratchDir::Cwd::Enter);
  scratch::write_file("a.csv", kChirp);
  scratch::write_file("out.frq", long_list());
  ASSERT_EQ(chmod("out.frq", 0660), 0);
  struct stat before;
  ASSERT_EQ(stat("out.frq", &before), 0);
  const mode_t umask_was = umask(022);
  const int code =
      exit_code(start_command({kConvert, "import", "chirp", "a.csv", "-o", "out.frq", "--force"}, "err.txt",
                              RLIM_INFINITY, TUNELOG_FSYNC_SIGNAL, "TUNELOG_TEST_FAIL_FCHMOD", "1"));
  umask(umask_was);
  EXPECT_EQ(code, 0) << scratch::read_file("err.txt");
  EXPECT_EQ(scratch::read_file("out.frq"), imported());
  EXPECT_EQ(scratch::read_file("out.frq~"), long_list());
  struct stat now, backup;
  ASSERT_EQ(stat("out.frq", &now), 0);
  ASSERT_EQ(stat("out.frq~", &backup), 0);
  EXPECT_EQ(now.st_ino, before.st_ino);
  EXPECT_EQ(now.st_mode & 07777, 0660u);
  EXPECT_EQ(backup.st_mode & 07777 & ~0660u, 0u) << std::oct << (backup.st_mode & 07777);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.csv", "err.txt", "out.frq", "out.frq~"}));
}

// A file system without locks is read and written unlocked; any other
// error of the lock is a failure that names its reason and changes
// nothing, for a reader (check, a shared lock) and a writer (import over
// an existing OUT) alike.
TEST(ConvertSaves, ALockThatFailsNamesWhyUnlessTheFileSystemHasNone) {
  scratch::ScratchDir dir("convert-flock", scratch::ScratchDir::Cwd::Enter);
  scratch::write_file("a.csv", kChirp);
  const struct {
    int error;
    const char* said;  // nullptr: goes on unlocked
  } cases[] = {
      {ENOLCK, nullptr},
      {EINVAL, nullptr},
      {EOPNOTSUPP, nullptr},
      {EBADF, "Bad file descriptor"},
      {ENOMEM, "Cannot allocate memory"},
      {EIO, "Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    scratch::write_file("out.frq", empty_list());
    const std::string error = std::to_string(c.error);
    const int checked = exit_code(start_command({kConvert, "check", "out.frq"}, "err.txt", RLIM_INFINITY,
                                                TUNELOG_FSYNC_SIGNAL, "TUNELOG_TEST_FLOCK_ERRNO", error.c_str()));
    std::string err = scratch::read_file("err.txt");
    const int imported_code =
        exit_code(start_command({kConvert, "import", "chirp", "a.csv", "-o", "out.frq", "--force"}, "err.txt",
                                RLIM_INFINITY, TUNELOG_FSYNC_SIGNAL, "TUNELOG_TEST_FLOCK_ERRNO", error.c_str()));
    const std::string import_err = scratch::read_file("err.txt");
    if (!c.said) {
      EXPECT_EQ(checked, 0) << err;
      EXPECT_EQ(imported_code, 0) << import_err;
      EXPECT_EQ(scratch::read_file("out.frq"), imported());
      EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.csv", "err.txt", "out.frq", "out.frq~"}));
    } else {
      EXPECT_EQ(checked, 2) << err;  // check cannot read its FILE
      EXPECT_NE(err.find(std::string("out.frq: cannot read: ") + c.said), std::string::npos) << err;
      EXPECT_EQ(imported_code, 1) << import_err;
      EXPECT_NE(import_err.find(c.said), std::string::npos) << import_err;
      EXPECT_EQ(scratch::read_file("out.frq"), empty_list());
      EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.csv", "err.txt", "out.frq"}));
    }
    fs::remove("out.frq~");
  }
  // The save's own temporary that cannot be locked: any other save could
  // take it for a leftover, so there is no save, and no temporary left.
  scratch::write_file("out.frq", empty_list());
  const int code =
      exit_code(start_command({kConvert, "import", "chirp", "a.csv", "-o", "out.frq", "--force"}, "err.txt",
                              RLIM_INFINITY, TUNELOG_FSYNC_SIGNAL, "TUNELOG_TEST_FLOCK_HIDDEN_ERRNO",
                              std::to_string(EIO).c_str()));
  const std::string err = scratch::read_file("err.txt");
  EXPECT_EQ(code, 1) << err;
  EXPECT_NE(err.find("Input/output error"), std::string::npos) << err;
  EXPECT_EQ(scratch::read_file("out.frq"), empty_list());
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.csv", "err.txt", "out.frq"}));
}

// A read the file system refuses with EINVAL is said with the system's
// reason, whether the file was read under a lock of its own (check) or
// through the one its writer holds (import --bank): only a file that is
// not a regular one (a FIFO) is "not a regular file".
TEST(ConvertSaves, AReadRefusedWithEinvalIsNotCalledNotARegularFile) {
  scratch::ScratchDir dir("convert-einval", scratch::ScratchDir::Cwd::Enter);
  scratch::write_file("a.csv", kChirp);
  scratch::write_file("out.frq", empty_list());
  const std::string einval = std::to_string(EINVAL);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{kConvert, "check", "out.frq"},
        std::vector<std::string>{kConvert, "import", "chirp", "a.csv", "-o", "out.frq", "--bank", "2"}}) {
    SCOPED_TRACE(args[1]);
    const int code = exit_code(start_command(args, "err.txt", RLIM_INFINITY, TUNELOG_FSYNC_SIGNAL,
                                             "TUNELOG_TEST_READ_ERRNO", einval.c_str()));
    const std::string err = scratch::read_file("err.txt");
    EXPECT_NE(code, 0) << err;
    EXPECT_NE(err.find("out.frq: cannot read: Invalid argument"), std::string::npos) << err;
    EXPECT_EQ(err.find("not a regular file"), std::string::npos) << err;
    EXPECT_EQ(scratch::read_file("out.frq"), empty_list());
  }
  ASSERT_EQ(mkfifo("fifo.frq", 0600), 0);
  EXPECT_EQ(exit_code(start_command({kConvert, "check", "fifo.frq"}, "err.txt")), 2);
  EXPECT_NE(scratch::read_file("err.txt").find("fifo.frq: cannot read: not a regular file"), std::string::npos)
      << scratch::read_file("err.txt");
}

// An overlay (a container's file system) whose list, with a second name,
// is still in the lower layer: opening it to write copies it up, so the
// name leads to another file once the save has looked.  The save follows
// it and saves, rather than failing with "No such file or directory".
TEST(ConvertSaves, AListCopiedUpByAnOverlayIsSaved) {
  scratch::ScratchDir dir("convert-overlay", scratch::ScratchDir::Cwd::Enter);
  for (const char* d : {"lower", "upper", "work", "merged"}) fs::create_directory(d);
  scratch::write_file("lower/default.frq", empty_list());
  fs::create_hard_link("lower/default.frq", "lower/other.frq");
  scratch::write_file("a.csv", kChirp);
  const std::string here = dir.path().string();
  const std::string options = "lowerdir=" + here + "/lower,upperdir=" + here + "/upper,workdir=" + here + "/work";
  if (mount("overlay", "merged", "overlay", 0, options.c_str()) != 0)
    GTEST_SKIP() << "mounting an overlay needs root and a kernel that has it (" << std::strerror(errno) << ")";
  const int code = exit_code(
      start_command({kConvert, "import", "chirp", "a.csv", "-o", "merged/default.frq", "--force"}, "err.txt"));
  const std::string now = scratch::read_file("merged/default.frq");
  const std::string backup = scratch::read_file("merged/default.frq~");
  umount2("merged", MNT_DETACH);
  EXPECT_EQ(code, 0) << scratch::read_file("err.txt");
  EXPECT_EQ(now, imported());
  EXPECT_EQ(backup, empty_list());
}
