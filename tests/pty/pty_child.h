// A program started on a new pseudo-terminal, for the end-to-end tests and
// the benchmarks: the environment it starts in, the master side to write
// its input to and read its output from, and its end.  Reads and writes
// never block; each read waits with a time-out.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pty {

struct Spawn {
  // The program and its arguments; empty: in_child runs instead of a
  // program and must not return.
  std::vector<std::string> argv;
  std::string term = "xterm-256color";  // empty: TERM removed from the environment
  std::string lang = "C.UTF-8";
  std::string cwd;  // empty: the caller's own
  int rows = 25;
  int cols = 80;
  std::vector<std::pair<std::string, std::string>> env;  // extra variables, set last
  std::function<void()> in_child;                        // runs in the child before exec
};

class Child {
 public:
  Child() = default;
  explicit Child(const Spawn& spawn) { start(spawn); }
  ~Child() { kill_now(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts the program (a Child runs one program at a time).  Throws
  // std::runtime_error when no pty can be had.
  void start(const Spawn& spawn);

  int fd() const { return fd_; }
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !reaped_; }

  // Waits up to timeout_ms (fractions allowed) for output, then reads once
  // into buf.  Returns the bytes read, 0 when nothing came (or the wait was
  // interrupted), -1 once the program's side is closed.
  long read(char* buf, std::size_t cap, double timeout_ms);

  // Writes what the pty takes now: the bytes written, 0 when it takes
  // nothing at the moment, -1 on an error.
  long write_some(const char* bytes, std::size_t n);

  // Collects the program's end, waiting for it or not; true once it has
  // ended.  Then wait_status() is its wait status and maxrss_kb() its peak
  // resident size.
  bool reap(bool block);
  int wait_status() const { return status_; }
  long maxrss_kb() const { return maxrss_kb_; }

  // Sends a signal while the program runs.
  void signal(int sig);
  // SIGKILL, reaped, and the pty closed; nothing when it has already ended.
  void kill_now();
  void close_pty();

  // Sets the window size the way a terminal does; the kernel sends SIGWINCH.
  void resize(int rows, int cols);

  // The fields of /proc/PID/stat after the command name (state first), and
  // the number on a line of /proc/PID/status ("VmHWM" ...), -1 when absent.
  std::vector<std::string> stat_fields() const;
  long status_value(const std::string& name) const;

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  long maxrss_kb_ = 0;
};

}  // namespace pty
