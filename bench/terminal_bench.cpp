// Terminal benchmark: starts a program in a pseudo-terminal and measures
//   - the CPU time it uses while it waits for input (idle), and its wake-ups;
//   - the bytes it sends to the terminal for a one-cell change, for a change
//     of every cell, and for a full repaint (after SIGWINCH).
// Not a test: it prints a table with the targets beside the figures.
//
//   terminal_bench [--seconds N] [--binary PATH] [--term TERM]
//
// The default program is the console test program (tunelog_console_demo),
// which waits the way the program's loops do (kbhit and Mpos in turn) and
// has keys for the changes: X toggles one cell, F changes every cell.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "pty/pty_child.h"

namespace {

using Clock = std::chrono::steady_clock;

double now_s() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

struct Child {
  pty::Child pty;
  std::string out;

  // Reads whatever arrives within ms milliseconds; returns bytes read.
  std::size_t read_for(int ms) {
    std::size_t got = 0;
    double until = now_s() + ms / 1000.0;
    for (;;) {
      int left = static_cast<int>((until - now_s()) * 1000);
      if (left < 0) left = 0;
      char buf[65536];
      long n = pty.read(buf, sizeof buf, left);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
      got += static_cast<std::size_t>(n);
    }
    return got;
  }

  // Reads until nothing more has come for quiet_ms (after the first byte,
  // or after first_ms when nothing comes at all).
  std::size_t read_burst(int quiet_ms = 40, int first_ms = 2000) {
    std::size_t total = read_for_first(first_ms);
    if (total == 0) return 0;
    for (;;) {
      std::size_t n = read_for(quiet_ms);
      if (n == 0) break;
      total += n;
    }
    return total;
  }

  std::size_t read_for_first(int ms) {
    char buf[65536];
    long n = pty.read(buf, sizeof buf, ms);
    if (n <= 0) return 0;
    out.append(buf, static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
  }

  void send(const std::string& s) { pty.write_some(s.data(), s.size()); }
};

// CPU time of a process in seconds: /proc/PID/schedstat (nanoseconds) where
// the kernel has it, else utime + stime from /proc/PID/stat (clock ticks).
double cpu_seconds(const pty::Child& child) {
  std::ifstream sched("/proc/" + std::to_string(child.pid()) + "/schedstat");
  unsigned long long ns = 0;
  if (sched >> ns) return static_cast<double>(ns) / 1e9;
  std::vector<std::string> f = child.stat_fields();
  if (f.size() < 13) return -1;
  return static_cast<double>(std::stol(f[11]) + std::stol(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long context_switches(const pty::Child& child) {
  return child.status_value("voluntary_ctxt_switches") + child.status_value("nonvoluntary_ctxt_switches");
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 5;
  std::string binary = TUNELOG_DEMO;
  std::string term = "xterm-256color";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--seconds") seconds = std::atof(argv[i + 1]);
    else if (a == "--binary") binary = argv[i + 1];
    else if (a == "--term") term = argv[i + 1];
  }
  bool demo = binary == TUNELOG_DEMO;

  Child c;
  pty::Spawn spawn;
  spawn.argv = {binary};
  spawn.term = term;
  try {
    c.pty.start(spawn);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "terminal_bench: %s\n", e.what());
    return 1;
  }

  // Start-up: the first screen, then quiet.  The editor shows its title
  // screen first; a key takes it on to the bank screen, which is the one
  // measured.
  c.read_burst(300, 5000);
  std::size_t startup_bytes = c.out.size();
  if (!demo) {
    c.send("x");
    c.read_burst(300, 5000);
  }

  // Idle.
  double cpu0 = cpu_seconds(c.pty);
  long sw0 = context_switches(c.pty);
  double t0 = now_s();
  std::size_t idle_bytes = c.read_for(static_cast<int>(seconds * 1000));
  double t1 = now_s();
  double cpu1 = cpu_seconds(c.pty);
  long sw1 = context_switches(c.pty);
  double idle_pct = 100.0 * (cpu1 - cpu0) / (t1 - t0);
  double wakeups = static_cast<double>(sw1 - sw0) / (t1 - t0);

  std::size_t one_cell = 0, every_cell = 0, repaint = 0;
  int rounds = 20;
  if (demo) {
    for (int i = 0; i < rounds; ++i) {
      c.send("X");
      one_cell += c.read_burst();
    }
    c.send("F");
    every_cell = c.read_burst();
  }
  c.pty.signal(SIGWINCH);
  repaint = c.read_burst();

  std::printf("Terminal benchmark: %s, TERM=%s, 80 x 25\n\n", binary.c_str(), term.c_str());
  std::printf("%-44s %14s %12s\n", "measure", "value", "target");
  std::printf("%-44s %14zu %12s\n", "bytes for the first screen", startup_bytes, "");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f %%", idle_pct);
  std::printf("%-44s %14s %12s\n", ("CPU while idle (" + std::to_string(static_cast<int>(seconds)) + " s)").c_str(),
              buf, "< 0.5 %");
  std::snprintf(buf, sizeof buf, "%.1f", wakeups);
  std::printf("%-44s %14s %12s\n", "wake-ups per second while idle", buf, "");
  std::printf("%-44s %14zu %12s\n", "bytes sent while idle", idle_bytes, "0");
  if (demo) {
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(one_cell) / rounds);
    std::printf("%-44s %14s %12s\n", "bytes for a one-cell change (mean of 20)", buf, "< 64");
    std::printf("%-44s %14zu %12s\n", "bytes for a change of every cell", every_cell, "");
  }
  std::printf("%-44s %14zu %12s\n", demo ? "bytes for a full repaint (SIGWINCH)" : "bytes for a repaint, bank screen (SIGWINCH)", repaint, "");

  c.pty.signal(SIGTERM);
  c.read_for(200);
  c.pty.reap(true);
  c.pty.close_pty();
  return 0;
}
