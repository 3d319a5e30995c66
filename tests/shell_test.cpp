// The command interpreter behind F9, with stand-in shells written into a
// scratch directory (no real interactive shell is started).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "harness/headless.h"
#include "harness/scratch.h"
#include "platform/shell.h"

namespace fs = std::filesystem;

namespace {

// Drives the platform's shell launcher with scripts that report back through exit codes and files.
// The fixture passes a null command runner and saves $SHELL before each test, then puts it back
// afterwards, because the environment is shared by the whole process. Tests point $SHELL at a
// script, call the launcher, and compare the status, the script's output and the host's counts of
// presents, suspends and resumes.
class Shell : public headless::Test {
 protected:
  void SetUp() override {
    headless::Test::SetUp();
    platform::set_command_runner(nullptr);
    // Copied into a string because a later setenv may invalidate getenv's pointer. An unset
    // variable leaves the optional empty, so TearDown unsets it instead of making it empty.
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
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // and no longer open for writing when it is started.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
  }

  std::string read(const std::string& name) { return scratch.read_file(name); }

  headless::ScratchDir scratch{"shell"};
  // Must stay declared after scratch: members are initialized in declaration order.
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
      // For the unset case this compares with "", so the fallback must be non-empty.
      EXPECT_NE(chosen, c.shell.value_or("")) << c.what;
      EXPECT_TRUE(executable_absolute(chosen)) << c.what << ": " << chosen;
    }
  }
}

TEST_F(Shell, CommandStartsTheShellWithoutArgumentsAroundASuspendedTerminal) {
  std::string out = (dir / "out").string();
  ::setenv("SHELL", script("fake.sh", "echo \"$#\" > '" + out + "'; exit 7").c_str(), 1);
  int presents = host.presents;
  EXPECT_EQ(platform::run_command("command"), 7);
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
  // An ignored SIGINT would be inherited across exec, and the script would survive its own kill
  // and exit 0. Dying from the signal gives 128 + 2 = 130.
  EXPECT_EQ(platform::run_command("command"), 128 + SIGINT) << "Ctrl-C ends the shell, not ignored";
  ::sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, count_signal) << "the program's handler is back after the shell";
  ::sigaction(SIGINT, &before, nullptr);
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
  // The literal is split because E is a hex digit and would otherwise be read as part of the \x
  // escape.
  std::ofstream(bad) << "\x7f" "ELF garbage";
  ::chmod(bad.c_str(), 0755);
  ::setenv("SHELL", bad.c_str(), 1);
  // /bin/sh without a terminal on its input reads it to the end; give it none.
  int saved_in = ::dup(STDIN_FILENO);
  int null_in = ::open("/dev/null", 0);
  ::dup2(null_in, STDIN_FILENO);
  // The status is kept and checked only after standard input is restored.
  int status = platform::run_command("command");
  ::dup2(saved_in, STDIN_FILENO);
  ::close(null_in);
  ::close(saved_in);
  // With end of input at once, the fallback shell runs no command and exits 0.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(host.resumes, 1);
}

}  // namespace
