// The command interpreter behind F9, with stand-in shells written into a
// scratch directory (no real interactive shell is started).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/app.h"
#include "harness/headless.h"
#include "harness/ignored_signals.h"
#include "harness/process.h"
#include "harness/scratch.h"
#include "platform/shell.h"

namespace fs = std::filesystem;

namespace {

class Shell : public headless::Test {
 protected:
  void SetUp() override {
    headless::Test::SetUp();
    platform::set_command_runner(nullptr);
    if (const char* s = std::getenv("SHELL")) saved_shell = s;
  }
  void TearDown() override {
    if (saved_shell)
      ::setenv("SHELL", saved_shell->c_str(), 1);
    else
      ::unsetenv("SHELL");
    headless::Test::TearDown();
  }

  std::string script(const std::string& name, const std::string& body, bool executable = true) {
    std::string path = (dir / name).string();
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
  }

  std::string read(const std::string& name) { return scratch.read_file(name); }

  headless::ScratchDir scratch{"shell"};
  const fs::path dir = scratch.path();
  std::optional<std::string> saved_shell;
};

bool executable_absolute(const std::string& path) {
  return !path.empty() && path[0] == '/' && ::access(path.c_str(), X_OK) == 0;
}

TEST_F(Shell, ChoiceOfTheInteractiveShell) {
  std::string good = script("good.sh", "exit 0");
  std::string plain = script("plain.sh", "exit 0", false);
  struct Case {
    const char* what;
    std::optional<std::string> shell;
    bool chosen;  // whether $SHELL itself is taken
  };
  const Case cases[] = {
      {"absolute and executable", good, true},
      {"not executable", plain, false},
      {"relative", std::string("good.sh"), false},
      {"missing", (dir / "missing").string(), false},
      {"a directory", dir.string(), false},
      {"empty", std::string(), false},
      {"unset", std::nullopt, false},
  };
  for (const auto& c : cases) {
    if (c.shell)
      ::setenv("SHELL", c.shell->c_str(), 1);
    else
      ::unsetenv("SHELL");
    std::string chosen = platform::interactive_shell();
    if (c.chosen) {
      EXPECT_EQ(chosen, *c.shell) << c.what;
    } else {
      EXPECT_NE(chosen, c.shell.value_or("")) << c.what;
      EXPECT_TRUE(executable_absolute(chosen)) << c.what << ": " << chosen;
    }
  }
}

TEST_F(Shell, CommandStartsTheShellWithoutArgumentsAroundASuspendedTerminal) {
  std::string out = (dir / "out").string();
  ::setenv("SHELL", script("fake.sh", "echo \"$#\" > '" + out + "'; exit 7").c_str(), 1);
  int presents = host.presents;
  EXPECT_EQ(shell_excursion("command"), 7);
  EXPECT_EQ(read("out"), "0\n") << "the interactive shell gets no arguments";
  EXPECT_EQ(host.presents, presents + 1) << "the screen is shown before the terminal is handed over";
  EXPECT_EQ(host.suspends, 1);
  EXPECT_EQ(host.resumes, 1);
}

void count_signal(int) {}

TEST_F(Shell, ShellGetsDefaultSignalsAndTheProgramKeepsItsOwn) {
  struct sigaction mine {}, before {}, after {};
  mine.sa_handler = count_signal;
  sigemptyset(&mine.sa_mask);
  ::sigaction(SIGINT, &mine, &before);
  ::setenv("SHELL", script("interrupt.sh", "kill -INT $$; exit 0").c_str(), 1);
  EXPECT_EQ(platform::run_command("command"), 128 + SIGINT) << "Ctrl-C ends the shell, not ignored";
  ::sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, count_signal) << "the program's handler is back after the shell";
  ::sigaction(SIGINT, &before, nullptr);
}

TEST_F(Shell, ShellDoesNotInheritTheSignalsTheProgramIgnores) {
  headless::IgnoredSignals ignored{SIGPIPE, SIGXFSZ};
  std::string out = (dir / "status").string();
  ::setenv("SHELL", script("fake.sh", "cat /proc/$$/status > '" + out + "'").c_str(), 1);
  platform::run_command("command");
  std::uint64_t mask = headless::ignored_mask(read("status"));
  EXPECT_FALSE(headless::ignores(mask, SIGPIPE)) << read("status");
  EXPECT_FALSE(headless::ignores(mask, SIGXFSZ)) << "a file-size limit would not stop the shell's writes";
}

TEST_F(Shell, OtherCommandLinesRunThroughTheStandardShell) {
  EXPECT_EQ(platform::run_command("exit 3"), 3);
  std::string out = (dir / "echo").string();
  EXPECT_EQ(platform::run_command(("printf '%s' 'a b' > '" + out + "'").c_str()), 0);
  EXPECT_EQ(read("echo"), "a b");
}

TEST_F(Shell, UnstartableShellFallsBackOnTheStandardOne) {
  // Executable but not a program the kernel can start.
  std::string bad = (dir / "bad").string();
  std::ofstream(bad) << "\x7f" "ELF garbage";
  ::chmod(bad.c_str(), 0755);
  ::setenv("SHELL", bad.c_str(), 1);
  // /bin/sh without a terminal on its input reads it to the end; give it none.
  int saved_in = ::dup(STDIN_FILENO);
  int null_in = ::open("/dev/null", 0);
  ::dup2(null_in, STDIN_FILENO);
  int status = shell_excursion("command");
  ::dup2(saved_in, STDIN_FILENO);
  ::close(null_in);
  ::close(saved_in);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(host.resumes, 1);
}

// ---- A shell that stops itself ----

// How a run in a child process of the test ended.
struct Outcome {
  bool exited = false;
  int status = -1;
  bool stopped = false;  // stopped, and by which signal
  int stop_signal = 0;
};

// Waits up to timeout_ms for the child to end or (with WUNTRACED) stop.
Outcome wait_child(pid_t pid, int flags, int timeout_ms = 10'000) {
  Outcome o;
  for (int waited = 0; waited < timeout_ms; waited += 10) {
    int status = 0;
    if (::waitpid(pid, &status, flags | WNOHANG) == pid) {
      if (WIFSTOPPED(status)) {
        o.stopped = true;
        o.stop_signal = WSTOPSIG(status);
      } else {
        o.exited = WIFEXITED(status);
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      return o;
    }
    ::usleep(10'000);
  }
  return o;
}

void keep_handler(int) {}

class StoppingShell : public Shell {
 protected:
  // Runs "command" in a child of the test, set up by `detach`; the child
  // ends with the shell's status, or 100 when the program's own SIGTSTP
  // handler was not back afterwards.
  pid_t start(void (*detach)()) {
    std::string shell = script("stops.sh", "echo $$ > '" + (dir / "pid").string() + "'\nkill -STOP $$\necho back > '" +
                                               (dir / "out").string() + "'\nexit 5");
    ::setenv("SHELL", shell.c_str(), 1);
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      detach();
      int null_in = ::open("/dev/null", O_RDONLY);
      ::dup2(null_in, STDIN_FILENO);
      struct sigaction mine {};
      mine.sa_handler = keep_handler;
      sigemptyset(&mine.sa_mask);
      ::sigaction(SIGTSTP, &mine, nullptr);
      int status = platform::run_command("command");
      struct sigaction after {};
      ::sigaction(SIGTSTP, nullptr, &after);
      ::_exit(after.sa_handler == keep_handler ? status : 100);
    }
    child_ = pid;
    return pid;
  }
  void TearDown() override {
    // Whatever a failed case left behind.
    if (child_ > 0 && ::kill(child_, 0) == 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    std::ifstream in(dir / "pid");
    if (pid_t shell = 0; in >> shell && shell > 0 && process::state(shell) != 'Z') ::kill(shell, SIGKILL);
    Shell::TearDown();
  }
  pid_t shell_pid() { return process::read_pid(dir / "pid"); }
  pid_t child_ = -1;
};

// Nothing above the program has job control (its process group is
// orphaned, as in a session of its own): the stop cannot hold, so the
// program continues the shell at once and the shell finishes.
TEST_F(StoppingShell, WithoutJobControlTheShellIsContinuedAtOnce) {
  pid_t pid = start([] { ::setsid(); });
  Outcome o = wait_child(pid, 0);
  ASSERT_TRUE(o.exited) << "the program is still waiting on the stopped shell";
  EXPECT_EQ(o.status, 5) << "100: the program's SIGTSTP handler was not put back";
  EXPECT_EQ(read("out"), "back\n");
}

// Under a job-control parent (here the test, with the program in a process
// group of its own): the program stops too, and once continued it
// continues the shell.
TEST_F(StoppingShell, UnderJobControlTheProgramStopsWithTheShellUntilContinued) {
  pid_t pid = start([] { ::setpgid(0, 0); });
  Outcome o = wait_child(pid, WUNTRACED);
  ASSERT_TRUE(o.stopped) << (o.exited ? "the program ended without stopping" : "the program never stopped");
  EXPECT_EQ(o.stop_signal, SIGTSTP) << "stopped as by Ctrl+Z";
  EXPECT_EQ(process::state(shell_pid()), 'T') << "the shell is still stopped";
  EXPECT_FALSE(fs::exists(dir / "out"));

  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  o = wait_child(pid, 0);
  ASSERT_TRUE(o.exited) << "continued, the program still waits on the stopped shell";
  EXPECT_EQ(o.status, 5) << "100: the program's SIGTSTP handler was not put back";
  EXPECT_EQ(read("out"), "back\n");
}

}  // namespace
