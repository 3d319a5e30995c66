#include "terminal/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <span>

#include "platform/process.h"
#include "platform/signal_sets.h"

namespace platform::terminal::signals {
namespace {

// Plain data only.  The pipe is opened before the handlers are installed;
// what a handler restores (the descriptors, the modes, the bytes) is set by
// set_restore after install_all.  What keeps a handler from reading it half
// written is g_ours alone: it is 0 while set_restore runs and set only once
// that is done, and a handler that finds it 0 restores nothing.
volatile sig_atomic_t g_ours = 0;
int g_in_fd = STDIN_FILENO;
int g_out_fd = STDOUT_FILENO;
struct termios g_modes;
bool g_have_modes = false;
char g_restore[512];
std::size_t g_restore_len = 0;
int g_pipe[2] = {-1, -1};  // 'W' resized, 'C' continued

// How long a handler tries to hand its restore bytes to a terminal that
// does not take them (a stopped reader, a full pty): after that it gives
// up and the process ends all the same.
constexpr int kRestoreWaitMs = 200;

// Async-signal-safe.  The terminal may have stopped reading, so the
// descriptor is made non-blocking and each wait for room is bounded.
void write_bounded(int fd, const char* p, std::size_t n) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      struct pollfd pfd = {fd, POLLOUT, 0};
      if (::poll(&pfd, 1, kRestoreWaitMs) > 0) continue;
    }
    break;
  }
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
}

void restore_from_handler() {
  if (!g_ours) return;
  g_ours = 0;
  write_bounded(g_out_fd, g_restore, g_restore_len);
  if (g_have_modes) tcsetattr(g_in_fd, TCSANOW, &g_modes);
}

void on_terminate(int) {
  int saved = errno;
  restore_from_handler();
  // A save cut short leaves no hidden half-written file behind, and a print
  // job under way does not outlive the program.
  platform::remove_temp_file_from_signal();
  platform::end_child_group_from_signal();
  errno = saved;
  _exit(1);
}

// Installed with SA_RESETHAND | SA_NODEFER, so raising again runs the
// default action (a core dump) with the terminal already given back.
void on_crash(int sig) {
  restore_from_handler();
  platform::remove_temp_file_from_signal();
  platform::end_child_group_from_signal();
  raise(sig);
}

void notify(char c) {
  int saved = errno;
  if (g_pipe[1] >= 0) {
    ssize_t ignored = ::write(g_pipe[1], &c, 1);
    (void)ignored;
  }
  errno = saved;
}

void on_winch(int) { notify('W'); }
void on_cont(int) { notify('C'); }

const std::span<const int> kEnding = platform::ending_signals();
const std::span<const int> kCrash = platform::core_signals();

// The stop signals: SIGTSTP from another process (the keyboard cannot send
// it: ISIG is off), SIGTTIN and SIGTTOU when the program touches the
// terminal from the background.
constexpr int kStop[] = {SIGTSTP, SIGTTIN, SIGTTOU};

void on_stop(int sig);

void install(int sig, void (*fn)(int), int flags) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  if (fn == on_terminate || fn == on_crash) {
    // While one ending handler gives the terminal back, every other ending
    // signal waits: a second one would find the restore already claimed and
    // end the process before the terminal has its modes again.
    for (int other : kEnding) sigaddset(&sa.sa_mask, other);
    for (int other : kCrash) sigaddset(&sa.sa_mask, other);
    // A crash handler raises its own signal again to dump core.
    if (fn == on_crash) sigdelset(&sa.sa_mask, sig);
  }
  if (fn == on_stop)
    for (int other : kStop) sigaddset(&sa.sa_mask, other);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

// A stop signal: give the terminal back, stop by the same signal, and
// when continued let the input loop take the terminal again.  In the
// background, writing the restore and setting the modes would themselves
// raise SIGTTOU (with TOSTOP set, or for tcsetattr always) and stop the
// process with the terminal still ours; but a process that blocks SIGTTOU
// is let through, and every stop signal is blocked while this handler
// runs (see install).
void on_stop(int sig) {
  int saved = errno;
  restore_from_handler();
  install(sig, SIG_DFL, 0);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  // Continued, or never stopped: in an orphaned process group (no job
  // control shell above us) the kernel discards the stop.  Either way the
  // terminal is to be taken again.
  install(sig, on_stop, SA_RESTART);
  notify('C');
  errno = saved;
}

}  // namespace

bool open_pipe() {
  if (g_pipe[0] >= 0) return true;
  if (pipe(g_pipe) != 0) return false;
  for (int fd : g_pipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  return true;
}

int pipe_fd() { return g_pipe[0]; }

void set_restore(int in_fd, int out_fd, const std::string& bytes, const struct termios* modes) {
  g_in_fd = in_fd;
  g_out_fd = out_fd;
  if (modes) g_modes = *modes;
  g_have_modes = modes != nullptr;
  std::size_t n = std::min(bytes.size(), sizeof g_restore);
  std::memcpy(g_restore, bytes.data(), n);
  g_restore_len = n;
}

void install_all() {
  install(SIGWINCH, on_winch, SA_RESTART);
  install(SIGCONT, on_cont, SA_RESTART);
  for (int sig : kStop) install(sig, on_stop, SA_RESTART);
  for (int sig : kEnding) install(sig, on_terminate, 0);
  for (int sig : kCrash) install(sig, on_crash, static_cast<int>(SA_RESETHAND | SA_NODEFER));
  install(SIGPIPE, SIG_IGN, 0);
  // A write past the file-size limit then fails with EFBIG, which the save
  // reports, instead of ending the program with the edits lost.
  install(SIGXFSZ, SIG_IGN, 0);
}

void set_ours(bool ours) { g_ours = ours ? 1 : 0; }
bool ours() { return g_ours != 0; }

Notes take_notes() {
  Notes notes;
  char buf[64];
  for (;;) {
    ssize_t n = ::read(g_pipe[0], buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == 'W') notes.resized = true;
      if (buf[i] == 'C') notes.continued = true;
    }
  }
  return notes;
}

}  // namespace platform::terminal::signals
