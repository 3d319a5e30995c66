#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>

#include "platform/process.h"
#include "platform/signal_sets.h"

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

  // The child starts with no signals blocked and SIGPIPE and SIGXFSZ at
  // their defaults (the program ignores both for itself, and an ignored
  // signal stays ignored across exec).
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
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

// Waits on lp while the caller keeps up with its own work.  The waits are
// on lp itself (a pidfd: readable once it has ended) and on the pipe while
// job bytes are left, each for at most kStepMs; between them the caller's
// `between` runs (the editor takes in what the terminal sent, so typed keys
// stay in the key queue).
class LpJob {
 public:
  LpJob(pid_t pid, int write_end, const WaitStep& between)
      : pid_(pid), write_fd_(write_end), pidfd_(open_pidfd(pid)), between_(between) {}
  ~LpJob() {
    // Left by an exception from the input pump: lp does not outlive the
    // wait for it either.
    if (!reaped_) end(false);
    close_pipe();
    if (pidfd_ >= 0) ::close(pidfd_);
  }
  LpJob(const LpJob&) = delete;
  LpJob& operator=(const LpJob&) = delete;

  // True when lp read the whole job and ended with status 0 within
  // timeout_ms; otherwise false, with lp ended and reaped.
  bool run(const std::string& bytes, int timeout_ms) {
    ::fcntl(write_fd_, F_SETFL, ::fcntl(write_fd_, F_GETFL) | O_NONBLOCK);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::size_t sent = 0;
    bool write_failed = false;
    for (;;) {
      while (write_fd_ >= 0 && sent < bytes.size()) {
        ssize_t n = ::write(write_fd_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
          sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
          continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          break;
        } else {
          write_failed = true;  // EPIPE: the spooler stopped reading
          close_pipe();
        }
      }
      if (write_fd_ >= 0 && sent == bytes.size()) close_pipe();  // end of the job for lp
      if (reap(WNOHANG)) break;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        end(true);
        return false;
      }
      wait_step(static_cast<int>(std::min<long long>(left, kStepMs)));
      if (between_) between_();
    }
    // 127: the child could not run lp at all.
    return !write_failed && sent == bytes.size() && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr int kStepMs = 50;

  static int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    long fd = ::syscall(SYS_pidfd_open, pid, 0);  // close-on-exec already
    if (fd >= 0) return static_cast<int>(fd);
#endif
    (void)pid;
    return -1;  // an older kernel: the steps alone pace the wait
  }

  void close_pipe() {
    if (write_fd_ >= 0) ::close(write_fd_);
    write_fd_ = -1;
  }

  bool reap(int flags) {
    if (reaped_) return true;
    // The group id is forgotten before lp is reaped, while it still names
    // lp's own group.
    if (flags == 0 || ended()) platform::set_child_group(0);
    pid_t r;
    do {
      r = ::waitpid(pid_, &status_, flags);
    } while (r < 0 && errno == EINTR);
    if (r == pid_ || (r < 0 && errno == ECHILD)) reaped_ = true;
    return reaped_;
  }

  // Sleeps until lp ends, the pipe takes more of the job, or ms pass.
  void wait_step(int ms) {
    pollfd fds[2];
    nfds_t n = 0;
    if (pidfd_ >= 0) fds[n++] = {pidfd_, POLLIN, 0};
    if (write_fd_ >= 0) fds[n++] = {write_fd_, POLLOUT, 0};
    while (::poll(fds, n, ms) < 0 && errno == EINTR) {
    }
  }

  // Whether lp has ended, leaving it unreaped: its process group id stays
  // its own until it is reaped, so the group can still be signalled safely.
  bool ended() {
    siginfo_t info{};
    int r;
    do {
      r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    return r < 0 || info.si_pid == pid_;
  }

  // Ends lp and everything it started (it leads a session of its own):
  // SIGTERM, then SIGKILL once the grace is over, and reaps it.  With
  // `pumping`, input is still taken while lp gets its grace.
  void end(bool pumping) {
    close_pipe();
    ::kill(-pid_, SIGTERM);
    const Clock::time_point grace = Clock::now() + std::chrono::milliseconds(kPrintKillGraceMs);
    while (!ended()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(grace - Clock::now()).count();
      if (left <= 0) break;
      wait_step(static_cast<int>(std::min<long long>(left, kStepMs)));
      if (pumping && between_) between_();
    }
    // Also whatever lp started and left behind in its group.
    ::kill(-pid_, SIGKILL);
    reap(0);
  }

  pid_t pid_;
  int write_fd_;
  int pidfd_;
  const WaitStep& between_;
  bool reaped_ = false;
  int status_ = 0;
};

int g_timeout_ms = 0;  // 0: kPrintTimeoutMs

bool spool(const std::string& bytes, const WaitStep& between) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t pid;
  {
    // A signal that ends the program from here on ends lp's whole session
    // too; held off until the handlers know its id (lp itself starts with
    // no signal blocked).
    EndingSignalsHeld held;
    pid = start_lp(fds[0]);
    if (pid > 0) platform::set_child_group(pid);
  }
  ::close(fds[0]);
  if (pid < 0) {
    ::close(fds[1]);
    return false;
  }
  SigpipeBlocked guard;
  LpJob job(pid, fds[1], between);
  return job.run(bytes, g_timeout_ms > 0 ? g_timeout_ms : kPrintTimeoutMs);
}

}  // namespace

void set_printer_sink(PrinterSink sink) { g_sink = sink; }

void set_print_timeout_for_tests(int ms) { g_timeout_ms = ms > 0 ? ms : 0; }

bool print_raw(const std::string& bytes, const WaitStep& between) {
  return g_sink ? g_sink(bytes) : spool(bytes, between);
}

}  // namespace platform
