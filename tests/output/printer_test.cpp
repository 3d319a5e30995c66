// The real printer path: lp started from PATH with the report on its
// standard input.  First with lp replaced by the test's own scripts, then
// through a private CUPS server with a raw queue and a capture backend.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bank/bank.h"
#include "console/console.h"
#include "harness/headless.h"
#include "harness/ignored_signals.h"
#include "harness/process.h"
#include "harness/scratch.h"
#include "model/report.h"
#include "output/print.h"
#include "platform/printer.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using headless::read_file;

void write_script(const fs::path& p, const std::string& body, fs::perms mode = fs::perms::owner_all) {
  std::ofstream(p, std::ios::binary) << "#!/bin/sh\n" << body;
  fs::permissions(p, mode);
}

// Sets environment variables for one test and puts the old values back.
class Environment {
 public:
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  ~Environment() {
    for (auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Standard output and error go to a file while the printer runs: whatever
// lp prints must not reach the terminal.
class OutputCapture {
 public:
  explicit OutputCapture(const fs::path& file) {
    std::fflush(nullptr);
    saved_out_ = dup(1);
    saved_err_ = dup(2);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
  }
  ~OutputCapture() {
    std::fflush(nullptr);
    dup2(saved_out_, 1);
    dup2(saved_err_, 2);
    close(saved_out_);
    close(saved_err_);
  }

 private:
  int saved_out_, saved_err_;
};

// Whether `bytes` is the report as dated at some second from `from` to `to`.
bool is_report_between(const std::string& bytes, std::time_t from, std::time_t to) {
  for (std::time_t t = from; t <= to; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    if (bytes == report_stream(channels, local)) return true;
  }
  return false;
}

// A script step for the first wait for input once the job is handed over:
// while the printing notice is up, each wait of the print takes the step and
// puts it back for the next one.  Without a notice, `fn` runs.
struct AfterPrinting {
  headless::HeadlessHost* host;
  std::function<void()> fn;
  void operator()() const {
    if (headless::row_text(11).find("Printing...") == std::string::npos) {
      if (fn) fn();
      return;
    }
    headless::Step again;
    again.kind = headless::Step::Kind::Call;
    again.call = *this;
    host->script.steps.push_front(std::move(again));
  }
};

// For a print called directly: waits in which nothing arrives, as many as
// the print takes (the step puts itself back each time).
struct KeepWaiting {
  headless::HeadlessHost* host;
  void operator()() const {
    headless::Step again;
    again.kind = headless::Step::Kind::Call;
    again.call = *this;
    host->script.steps.push_front(std::move(again));
  }
};

class PrinterPath : public headless::Test {
 protected:
  void SetUp() override {
    headless::Test::SetUp();
    bin_ = dir_ / "bin";
    fs::create_directory(bin_);
    env_.set("PATH", bin_.string());
    std::strcpy(channels[1].name, "Fire Station");
    channels[1].freq = 154.445f;
    std::strcpy(channels[400].name, "Last one");
    channels[400].freq = 1000.0f;
    frame();
    refresh();
  }
  // F1's command answered yes; returns the text of the notice row when a
  // notice came up (and closes it), or "" when printreport returned at once.
  std::string print_yes() {
    std::string notice;
    host.load(headless::Script()
                  .key('y')
                  .call(AfterPrinting{&host, [&] { notice = headless::row_text(11, 26, 52); }})
                  .key(13));
    OutputCapture capture(dir_ / "terminal");
    headless::run(printreport);
    return notice;
  }

  headless::ScratchDir scratch_{"printer"};
  const fs::path dir_ = scratch_.path();
  fs::path bin_;
  Environment env_;
};

TEST_F(PrinterPath, LpGetsTheWholeReportAsARawJob) {
  // It also talks on both outputs, as a real lp does.
  write_script(bin_ / "lp", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + (dir_ / "args").string() +
                                "'\n/bin/cat > '" + (dir_ / "job").string() +
                                "'\necho 'request id is tunelog-1 (1 file(s))'\necho warning >&2\nexit 0\n");
  auto before = headless::snapshot();
  std::time_t t0 = std::time(nullptr);
  EXPECT_EQ(print_yes(), "") << "no notice when the job was taken";
  std::time_t t1 = std::time(nullptr);

  EXPECT_TRUE(is_report_between(read_file(dir_ / "job"), t0, t1));
  std::vector<std::string> args;
  std::istringstream lines(read_file(dir_ / "args"));
  for (std::string a; std::getline(lines, a);) args.push_back(a);
  bool raw = false;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) raw = raw || (args[i] == "-o" && args[i + 1] == "raw");
  EXPECT_TRUE(raw) << "arguments: " << read_file(dir_ / "args");
  for (const auto& a : args) EXPECT_NE(a.substr(0, 2), "-d") << "the default destination is used";
  EXPECT_EQ(read_file(dir_ / "terminal"), "") << "lp's output reached the terminal";
  EXPECT_EQ(headless::snapshot(), before);
}

TEST_F(PrinterPath, LpDoesNotInheritTheSignalsTheProgramIgnores) {
  headless::IgnoredSignals ignored{SIGPIPE, SIGXFSZ};
  write_script(bin_ / "lp", "/bin/cat /proc/$$/status > '" + (dir_ / "status").string() + "'\n/bin/cat > /dev/null\n");
  print_yes();
  std::uint64_t mask = headless::ignored_mask(read_file(dir_ / "status"));
  EXPECT_FALSE(headless::ignores(mask, SIGPIPE)) << read_file(dir_ / "status");
  EXPECT_FALSE(headless::ignores(mask, SIGXFSZ)) << "a file-size limit would not stop the spooler's writes";
}

TEST_F(PrinterPath, FailuresSayPrinterNotReady) {
  struct Case {
    const char* name;
    const char* lp;  // script body, or nullptr for no lp on PATH
    fs::perms mode;
  } cases[] = {
      {"no default destination", "/bin/cat > /dev/null\necho 'lp: Error - No default destination.' >&2\nexit 1\n",
       fs::perms::owner_all},
      {"lp exits at once without reading", "exec 0<&-\nexit 1\n", fs::perms::owner_all},
      {"no lp on PATH", nullptr, fs::perms::none},
      {"lp not executable", "exit 0\n", fs::perms::owner_read | fs::perms::owner_write},
      {"lp cannot start its interpreter", nullptr, fs::perms::owner_all},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(bin_ / "lp");
    if (c.lp) {
      write_script(bin_ / "lp", c.lp, c.mode);
    } else if (c.mode != fs::perms::none) {
      std::ofstream(bin_ / "lp") << "#!/nonexistent/interpreter\n";
      fs::permissions(bin_ / "lp", c.mode);
    }
    auto before = headless::snapshot();
    EXPECT_EQ(print_yes(), "    Printer not ready      ");
    EXPECT_EQ(headless::snapshot(), before) << "the notice leaves the screen as it was";
    EXPECT_EQ(read_file(dir_ / "terminal"), "");
  }
}

TEST_F(PrinterPath, ASpoolerThatStopsReadingIsAFailureNotADeath) {
  // Far more than a pipe holds, so the write meets a closed pipe.
  write_script(bin_ / "lp", "exec 0<&-\nexit 0\n");
  struct sigaction before {};
  sigaction(SIGPIPE, nullptr, &before);
  host.load(headless::Script().call(KeepWaiting{&host}));
  EXPECT_FALSE(platform::print_raw(std::string(4 << 20, 'x')));
  struct sigaction after {};
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler) << "the program's own SIGPIPE setting is kept";
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "no SIGPIPE left over";
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_EQ(sigismember(&mask, SIGPIPE), 0) << "SIGPIPE unblocked again";
}

// ---- Through a real CUPS server ----

// Runs a program (found on PATH) with its output into `log`; its exit status.
int run_program(const std::vector<std::string>& argv, const fs::path& log) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return 127;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string find_program(const std::string& name) {
  for (const char* d : {"/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/sbin", "/usr/local/bin"}) {
    fs::path p = fs::path(d) / name;
    if (access(p.c_str(), X_OK) == 0) return p.string();
  }
  return "";
}

// A private cupsd: its own configuration, socket, spool, cache, state and log
// directories under `dir`, and a ServerBin whose backend directory holds only
// the capture backend (the other directories are the system's).
class CupsServer {
 public:
  explicit CupsServer(fs::path dir) : dir_(std::move(dir)) {}
  ~CupsServer() { stop(); }

  // Empty on success, otherwise why the server could not be set up.
  std::string start() {
    std::string cupsd = find_program("cupsd");
    if (cupsd.empty()) return "cupsd is not installed";
    fs::path system_bin = "/usr/lib/cups";
    if (!fs::is_directory(system_bin / "daemon")) return "no CUPS server programs in /usr/lib/cups";
    for (const char* d : {"root", "bin", "bin/backend", "spool", "tmp", "cache", "state", "log"})
      fs::create_directories(dir_ / d);
    for (const auto& e : fs::directory_iterator(system_bin))
      if (e.path().filename() != "backend") fs::create_directory_symlink(e.path(), dir_ / "bin" / e.path().filename());

    // The device: lists itself when called without arguments, otherwise
    // copies the job (its file argument, else standard input) and then
    // renames the copy, so a reader never sees half a job.  Mode 0700: cupsd
    // requires a backend nobody else can change, and runs a 0700 one as its
    // owner.
    write_script(dir_ / "bin/backend/tunelogcap",
                 "if [ $# -eq 0 ]; then echo 'direct tunelogcap \"Unknown\" \"TUNELOG capture\"'; exit 0; fi\n"
                 "if [ $# -ge 6 ]; then /bin/cat \"$6\"; else /bin/cat; fi > '" + (dir_ / "job.part").string() +
                     "' || exit 1\n/bin/mv '" + (dir_ / "job.part").string() + "' '" + (dir_ / "job").string() +
                     "'\nexit 0\n");

    socket_ = dir_ / "cups.sock";
    std::ofstream(dir_ / "cupsd.conf") << "Listen " << socket_.string() << "\n"
                                       << "LogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                          "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                          "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n";
    std::ofstream(dir_ / "cups-files.conf")
        << "ServerRoot " << (dir_ / "root").string() << "\nServerBin " << (dir_ / "bin").string()
        << "\nRequestRoot " << (dir_ / "spool").string() << "\nTempDir " << (dir_ / "tmp").string()
        << "\nCacheDir " << (dir_ / "cache").string() << "\nStateDir " << (dir_ / "state").string()
        << "\nAccessLog " << (dir_ / "log/access_log").string() << "\nErrorLog "
        << (dir_ / "log/error_log").string() << "\nPageLog " << (dir_ / "log/page_log").string() << "\n";

    std::vector<std::string> argv = {cupsd, "-f", "-c", (dir_ / "cupsd.conf").string(), "-s",
                                     (dir_ / "cups-files.conf").string()};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "cupsd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      pid_ = -1;
      return "cupsd could not be started";
    }
    // Ready once the socket exists and the server answers.
    for (int i = 0; i < 200; ++i) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return "cupsd stopped at once: " + read_file(dir_ / "cupsd.out") + read_file(dir_ / "log/error_log");
      }
      if (fs::exists(socket_) && run_program({"lpstat", "-h", socket_.string(), "-r"}, dir_ / "setup.log") == 0)
        return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "cupsd did not answer within 10 s: " + read_file(dir_ / "log/error_log");
  }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

  const fs::path& socket() const { return socket_; }
  fs::path job() const { return dir_ / "job"; }
  std::string logs() const { return read_file(dir_ / "setup.log") + read_file(dir_ / "log/error_log"); }

 private:
  fs::path dir_;
  fs::path socket_;
  pid_t pid_ = -1;
};

class CupsPrinting : public headless::Test {
 protected:
  void TearDown() override {
    server_.reset();  // cupsd stops before its directory goes
    headless::Test::TearDown();
  }
  headless::ScratchDir scratch_{"cups"};
  const fs::path dir_ = scratch_.path();
  std::unique_ptr<CupsServer> server_;
  Environment env_;
};

TEST_F(CupsPrinting, TheReportReachesTheDefaultRawQueueUnchanged) {
  server_ = std::make_unique<CupsServer>(dir_ / "cups");
  std::string why = server_->start();
  if (!why.empty()) GTEST_SKIP() << why;

  // The clients talk only to this server and see none of the machine's or
  // the user's printer choices.
  env_.set("CUPS_SERVER", server_->socket().string());
  env_.set("CUPS_SERVERROOT", (dir_ / "cups/root").string());
  env_.set("HOME", dir_.string());
  env_.set("PRINTER", std::nullopt);
  env_.set("LPDEST", std::nullopt);
  const fs::path log = dir_ / "cups/setup.log";
  ASSERT_EQ(run_program({"lpadmin", "-p", "tunelog", "-E", "-v", "tunelogcap:/", "-m", "raw"}, log), 0)
      << server_->logs();

  // The real lp with a queue but no default destination refuses the job.
  {
    std::string refused;
    host.load(headless::Script()
                  .key('y')
                  .call(AfterPrinting{&host, [&] { refused = headless::row_text(11, 26, 52); }})
                  .key(13));
    headless::run(printreport);
    EXPECT_EQ(refused, "    Printer not ready      ");
    EXPECT_FALSE(fs::exists(server_->job()));
  }

  ASSERT_EQ(run_program({"lpadmin", "-d", "tunelog"}, log), 0) << server_->logs();

  std::strcpy(channels[7].name, "Airport Tower");
  channels[7].freq = 154.445f;
  std::strcpy(channels[361].name, "NH State Police");
  channels[361].freq = 1000.0f;
  frame();
  refresh();
  std::string notice;
  host.load(headless::Script()
                .key('y')
                .call(AfterPrinting{&host, [&] { notice = headless::row_text(11, 26, 52); }})
                .key(13));
  std::time_t t0 = std::time(nullptr);
  headless::run(printreport);
  std::time_t t1 = std::time(nullptr);
  EXPECT_EQ(notice, "") << "the spooler refused the job\n" << server_->logs();

  // The job is printed after lp has returned.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(server_->job()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(server_->job())) << "the job never reached the device\n" << server_->logs();
  EXPECT_TRUE(is_report_between(read_file(server_->job()), t0, t1))
      << read_file(server_->job()).size() << " bytes arrived";
}

// ---- A spooler that does not finish ----

// Whether a process of that id still runs (a zombie waiting for init does
// not).
bool process_running(pid_t pid) {
  char state = process::state(pid);
  return state != '?' && state != 'Z' && state != 'X';
}

// No child process of the test left, running or unreaped.
bool no_children_left() {
  errno = 0;
  return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

constexpr int kShortBoundMs = 400;

class HungPrinter : public PrinterPath {
 protected:
  void SetUp() override {
    PrinterPath::SetUp();
    platform::set_print_timeout_for_tests(kShortBoundMs);
  }
  void TearDown() override {
    platform::set_print_timeout_for_tests(0);
    PrinterPath::TearDown();
  }
  static long long ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  }
  // printreport on the script loaded, its output captured: it must return
  // before the script runs out.  How long it took, in ms.
  long long timed_print() {
    auto t0 = std::chrono::steady_clock::now();
    {
      OutputCapture capture(dir_ / "terminal");
      EXPECT_FALSE(headless::run(printreport));
    }
    return ms_since(t0);
  }
};

TEST_F(HungPrinter, AnLpThatNeverFinishesIsEndedAndSaysPrinterNotReady) {
  struct Case {
    const char* name;
    const char* lp;      // script body; writes its pid to "pid", any other to "child"
    bool reads_the_job;  // the whole job reaches "job" before it hangs
  } cases[] = {
      {"never reads, never exits", "echo $$ > \"$DIR/pid\"\nexec /bin/sleep 1000\n", false},
      {"reads the job, then hangs", "/bin/cat > \"$DIR/job\"\necho $$ > \"$DIR/pid\"\nexec /bin/sleep 1000\n", true},
      {"ignores SIGTERM, and so does its child",
       "trap '' TERM\necho $$ > \"$DIR/pid\"\n/bin/sleep 1000 &\necho $! > \"$DIR/child\"\nwait\nwait\n", false},
  };
  env_.set("DIR", dir_.string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "pid");
    fs::remove(dir_ / "child");
    fs::remove(dir_ / "job");
    write_script(bin_ / "lp", c.lp);
    auto before = headless::snapshot();
    std::string during, after;
    host.load(headless::Script()
                  .key('y')
                  .tick()
                  .call([&] { during = headless::row_text(11, 26, 52); })
                  .call(AfterPrinting{&host, [&] { after = headless::row_text(11, 26, 52); }})
                  .key(13));
    long long took = timed_print();
    EXPECT_EQ(during, "       Printing...         ");
    EXPECT_EQ(after, "    Printer not ready      ");
    EXPECT_GE(took, kShortBoundMs);
    EXPECT_LT(took, kShortBoundMs + platform::kPrintKillGraceMs + 10'000) << "the wait was not bounded";
    EXPECT_EQ(headless::snapshot(), before) << "both boxes leave the screen as it was";

    pid_t lp = process::read_pid(dir_ / "pid");
    ASSERT_GT(lp, 0) << "the stand-in lp never ran";
    EXPECT_FALSE(process::exists(lp)) << "lp was left running or unreaped";
    if (pid_t child = process::read_pid(dir_ / "child"); child > 0) {
      // Not TUNELOG's child: the SIGKILL sent to its process group ends it
      // as the kernel gets to it, which on a loaded machine can be a moment
      // after lp itself has been reaped.
      for (int i = 0; i < 200 && process_running(child); ++i) usleep(10'000);
      EXPECT_FALSE(process_running(child)) << "what lp started was left running";
      if (process_running(child)) kill(child, SIGKILL);  // it holds the test's output open
    }
    EXPECT_TRUE(no_children_left());
    if (c.reads_the_job) {
      EXPECT_EQ(read_file(dir_ / "job").size(), report_stream(channels, std::tm{}).size());
    }
  }
}

TEST_F(HungPrinter, AJobLargerThanThePipeToAnLpThatNeverReads) {
  write_script(bin_ / "lp", "exec /bin/sleep 1000\n");
  host.load(headless::Script().call(KeepWaiting{&host}));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::print_raw(std::string(4 << 20, 'x')));
  long long took = ms_since(t0);
  EXPECT_GE(took, kShortBoundMs);
  EXPECT_LT(took, kShortBoundMs + platform::kPrintKillGraceMs + 10'000);
  EXPECT_TRUE(no_children_left());
}

// Keys typed while lp works stay queued, in order, for after the print, and
// none of them answers a notice that was not up yet: when the printer gives
// up, "Printer not ready" stays until a key typed after it comes up, and
// the keys typed before act afterwards as they would have.
TEST_F(HungPrinter, KeysTypedWhileWaitingStayQueued) {
  struct Case {
    const char* name;
    const char* lp;
    int bound_ms;
    const char* notice;  // row 11 at the first wait after the print
  } cases[] = {
      {"the job taken after a while", "/bin/cat > /dev/null\n/bin/sleep 1\nexit 0\n", 20'000, "(no wait)"},
      {"the printer never answers", "exec /bin/sleep 1000\n", kShortBoundMs, "    Printer not ready      "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::set_print_timeout_for_tests(c.bound_ms);
    write_script(bin_ / "lp", c.lp);
    std::string during, notice = "(no wait)";
    host.load(headless::Script()
                  .key('y')
                  .key('a')
                  .key('b')
                  .ext(80)
                  .call([&] { during = headless::row_text(11, 26, 52); })
                  .call(AfterPrinting{&host, [&] { notice = headless::row_text(11, 26, 52); }})
                  .key('z')  // closes the notice, if one is up
                  .call(KeepWaiting{&host}));
    timed_print();
    EXPECT_EQ(during, "       Printing...         ") << "the keys came in while the job was out";
    EXPECT_EQ(notice, c.notice);
    std::vector<int> left;
    while (pc::kbhit()) left.push_back(pc::getch());
    EXPECT_EQ(left, (std::vector<int>{'a', 'b', 0, 80}));
    EXPECT_TRUE(no_children_left());
  }
}

// The real lp against a print server that takes the connection and never
// answers: the same bound ends it.
TEST_F(HungPrinter, APrintServerThatNeverAnswers) {
  std::string lp = find_program("lp");
  if (lp.empty()) GTEST_SKIP() << "lp (cups-client) is not installed";
  fs::path socket_path = dir_ / "silent.sock";
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.string().size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, socket_path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 16), 0);

  env_.set("PATH", fs::path(lp).parent_path().string());
  env_.set("CUPS_SERVER", socket_path.string());
  env_.set("CUPS_SERVERROOT", dir_.string());
  env_.set("HOME", dir_.string());
  env_.set("PRINTER", std::nullopt);
  env_.set("LPDEST", std::nullopt);
  std::string notice;
  host.load(headless::Script()
                .key('y')
                .call(AfterPrinting{&host, [&] { notice = headless::row_text(11, 26, 52); }})
                .key(13));
  long long took = timed_print();
  close(listener);
  EXPECT_EQ(notice, "    Printer not ready      ");
  EXPECT_GE(took, kShortBoundMs) << "lp did talk to the silent server";
  EXPECT_LT(took, kShortBoundMs + platform::kPrintKillGraceMs + 10'000);
  EXPECT_TRUE(no_children_left());
}

}  // namespace
