#include "platform/shell.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/host.h"

namespace platform {
namespace {

CommandRunner g_runner = nullptr;

// A directory passes the access test too; only a regular file can be run.
bool usable_shell(const char* path) {
  struct stat st {};
  return path != nullptr && path[0] == '/' && ::stat(path, &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path, X_OK) == 0;
}

// In the child, before exec: the signals this process changed go back to
// their defaults and none stays blocked, so the shell starts as it would
// from a login.
void child_defaults() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGCHLD, SIGWINCH, SIGTERM, SIGHUP})
    ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The interactive shell can leave its own process group in the terminal's
// foreground; take the terminal back so that the program can read it again.
void take_terminal_back() {
  if (!::isatty(STDIN_FILENO)) return;
  pid_t fg = ::tcgetpgrp(STDIN_FILENO);
  if (fg < 0 || fg == ::getpgrp()) return;
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Starts the command and waits for it.  Only argument lists are passed to
// exec; "command" itself never reaches a shell as text.
int spawn_and_wait(const char* command_line) {
  const bool interactive = std::strcmp(command_line, "command") == 0;
  const std::string shell = interactive ? interactive_shell() : std::string("/bin/sh");

  // Like system(): the parent ignores the keyboard's signals while the
  // child owns the keyboard.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);
  std::fflush(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    child_defaults();
    if (interactive) {
      const char* argv[] = {shell.c_str(), nullptr};
      ::execv(shell.c_str(), const_cast<char* const*>(argv));
      // The chosen shell would not start: fall back on the standard one.
      const char* fallback[] = {"/bin/sh", nullptr};
      ::execv("/bin/sh", const_cast<char* const*>(fallback));
    } else {
      // The program itself passes only "command"; a general command line
      // is run by the standard shell like system() does, never built from
      // user input.
      const char* argv[] = {"sh", "-c", command_line, nullptr};
      ::execv("/bin/sh", const_cast<char* const*>(argv));
    }
    ::_exit(127);
  }

  int result = -1;
  if (pid > 0) {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r == pid) {
      if (WIFEXITED(status))
        result = WEXITSTATUS(status);
      else if (WIFSIGNALED(status))
        result = 128 + WTERMSIG(status);
    }
    take_terminal_back();
  }
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}

}  // namespace

void set_command_runner(CommandRunner runner) { g_runner = runner; }

std::string interactive_shell() {
  const char* env = std::getenv("SHELL");
  if (usable_shell(env)) return env;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && usable_shell(pw->pw_shell))
    return pw->pw_shell;
  return "/bin/sh";
}

int run_command(const char* command_line) {
  // The cleared screen and its notice must be on the terminal before it is
  // handed over, so that the shell's prompt appears below the notice.
  pc::host().present();
  pc::host().suspend();
  int result = g_runner ? g_runner(command_line) : spawn_and_wait(command_line);
  pc::host().resume();
  return result;
}

}  // namespace platform
