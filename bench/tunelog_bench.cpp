// Whole-program benchmark: starts the real tunelog binary in a pseudo-terminal
// and measures what a user of a terminal feels and pays for:
//
//   - key-to-screen latency of a highlight move (Down) and a bank change
//     (PgDn), against the round trip of a raw pty echo measured alongside
//     (the floor: two passes through the pty and two wake-ups), and of
//     undo and redo, marking (Shift+Down) and moving (Alt+Down);
//   - the bytes sent to the terminal for a highlight move, a bank change, a
//     dialog opened and closed, and the dual view, against a full repaint;
//   - CPU time while idle on the main screen and in each wait loop;
//   - start-up time to the title screen and peak memory.
//
// Usage: tunelog_bench [--quick] [--binary PATH]
//   --quick   2 s idle windows, 50 repetitions, 5 starts (a fast check)
// Exit status: 0 every target met, 1 a target missed, 2 the run failed.
//
// An update ends with its last byte: output is read until nothing more has
// come for 2 ms, and the time of the last read that brought bytes counts
// (the quiet window itself is not part of the latency).  CPU time is the
// child's own CPU clock (user + system, nanoseconds), read at both ends of
// a window; /proc/PID/stat ticks are the fallback.
//
// The program is driven from a scratch directory holding copies of the sample
// channel file and ten-code file, so that banks carry real descriptions.
// Everything here is plain POSIX plus forkpty; no terminal emulator sits in
// between, so the byte counts are exactly what the program writes.

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "harness/scratch.h"
#include "pty/pty_child.h"

#ifndef TUNELOG_BINARY
#define TUNELOG_BINARY "tunelog"
#endif
#ifndef TUNELOG_SAMPLES
#define TUNELOG_SAMPLES ""
#endif

namespace {

namespace fs = std::filesystem;

// Keys as an xterm sends them with the keypad in its normal (cursor) mode.
const std::string kDown = "\x1b[B";
const std::string kPgDn = "\x1b[6~";
const std::string kEsc = "\x1b";
const std::string kCtrlZ = "\x1a";
const std::string kCtrlY = "\x19";
const std::string kF3 = "\x1bOR";
const std::string kF4 = "\x1bOS";
const std::string kF6 = "\x1b[17~";
const std::string kF7 = "\x1b[18~";
const std::string kF10 = "\x1b[21~";
const std::string kHome = "\x1b[H";
const std::string kShiftDown = "\x1b[1;2B";
const std::string kAltDown = "\x1b[1;3B";

double now_us() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "tunelog_bench: %s\n", why.c_str());
  std::exit(2);
}

// ---------------------------------------------------------------------------
// A child on a pseudo-terminal.

// What one burst of output looked like.
struct Update {
  std::size_t bytes = 0;
  double first_us = -1;  // first byte after the key, from the write
  double last_us = -1;   // last byte of the burst, from the write
  bool seen() const { return first_us >= 0; }
};

// The program on its pty, with what a terminal would do for it: the
// output kept and timed, and the terminal's queries answered.
class PtyChild {
 public:
  // Starts argv[0] with the given arguments on a new pty of rows x cols.
  // `in_child` runs in the child before exec (or instead of it, when argv is
  // empty, and must then not return).
  void start(const std::vector<std::string>& argv, int rows, int cols, const std::string& dir,
             std::function<void()> in_child = {}) {
    pty::Spawn spawn;
    spawn.argv = argv;
    spawn.rows = rows;
    spawn.cols = cols;
    spawn.cwd = dir;
    spawn.in_child = std::move(in_child);
    rows_ = rows;
    cols_ = cols;
    started_us_ = now_us();
    try {
      child_.start(spawn);
    } catch (const std::exception& e) {
      fail(std::string(e.what()) + ": " + std::strerror(errno));
    }
    log_.clear();
  }

  pid_t pid() const { return child_.pid(); }
  double started_us() const { return started_us_; }
  bool alive() const { return child_.running(); }

  void send(const std::string& s) {
    const char* p = s.data();
    std::size_t n = s.size();
    while (n > 0) {
      long w = child_.write_some(p, n);
      if (w == 0) continue;
      if (w < 0) fail("write to the pty failed");
      p += w;
      n -= static_cast<std::size_t>(w);
    }
  }

  // Reads what is there within timeout_ms (fractions allowed).  Returns the
  // number of bytes read, 0 on time-out, -1 once the child has closed the pty.
  long read_some(double timeout_ms) {
    char buf[65536];
    long n = child_.read(buf, sizeof buf, timeout_ms);
    if (n <= 0) return n;
    last_read_us_ = now_us();
    log_.append(buf, static_cast<std::size_t>(n));
    scan_queries(buf, static_cast<std::size_t>(n));
    return n;
  }

  // Output since the key was written at t0: waits up to first_ms for the
  // first byte, then reads until nothing more came for quiet_ms.
  Update collect(double t0, double first_ms, double quiet_ms) {
    Update u;
    double deadline = now_us() + first_ms * 1000;
    for (;;) {
      double left = u.seen() ? quiet_ms : (deadline - now_us()) / 1000;
      if (!u.seen() && left <= 0) break;
      long n = read_some(left);
      if (n < 0) break;
      if (n == 0) {
        if (u.seen()) break;
        continue;
      }
      if (!u.seen()) u.first_us = last_read_us_ - t0;
      u.last_us = last_read_us_ - t0;
      u.bytes += static_cast<std::size_t>(n);
    }
    return u;
  }

  // Sends a key and returns the update it caused.
  Update key(const std::string& k, double first_ms, double quiet_ms) {
    double t0 = now_us();
    send(k);
    return collect(t0, first_ms, quiet_ms);
  }

  // Reads until the output has been quiet for quiet_ms; returns the bytes.
  std::size_t drain(double quiet_ms, double limit_ms = 5000) {
    std::size_t total = 0;
    double end = now_us() + limit_ms * 1000;
    while (now_us() < end) {
      long n = read_some(quiet_ms);
      if (n <= 0) break;
      total += static_cast<std::size_t>(n);
    }
    return total;
  }

  // Waits until `text` has appeared in the output read since `from`.
  bool wait_for(const std::string& text, std::size_t from, double timeout_ms) {
    double end = now_us() + timeout_ms * 1000;
    for (;;) {
      if (log_.find(text, from) != std::string::npos) return true;
      double left = (end - now_us()) / 1000;
      if (left <= 0) return false;
      if (read_some(left) < 0) return log_.find(text, from) != std::string::npos;
    }
  }

  std::size_t log_size() const { return log_.size(); }
  bool saw(const std::string& text, std::size_t from) const { return log_.find(text, from) != std::string::npos; }
  // The quit question in either form: plain, or naming unsaved changes.
  bool saw_quit_question(std::size_t from) const {
    return saw("Do you want to exit?", from) || saw("Exit without saving your", from);
  }

  // Sets the window size the way a terminal does; the kernel sends SIGWINCH.
  void resize(int rows, int cols) {
    child_.resize(rows, cols);
    rows_ = rows;
    cols_ = cols;
    ++resizes_;
  }
  int resize_requests() const { return resize_requests_; }

  // CPU time used so far (user + system), in seconds.
  double cpu_seconds() const {
    clockid_t clk;
    struct timespec ts;
    if (clock_getcpuclockid(child_.pid(), &clk) == 0 && clock_gettime(clk, &ts) == 0)
      return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    // Fallback: clock ticks from /proc (10 ms resolution); utime and stime
    // are fields 14 and 15 of the line, here 12 and 13.
    std::vector<std::string> f = child_.stat_fields();
    if (f.size() < 13) return -1;
    unsigned long long ticks = std::stoull(f[11]) + std::stoull(f[12]);
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  // A line of /proc/PID/status, in kB (VmHWM, VmRSS...); -1 when absent.
  long status_kb(const std::string& name) const { return child_.status_value(name); }

  // Waits for the child to end (reading its output meanwhile so that it can
  // never block on a full pty).  Returns the wait status, -1 on time-out.
  int wait_exit(double timeout_ms, long* maxrss_kb = nullptr) {
    double end = now_us() + timeout_ms * 1000;
    for (;;) {
      if (child_.reap(false)) {
        if (maxrss_kb) *maxrss_kb = child_.maxrss_kb();
        child_.close_pty();
        return child_.wait_status();
      }
      if (now_us() > end) return -1;
      if (read_some(5) < 0) usleep(1000);
    }
  }

  void kill_now() { child_.kill_now(); }

 private:
  // Answers the queries a terminal answers, so the program never waits on
  // a reply: cursor position, status, device attributes, size, and applies
  // a resize request (CSI 8 ; rows ; cols t) as a resizable terminal would.
  void scan_queries(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      unsigned char c = static_cast<unsigned char>(p[i]);
      switch (state_) {
        case S::Ground:
          if (c == 0x1b) state_ = S::Esc;
          break;
        case S::Esc:
          if (c == '[') {
            state_ = S::Csi;
            params_.clear();
          } else if (c == ']' || c == 'P' || c == '_' || c == '^') {
            state_ = S::Str;
          } else {
            state_ = c == 0x1b ? S::Esc : S::Ground;
          }
          break;
        case S::Csi:
          if (c >= 0x40 && c <= 0x7e) {
            state_ = S::Ground;
            answer(static_cast<char>(c));
          } else if (c == 0x1b) {
            state_ = S::Esc;
          } else if (c == 0x18 || c == 0x1a) {
            state_ = S::Ground;
          } else if (params_.size() < 64) {
            params_ += static_cast<char>(c);
          }
          break;
        case S::Str:
          if (c == 0x07) state_ = S::Ground;
          else if (c == 0x1b) state_ = S::StrEsc;
          break;
        case S::StrEsc:
          state_ = c == '\\' ? S::Ground : S::Str;
          break;
      }
    }
  }

  void answer(char final) {
    char buf[64];
    if (final == 'n' && params_ == "6") {
      send("\x1b[1;1R");
    } else if (final == 'n' && params_ == "?6") {
      send("\x1b[?1;1R");
    } else if (final == 'n' && params_ == "5") {
      send("\x1b[0n");
    } else if (final == 'c' && (params_.empty() || params_ == "0")) {
      send("\x1b[?62c");
    } else if (final == 'c' && (params_ == ">" || params_ == ">0")) {
      send("\x1b[>0;0;0c");
    } else if (final == 't') {
      int op = 0, r = 0, c = 0;
      int got = std::sscanf(params_.c_str(), "%d;%d;%d", &op, &r, &c);
      if (got == 3 && op == 8 && r > 0 && c > 0) {
        ++resize_requests_;
        resize(r, c);
      } else if (got == 1 && op == 18) {
        std::snprintf(buf, sizeof buf, "\x1b[8;%d;%dt", rows_, cols_);
        send(buf);
      }
    }
  }

  enum class S { Ground, Esc, Csi, Str, StrEsc };
  S state_ = S::Ground;
  std::string params_;

  pty::Child child_;
  int rows_ = 0, cols_ = 0;
  int resizes_ = 0;
  int resize_requests_ = 0;
  double started_us_ = 0;
  double last_read_us_ = 0;
  std::string log_;
};

// The floor: a child that puts its pty in raw mode and echoes every byte.
void start_echo(PtyChild& echo) {
  echo.start({}, 25, 80, "", [] {
    struct termios t;
    tcgetattr(0, &t);
    cfmakeraw(&t);
    tcsetattr(0, TCSANOW, &t);
    if (::write(1, "R", 1) != 1) _exit(1);
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(0, buf, sizeof buf);
      if (n <= 0) _exit(0);
      if (::write(1, buf, static_cast<std::size_t>(n)) != n) _exit(1);
    }
  });
  if (!echo.wait_for("R", 0, 2000)) fail("the echo child did not start");
}

// One key to the echo child, then the same key to the program, so both see
// the same machine: the two updates and the program's CPU time for it.
struct KeyRun {
  Update echo, program;
  double cpu = 0;
};

KeyRun key_beside_echo(PtyChild& p, PtyChild& echo, const std::string& k, double quiet_ms) {
  KeyRun r;
  r.echo = echo.key(k, 1000, quiet_ms);
  if (!r.echo.seen()) fail("the echo child stopped answering");
  const double c0 = p.cpu_seconds();
  r.program = p.key(k, 1000, quiet_ms);
  r.cpu = p.cpu_seconds() - c0;
  return r;
}

// The updates of one key over the runs: when each began and ended, its
// bytes, the CPU time in all, and how many keys brought no update at all.
struct KeySeries {
  std::vector<double> first, last, bytes;
  double cpu = 0;
  int lost = 0;
  void add(const Update& u, double cpu_seconds = 0) {
    cpu += cpu_seconds;
    if (!u.seen()) {
      ++lost;
      return;
    }
    first.push_back(u.first_us);
    last.push_back(u.last_us);
    bytes.push_back(static_cast<double>(u.bytes));
  }
};

// ---------------------------------------------------------------------------
// Figures

struct Stats {
  double median = 0, p99 = 0, max = 0, min = 0;
};

Stats stats(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  auto at = [&](double q) {
    std::size_t i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size())));
    return v[std::min(v.size() - 1, i == 0 ? 0 : i - 1)];
  };
  s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  s.p99 = at(0.99);
  s.max = v.back();
  s.min = v.front();
  return s;
}

struct Row {
  std::string what, value, against, target, verdict;
};

std::vector<Row> g_rows;
int g_missed = 0;

__attribute__((format(printf, 1, 2))) std::string fmt(const char* f, ...) {
  char buf[128];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

std::string us(double v) { return v >= 10000 ? fmt("%.1f ms", v / 1000) : fmt("%.0f us", v); }

void row(const std::string& what, const std::string& value, const std::string& against = "",
         const std::string& target = "", int met = -1) {
  std::string verdict = met < 0 ? "" : met ? "met" : "MISSED";
  if (met == 0) ++g_missed;
  g_rows.push_back({what, value, against, target, verdict});
}

void print_table() {
  std::size_t w[5] = {0, 0, 0, 0, 0};
  const Row head = {"Measure", "Result", "Against", "Target", "Verdict"};
  auto widen = [&](const Row& r) {
    w[0] = std::max(w[0], r.what.size());
    w[1] = std::max(w[1], r.value.size());
    w[2] = std::max(w[2], r.against.size());
    w[3] = std::max(w[3], r.target.size());
    w[4] = std::max(w[4], r.verdict.size());
  };
  widen(head);
  for (const Row& r : g_rows) widen(r);
  auto line = [&](const Row& r) {
    std::printf("%-*s  %-*s  %-*s  %-*s  %s\n", static_cast<int>(w[0]), r.what.c_str(), static_cast<int>(w[1]),
                r.value.c_str(), static_cast<int>(w[2]), r.against.c_str(), static_cast<int>(w[3]),
                r.target.c_str(), r.verdict.c_str());
  };
  line(head);
  std::printf("%s\n", std::string(w[0] + w[1] + w[2] + w[3] + w[4] + 8, '-').c_str());
  for (const Row& r : g_rows) line(r);
}

// ---------------------------------------------------------------------------
// Driving the program

struct Options {
  bool quick = false;
  int reps = 200;
  int starts = 20;
  double idle_s = 10;
  std::string binary = TUNELOG_BINARY;
};

std::string g_dir;     // scratch directory the program runs in
std::string g_binary;  // the program under test

void make_scratch() {
  // Removed at the end, also when a failed run ends the process early.
  static std::unique_ptr<scratch::ScratchDir> dir;
  try {
    dir = std::make_unique<scratch::ScratchDir>("bench");
  } catch (const std::exception& e) {
    fail(std::string("cannot create a scratch directory: ") + e.what());
  }
  g_dir = dir->path().string();
  fs::path samples = TUNELOG_SAMPLES;
  // The sample files sit beside this source in the tree it was built from.
  if (samples.empty() || !fs::exists(samples / "default.frq"))
    samples = fs::path(__FILE__).parent_path().parent_path() / "tests" / "data";
  for (const char* f : {"default.frq", "code.dat"}) {
    std::error_code ec;
    fs::copy_file(samples / f, fs::path(g_dir) / f, ec);
    if (ec) std::fprintf(stderr, "tunelog_bench: note: no %s copied (%s)\n", f, ec.message().c_str());
  }
}

// Waits for the title banner; says plainly why when it never comes.
void expect_title(PtyChild& p) {
  if (p.wait_for("TUNELOG FREQUENCY MANAGEMENT", 0, 5000)) return;
  int st = p.wait_exit(200);
  if (st >= 0)
    fail(g_binary + " ended before showing its title screen (" +
         (WIFEXITED(st) ? "exit status " + std::to_string(WEXITSTATUS(st))
                        : "signal " + std::to_string(WTERMSIG(st))) + ")");
  fail("no title screen within 5 s");
}

// Starts the program and brings it to the main screen with the sample
// channel file loaded.  Returns the bytes of the first main-screen draw.
std::size_t to_main_screen(PtyChild& p, const Options& o, int rows) {
  p.start({o.binary}, rows, 80, g_dir);
  expect_title(p);
  p.drain(200);
  std::size_t mark = p.log_size();
  Update first = p.key(kF10, 2000, 200);
  if (!first.seen() || !p.saw("Bank", mark)) fail("no main screen after a key on the title screen");
  // F3, then yes: the sample file fills every bank.
  mark = p.log_size();
  p.key(kF3, 2000, 100);
  if (!p.saw("Open default file?", mark)) fail("F3 did not ask \"Open default file?\"");
  p.key("y", 2000, 100);
  return first.bytes;
}

double idle_cpu_percent(PtyChild& p, double seconds, std::size_t* bytes_out) {
  p.drain(300);
  double c0 = p.cpu_seconds();
  double t0 = now_us();
  std::size_t bytes = 0;
  double end = t0 + seconds * 1e6;
  while (now_us() < end) {
    long n = p.read_some((end - now_us()) / 1000);
    if (n < 0) fail("the program ended while idle");
    bytes += static_cast<std::size_t>(std::max(0L, n));
  }
  double c1 = p.cpu_seconds();
  double t1 = now_us();
  if (bytes_out) *bytes_out = bytes;
  return 100.0 * (c1 - c0) / ((t1 - t0) / 1e6);
}

void quit(PtyChild& p, const char* where, long* hwm_kb, long* maxrss_kb) {
  *hwm_kb = std::max(*hwm_kb, p.status_kb("VmHWM"));
  p.drain(100);
  std::size_t mark = p.log_size();
  p.key(kEsc, 2000, 100);
  if (!p.saw_quit_question(mark)) fail(std::string("Esc did not ask to exit (") + where + ")");
  p.send("y");
  long rss = 0;
  int st = p.wait_exit(5000, &rss);
  *maxrss_kb = std::max(*maxrss_kb, rss);
  bool ok = st >= 0 && WIFEXITED(st) && WEXITSTATUS(st) == 1;
  std::string got = st < 0 ? "still running after 5 s"
                    : WIFEXITED(st) ? "exit status " + std::to_string(WEXITSTATUS(st))
                                    : "killed by signal " + std::to_string(WTERMSIG(st));
  row(std::string("Quit with Esc, y (") + where + ")", got, "", "exit status 1", ok);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--quick") {
      o.quick = true;
      o.reps = 50;
      o.starts = 5;
      o.idle_s = 2;
    } else if (a == "--binary" && i + 1 < argc) {
      o.binary = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--quick] [--binary PATH]\n", argv[0]);
      return 2;
    }
  }
  if (access(o.binary.c_str(), X_OK) != 0) fail("cannot run " + o.binary);
  g_binary = o.binary;
  signal(SIGPIPE, SIG_IGN);
  make_scratch();

  long hwm_kb = 0, maxrss_kb = 0;

  // --- Start-up: fork to the title banner, and the floor of a tiny program.
  {
    std::vector<double> start_us, floor_us;
    for (int i = 0; i < o.starts; ++i) {
      PtyChild p;
      p.start({o.binary}, 25, 80, g_dir);
      expect_title(p);
      start_us.push_back(now_us() - p.started_us());
      p.drain(20);
      kill(p.pid(), SIGTERM);
      long rss = 0;
      p.wait_exit(5000, &rss);
      maxrss_kb = std::max(maxrss_kb, rss);

      PtyChild f;
      f.start({"/bin/echo", "TUNELOG FREQUENCY MANAGEMENT"}, 25, 80, g_dir);
      if (f.wait_for("TUNELOG FREQUENCY MANAGEMENT", 0, 5000)) floor_us.push_back(now_us() - f.started_us());
      f.wait_exit(5000);
    }
    Stats s = stats(start_us), fl = stats(floor_us);
    row("Start-up to title screen, median", us(s.median) + " (max " + us(s.max) + ")",
        "fork+exec /bin/echo " + us(fl.median), "< 30 ms", s.median < 30000);
  }

  // --- Main session at 80 x 25.
  PtyChild echo;
  start_echo(echo);
  PtyChild p;
  std::size_t first_draw = to_main_screen(p, o, 25);

  // Full repaint: a resize and back makes the program repaint the whole screen.
  std::size_t full_repaint = 0;
  {
    p.drain(200);
    double t0 = now_us();
    p.resize(26, 81);
    p.collect(t0, 2000, 100);
    t0 = now_us();
    p.resize(25, 80);
    full_repaint = p.collect(t0, 2000, 100).bytes;
  }

  // Latency and bytes, interleaved with the echo so both see the same machine.
  KeySeries echo_keys, down, pg;
  const double kQuiet = 2.0;  // ms without output that ends an update
  p.drain(100);
  double cpu_e0 = echo.cpu_seconds();
  for (int i = 0; i < o.reps; ++i) {
    const KeyRun d = key_beside_echo(p, echo, kDown, kQuiet);
    const KeyRun b = key_beside_echo(p, echo, kPgDn, kQuiet);
    echo_keys.add(d.echo);
    echo_keys.add(b.echo);
    down.add(d.program, d.cpu);
    pg.add(b.program, b.cpu);
    // A stray late piece of an update must not count for the next key.
    p.drain(kQuiet);
  }
  const int lost = down.lost + pg.lost;
  // Where the time goes: the CPU time each side spends on a key.
  double echo_per_key = (echo.cpu_seconds() - cpu_e0) / (2.0 * o.reps) * 1e6;
  Stats ef = stats(echo_keys.first), el = stats(echo_keys.last);
  Stats df = stats(down.first), dl = stats(down.last), pf = stats(pg.first), pl = stats(pg.last);
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
  row("Latency, pty echo (floor), first / last byte", us(ef.median) + " / " + us(el.median) + " median, " +
                                                          us(ef.p99) + " / " + us(el.p99) + " p99");
  row("Latency, highlight move (Down), median", us(df.median) + " first, " + us(dl.median) + " end",
      fmt("%.2fx echo", ratio(dl.median, el.median)), "<= 1.5x echo", dl.median <= 1.5 * el.median);
  row("Latency, highlight move (Down), p99", us(df.p99) + " first, " + us(dl.p99) + " end",
      fmt("%.2fx echo p99", ratio(dl.p99, el.p99)), "<= 1.5x echo", dl.p99 <= 1.5 * el.p99);
  row("Latency, bank change (PgDn), median", us(pf.median) + " first, " + us(pl.median) + " end",
      fmt("%.2fx echo", ratio(pl.median, el.median)), "<= 1.5x echo", pl.median <= 1.5 * el.median);
  row("Latency, bank change (PgDn), p99", us(pf.p99) + " first, " + us(pl.p99) + " end",
      fmt("%.2fx echo p99", ratio(pl.p99, el.p99)), "<= 1.5x echo", pl.p99 <= 1.5 * el.p99);
  row("CPU time per key: Down / PgDn", us(down.cpu / o.reps * 1e6) + " / " + us(pg.cpu / o.reps * 1e6),
      "echo " + us(echo_per_key));
  if (lost > 0) row("Keys without any update", std::to_string(lost), "", "0", 0);

  Stats db = stats(down.bytes), pb = stats(pg.bytes);
  row("Bytes, full repaint (resize to 80x25)", fmt("%.0f", static_cast<double>(full_repaint)),
      "first main screen " + fmt("%.0f", static_cast<double>(first_draw)));
  row("Bytes, highlight move (Down)", fmt("%.0f median", db.median) + fmt(", %.0f max", db.max),
      fmt("%.1f%% of full", 100.0 * db.max / std::max<double>(1, full_repaint)), "< 300 every move",
      db.max < 300 && !down.bytes.empty());
  row("Bytes, bank change (PgDn)", fmt("%.0f median", pb.median) + fmt(", %.0f max", pb.max),
      fmt("%.1f%% of full", 100.0 * pb.max / std::max<double>(1, full_repaint)), "< 5000 every change",
      pb.max < 5000 && !pg.bytes.empty());

  // Undo and redo: each round types a letter over the next channel's
  // description, then undoes and redoes it, the echo measured between.
  {
    KeySeries echo_u, undo, redo;
    p.drain(100);
    for (int i = 0; i < o.reps; ++i) {
      p.key(kDown, 1000, kQuiet);
      p.key(std::string(1, static_cast<char>('a' + i % 26)), 1000, kQuiet);
      p.drain(kQuiet);
      const KeyRun u = key_beside_echo(p, echo, kCtrlZ, kQuiet);
      const KeyRun r = key_beside_echo(p, echo, kCtrlY, kQuiet);
      echo_u.add(u.echo);
      echo_u.add(r.echo);
      undo.add(u.program, u.cpu);
      redo.add(r.program, r.cpu);
      p.drain(kQuiet);
    }
    const int unseen = undo.lost + redo.lost;
    Stats eu = stats(echo_u.last), ul = stats(undo.last), rl = stats(redo.last);
    Stats ub = stats(undo.bytes), rb = stats(redo.bytes);
    row("Latency, undo (Ctrl+Z) of typing, median", us(ul.median) + " end",
        fmt("%.2fx echo", ratio(ul.median, eu.median)), "<= 1.5x echo", ul.median <= 1.5 * eu.median);
    row("Latency, undo (Ctrl+Z) of typing, p99", us(ul.p99) + " end", fmt("%.2fx echo p99", ratio(ul.p99, eu.p99)),
        "<= 1.5x echo", ul.p99 <= 1.5 * eu.p99);
    row("Latency, redo (Ctrl+Y) of typing, median", us(rl.median) + " end",
        fmt("%.2fx echo", ratio(rl.median, eu.median)), "<= 1.5x echo", rl.median <= 1.5 * eu.median);
    row("CPU time per key: undo / redo", us(undo.cpu / o.reps * 1e6) + " / " + us(redo.cpu / o.reps * 1e6));
    row("Bytes, undo / redo of typing",
        fmt("%.0f / ", ub.median) + fmt("%.0f median, ", rb.median) + fmt("%.0f / ", ub.max) + fmt("%.0f max", rb.max),
        fmt("%.1f%% of full", 100.0 * std::max(ub.max, rb.max) / std::max<double>(1, full_repaint)), "< 300 every undo",
        std::max(ub.max, rb.max) < 300 && !undo.bytes.empty() && !redo.bytes.empty());
    if (unseen > 0) row("Undo or redo keys without any update", std::to_string(unseen), "", "0", 0);
  }

  // The channel keys: Shift+Down marks one channel more, a bar move that
  // leaves the block's colour behind; Alt+Down then moves the block of two
  // one place, three channels redrawn.  Each round starts from channel 1
  // (Home unmarks).
  {
    KeySeries echo_c, mark, move;
    p.drain(100);
    for (int i = 0; i < o.reps; ++i) {
      p.key(kHome, 1000, kQuiet);
      p.drain(kQuiet);
      const KeyRun m = key_beside_echo(p, echo, kShiftDown, kQuiet);
      const KeyRun v = key_beside_echo(p, echo, kAltDown, kQuiet);
      echo_c.add(m.echo);
      echo_c.add(v.echo);
      mark.add(m.program, m.cpu);
      move.add(v.program, v.cpu);
      p.drain(kQuiet);
    }
    const int unseen = mark.lost + move.lost;
    Stats ec = stats(echo_c.last), ml = stats(mark.last), vl = stats(move.last);
    Stats mb = stats(mark.bytes), vb = stats(move.bytes);
    row("Latency, mark (Shift+Down), median", us(ml.median) + " end", fmt("%.2fx echo", ratio(ml.median, ec.median)),
        "<= 1.5x echo", ml.median <= 1.5 * ec.median);
    row("Latency, move (Alt+Down), median", us(vl.median) + " end", fmt("%.2fx echo", ratio(vl.median, ec.median)),
        "<= 1.5x echo", vl.median <= 1.5 * ec.median);
    row("CPU time per key: mark / move", us(mark.cpu / o.reps * 1e6) + " / " + us(move.cpu / o.reps * 1e6));
    row("Bytes, mark (Shift+Down)", fmt("%.0f median", mb.median) + fmt(", %.0f max", mb.max),
        fmt("%.1f%% of full", 100.0 * mb.max / std::max<double>(1, full_repaint)), "< 100 every mark",
        mb.max < 100 && !mark.bytes.empty());
    row("Bytes, move of two channels (Alt+Down)", fmt("%.0f median", vb.median) + fmt(", %.0f max", vb.max),
        fmt("%.1f%% of full", 100.0 * vb.max / std::max<double>(1, full_repaint)), "< 300 every move",
        vb.max < 300 && !move.bytes.empty());
    if (unseen > 0) row("Mark or move keys without any update", std::to_string(unseen), "", "0", 0);
  }

  // Dialog: Esc asks "Do you want to exit?", n closes it.  Esc alone is told
  // from a sequence only after the decoder's delay, so wait longer for it.
  {
    p.drain(100);
    std::size_t mark = p.log_size();
    Update open = p.key(kEsc, 2000, 50);
    if (!p.saw_quit_question(mark)) fail("Esc did not open the quit question");
    Update close = p.key("n", 2000, 50);
    row("Bytes, dialog open + close (Esc, n)",
        fmt("%.0f", static_cast<double>(open.bytes + close.bytes)) +
            fmt(" (%.0f", static_cast<double>(open.bytes)) + fmt(" + %.0f)", static_cast<double>(close.bytes)),
        fmt("%.1f%% of full", 100.0 * static_cast<double>(open.bytes + close.bytes) /
                                  std::max<double>(1, full_repaint)));
    row("Latency, dialog open (Esc, incl. Esc delay)", us(open.last_us));
  }

  // Idle CPU on the main screen and in each wait loop.
  struct Idle {
    const char* name;
    std::string open;   // keys that enter the wait
    const char* shows;  // text that proves it is there
    std::vector<std::string> close;
  };
  const Idle waits[] = {
      {"main screen", "", nullptr, {}},
      {"dialog (Esc question)", kEsc, "[Yes/No]", {"n"}},
      {"search box (F7)", kF7, "Enter frequency:", {"1\r", "\r"}},
      {"lookup box (F6)", kF6, "Enter code number", {"4\r", "\r"}},
      {"help (F10)", kF10, "TUNELOG keys", {" "}},
  };
  auto idle_row = [&](PtyChild& c, const char* name, double secs) {
    std::size_t bytes = 0;
    double pct = idle_cpu_percent(c, secs, &bytes);
    row(std::string("Idle CPU, ") + name + fmt(" (%.0f s)", secs), fmt("%.3f%% of a core", pct),
        fmt("%.0f bytes sent meanwhile", static_cast<double>(bytes)), "< 0.5%", pct < 0.5);
  };
  for (const Idle& w : waits) {
    std::size_t mark = p.log_size();
    if (!w.open.empty()) {
      p.key(w.open, 2000, 100);
      if (w.shows && !p.wait_for(w.shows, mark, 1000)) fail(std::string("could not open the ") + w.name);
    }
    idle_row(p, w.name, o.idle_s);
    for (const std::string& k : w.close) p.key(k, 2000, 100);
  }
  quit(p, "80x25", &hwm_kb, &maxrss_kb);

  // --- Dual view at 80 x 50.
  {
    PtyChild d;
    to_main_screen(d, o, 50);
    d.drain(200);
    Update open = d.key(kF4, 2000, 100);
    idle_row(d, "dual view (F4)", o.idle_s);
    hwm_kb = std::max(hwm_kb, d.status_kb("VmHWM"));
    Update close = d.key(kEsc, 2000, 100);
    row("Bytes, dual view open + close (F4, Esc)",
        fmt("%.0f", static_cast<double>(open.bytes + close.bytes)) +
            fmt(" (%.0f", static_cast<double>(open.bytes)) + fmt(" + %.0f)", static_cast<double>(close.bytes)),
        fmt("%.1f%% of full (25 rows)", 100.0 * static_cast<double>(open.bytes + close.bytes) /
                                            std::max<double>(1, full_repaint)));
    quit(d, "80x50", &hwm_kb, &maxrss_kb);
  }
  echo.kill_now();

  long peak = std::max(hwm_kb, maxrss_kb);
  row("Peak memory (VmHWM / ru_maxrss)", fmt("%.0f kB", static_cast<double>(hwm_kb)) +
                                             fmt(" / %.0f kB", static_cast<double>(maxrss_kb)),
      "", "< 8 MB (8192 kB)", peak > 0 && peak < 8192);

  std::printf("TUNELOG benchmark: %s, TERM=xterm-256color, %d repetitions, %d starts, idle windows %.0f s%s\n\n",
              o.binary.c_str(), o.reps, o.starts, o.idle_s, o.quick ? " (--quick)" : "");
  print_table();
  std::printf("\n%d target%s missed.\n", g_missed, g_missed == 1 ? "" : "s");
  return g_missed == 0 ? 0 : 1;
}
