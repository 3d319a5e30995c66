#include "platform/printer.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

PrinterSink g_sink = nullptr;

// The spooler's own client, given its arguments directly (no shell):
// silent (no job-id line), a raw job for the default destination, named
// after the program in the queue listing.
char arg_lp[] = "lp";
char arg_silent[] = "-s";
char arg_option[] = "-o";
char arg_raw[] = "raw";
char arg_title[] = "-t";
char arg_name[] = "TUNELOG";
char* const kLpArgs[] = {arg_lp, arg_silent, arg_option, arg_raw, arg_title, arg_name, nullptr};

// SIGPIPE is held back while the job is written, so a spooler that stops
// reading gives EPIPE instead of ending the program; a SIGPIPE raised meanwhile
// is taken before the old mask comes back.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old_);
  }
  ~SigpipeBlocked() {
    if (!was_pending_) {
      sigset_t pipe_only;
      sigemptyset(&pipe_only);
      sigaddset(&pipe_only, SIGPIPE);
      const timespec no_wait{0, 0};
      while (sigtimedwait(&pipe_only, nullptr, &no_wait) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeBlocked(const SigpipeBlocked&) = delete;
  SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

 private:
  sigset_t old_;
  bool was_pending_ = false;
};

bool write_all(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;  // EPIPE: the spooler stopped reading
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Starts lp with its standard input on the pipe's read end and its output on
// /dev/null (the terminal belongs to the program's screen), in a session of
// its own so that it cannot reach the terminal either.  Returns its pid or -1.
pid_t start_lp(int read_end) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, read_end, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  // The child starts with no signals blocked and SIGPIPE at its default,
  // whatever the program has set for itself.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "lp", &actions, &attr, kLpArgs, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

bool wait_success(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // 127: the child could not run lp at all.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool spool(const std::string& bytes) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t pid = start_lp(fds[0]);
  ::close(fds[0]);
  if (pid < 0) {
    ::close(fds[1]);
    return false;
  }
  bool written;
  {
    SigpipeBlocked guard;
    written = write_all(fds[1], bytes);
    ::close(fds[1]);  // end of the job for lp
  }
  bool accepted = wait_success(pid);
  return written && accepted;
}

}  // namespace

void set_printer_sink(PrinterSink sink) { g_sink = sink; }

bool print_raw(const std::string& bytes) { return g_sink ? g_sink(bytes) : spool(bytes); }

}  // namespace platform
