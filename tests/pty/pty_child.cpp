/*
 * Starts a command on a new pseudo-terminal and drives it from the master end: start() forks,
 * read() and write_some() move bytes without blocking on a full or empty terminal, and reap()
 * collects the exit status and peak memory. The methods share the descriptor and the process id,
 * with -1 marking a closed descriptor. The /proc readers use the same id, so they give nothing
 * useful once the process has been reaped.
 */
#include "pty/pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pty {

void Child::start(const Spawn& s) {
  // Ends any earlier child and closes its terminal first, so one object can be started again
  // without leaking either.
  kill_now();
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(s.rows);
  ws.ws_col = static_cast<unsigned short>(s.cols);
  reaped_ = false;
  status_ = 0;
  maxrss_kb_ = 0;
  pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    // From here the forked copy must leave through execv or _exit, which skips the parent's exit
    // handlers and buffered output. Status 126 means the directory change failed, 127 that nothing
    // could be executed.
    if (!s.cwd.empty() && chdir(s.cwd.c_str()) != 0) _exit(126);
    if (s.term.empty()) unsetenv("TERM");
    else setenv("TERM", s.term.c_str(), 1);
    setenv("LANG", s.lang.c_str(), 1);
    unsetenv("LC_ALL");
    unsetenv("LINES");
    unsetenv("COLUMNS");
    // Applied last, so an entry here overrides the TERM, LANG and size settings above.
    for (const auto& [k, v] : s.env) setenv(k.c_str(), v.c_str(), 1);
    if (s.in_child) s.in_child();
    if (s.argv.empty()) _exit(127);
    std::vector<char*> argv;
    for (const std::string& a : s.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

long Child::read(char* buf, std::size_t cap, double timeout_ms) {
  if (fd_ < 0) return -1;
  struct pollfd pfd = {fd_, POLLIN, 0};
  double t = std::max(0.0, timeout_ms);
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(t / 1000);
  // The remainder keeps fractions of a millisecond: 1500.25 gives 1 s and 500,250,000 ns.
  ts.tv_nsec = static_cast<long>(std::fmod(t, 1000.0) * 1e6);
  int r = ppoll(&pfd, 1, &ts, nullptr);
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (r == 0) return 0;
  ssize_t n = ::read(fd_, buf, cap);
  if (n < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
  if (n == 0) return -1;  // EOF; a closed slave side gives EIO, above
  return n;
}

long Child::write_some(const char* bytes, std::size_t n) {
  if (fd_ < 0) return -1;
  ssize_t w = ::write(fd_, bytes, n);
  if (w < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
  return w;
}

bool Child::reap(bool block) {
  if (pid_ <= 0) return false;
  // A reaped id may be reused by the system, so it is not waited for again; the stored results
  // stay.
  if (reaped_) return true;
  int st = 0;
  struct rusage ru {};
  pid_t r = wait4(pid_, &st, block ? 0 : WNOHANG, &ru);
  if (r != pid_) return false;
  reaped_ = true;
  status_ = st;
  maxrss_kb_ = ru.ru_maxrss;
  return true;
}

void Child::signal(int sig) {
  if (running()) ::kill(pid_, sig);
}

void Child::kill_now() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  close_pty();
}

void Child::close_pty() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Child::resize(int rows, int cols) {
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(fd_, TIOCSWINSZ, &ws);
}

std::vector<std::string> Child::stat_fields() const {
  std::vector<std::string> out;
  std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The command name may hold blanks and parentheses: the fields start
  // after its last ')'.
  std::size_t close = s.rfind(')');
  // The first field returned is therefore the process state, and a vanished process gives an empty
  // list.
  if (close == std::string::npos) return out;
  std::string field;
  for (std::size_t i = close + 1; i < s.size(); ++i) {
    if (s[i] == ' ' || s[i] == '\n') {
      if (!field.empty()) out.push_back(field);
      field.clear();
    } else {
      field += s[i];
    }
  }
  if (!field.empty()) out.push_back(field);
  return out;
}

long Child::status_value(const std::string& name) const {
  std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  // The colon stops a name from matching a longer one; atol skips the blanks and stops before a
  // unit such as kB.
  while (std::getline(f, line))
    if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
  return -1;
}

}  // namespace pty
