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
// their defaults (an ignored one would stay ignored across exec) and none
// stays blocked, so the shell starts as it would from a login.
void child_defaults() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGXFSZ, SIGCHLD, SIGWINCH, SIGTERM, SIGHUP})
    ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Whether the program's terminal is on standard input with the program's
// process group in its foreground: only then is there a terminal to lend.
bool own_terminal() { return ::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp(); }

// Makes `pgrp` the terminal's foreground process group.  From the
// background that raises SIGTTOU, which is held back for the call.
void give_terminal_to(pid_t pgrp) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  ::tcsetpgrp(STDIN_FILENO, pgrp);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

// The shell leaves its own process group in the terminal's foreground (or
// one of its jobs); take the terminal back so that the program can read it
// again.
void take_terminal_back() {
  if (!::isatty(STDIN_FILENO)) return;
  pid_t fg = ::tcgetpgrp(STDIN_FILENO);
  if (fg < 0 || fg == ::getpgrp()) return;
  give_terminal_to(::getpgrp());
}

// Stops the program the way Ctrl+Z in a job-control shell stops a job:
// SIGTSTP with its default action, whatever handler the program keeps for
// it (the terminal is already given back while the shell runs).  Returns
// once the program is continued, or at once where the kernel discards the
// stop because nothing above the program has job control (an orphaned
// process group).
void stop_like_a_job() {
  struct sigaction dfl {}, old {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, &old);
  sigset_t tstp, old_mask;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, &old_mask);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGTSTP, &old, nullptr);
}

// The shell stopped itself (`suspend`, a stop signal, a read from the
// terminal it was not given): the program stops with it where a job-control
// shell above can continue it, and then, or at once where nothing above has
// job control, lets the shell go on in the foreground.  So the program never
// waits for good on a stopped child.
void stopped_shell(pid_t pid, int stop_signal, bool lend_terminal) {
  pid_t pgrp = ::getpgid(pid);
  // The terminal comes back to the program only from the shell: continued
  // in the background before, the program does not take it from the shell
  // above.
  if (lend_terminal && pgrp > 0 && ::tcgetpgrp(STDIN_FILENO) == pgrp) give_terminal_to(::getpgrp());
  stop_like_a_job();
  // Continued in the background (`bg`) the program does not hand on a
  // terminal it does not have: the shell then stops on its next read and the
  // program with it, until it is brought to the foreground.
  if (lend_terminal && pgrp > 0 && own_terminal()) give_terminal_to(pgrp);
  // A shell stopped for the terminal that nobody can give it stops again as
  // soon as it goes on; where the program's own stop was discarded too, that
  // would go round without a pause.
  if ((stop_signal == SIGTTIN || stop_signal == SIGTTOU) && ::isatty(STDIN_FILENO) &&
      ::tcgetpgrp(STDIN_FILENO) != pgrp)
    ::usleep(100'000);
  if (pgrp > 0 && pgrp != ::getpgrp())
    ::kill(-pgrp, SIGCONT);
  else
    ::kill(pid, SIGCONT);
}

// Like system(): the parent ignores the keyboard's signals while the
// child owns the keyboard, for as long as this lives.
class KeyboardSignalsIgnored {
 public:
  KeyboardSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &old_int_);
    ::sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  ~KeyboardSignalsIgnored() {
    ::sigaction(SIGINT, &old_int_, nullptr);
    ::sigaction(SIGQUIT, &old_quit_, nullptr);
  }
  KeyboardSignalsIgnored(const KeyboardSignalsIgnored&) = delete;
  KeyboardSignalsIgnored& operator=(const KeyboardSignalsIgnored&) = delete;

 private:
  struct sigaction old_int_ {}, old_quit_ {};
};

// In the forked child: a process group of its own (with the terminal
// where it is lent), the signals as a login gives them, then the shell.
[[noreturn]] void exec_shell(const std::string& shell, bool interactive, const char* command_line,
                             bool lend_terminal) {
  ::setpgid(0, 0);
  if (lend_terminal) give_terminal_to(::getpgrp());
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

// In the parent: waits for the shell to end, going along with each stop of
// it, and takes the terminal back.  Its exit status (128 + the signal that
// ended it), or -1.
int wait_for_shell(pid_t pid, bool lend_terminal) {
  // Both sides set the group, so that it is in place whichever runs first.
  ::setpgid(pid, pid);
  if (lend_terminal) give_terminal_to(pid);
  int status = 0;
  pid_t r;
  for (;;) {
    r = ::waitpid(pid, &status, WUNTRACED);
    if (r < 0 && errno == EINTR) continue;
    if (r == pid && WIFSTOPPED(status)) {
      stopped_shell(pid, WSTOPSIG(status), lend_terminal);
      continue;
    }
    break;
  }
  int result = -1;
  if (r == pid) {
    if (WIFEXITED(status))
      result = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      result = 128 + WTERMSIG(status);
  }
  take_terminal_back();
  return result;
}

// Starts the command and waits for it.  Only argument lists are passed to
// exec; "command" itself never reaches a shell as text.
int spawn_and_wait(const char* command_line) {
  const bool interactive = std::strcmp(command_line, "command") == 0;
  const std::string shell = interactive ? interactive_shell() : std::string("/bin/sh");
  const KeyboardSignalsIgnored keyboard;
  std::fflush(nullptr);
  // The shell runs as a job of its own in the terminal's foreground, as a
  // job-control shell starts a command: the terminal's Ctrl+C and Ctrl+Z
  // reach the shell, never the program behind it.
  const bool lend_terminal = own_terminal();
  const pid_t pid = ::fork();
  if (pid == 0) exec_shell(shell, interactive, command_line, lend_terminal);
  return pid > 0 ? wait_for_shell(pid, lend_terminal) : -1;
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
  return g_runner ? g_runner(command_line) : spawn_and_wait(command_line);
}

}  // namespace platform
