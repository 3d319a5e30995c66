/*
 * Plays a scanner on the master side of a pseudo-terminal, so that a program can open the slave
 * side as a serial port. The constructor opens the pair and starts a thread in serve(), which
 * gathers bytes into lines ended by CR, logs and counts them, has answer() carry them out and
 * writes the replies, bent by the faults that are set. mu_ guards only the log and the two
 * counters: memory and faults are shared without a lock, so a test sets them before commands flow
 * and reads memory once they have stopped. A byte in the stop_ pipe ends the thread.
 */
#include "harness/standin_scanner.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace standin {

namespace {

// Empty fields are kept: "CIN,5,," gives CIN, 5 and two empty parts. Empty text gives one empty
// part, so answer() can take f[0] unchecked.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

// One to max digits; a leading minus, where allowed, does not count towards max, and a minus alone
// fails. The limit keeps the std::stoi and std::stoll calls made afterwards from overflowing.
bool digits(const std::string& s, std::size_t max, bool minus = false) {
  std::size_t k = (minus && !s.empty() && s[0] == '-') ? 1 : 0;
  if (s.size() == k || s.size() - k > max) return false;
  for (std::size_t i = k; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

bool tone_ok(int c) { return c == 0 || c == 127 || c == 240 || (c >= 64 && c <= 113) || (c >= 128 && c <= 231); }
bool delay_ok(int d) { return d == -10 || d == -5 || (d >= 0 && d <= 5); }
bool mod_ok(const std::string& m) { return m == "AUTO" || m == "AM" || m == "FM" || m == "NFM"; }

// A channel index 1 to 500.
bool index_of(const std::string& s, int& n) {
  if (!digits(s, 3)) return false;
  n = std::stoi(s);
  return n >= 1 && n <= 500;
}

std::string reply_of(int n, const Channel& c) {
  char freq[16];
  std::snprintf(freq, sizeof freq, "%08lld", c.freq);
  return "CIN," + std::to_string(n) + "," + c.name + "," + freq + "," + c.mod + "," + std::to_string(c.tone) + "," +
         std::to_string(c.delay) + "," + std::to_string(c.lockout) + "," + std::to_string(c.priority);
}

}  // namespace

Channel filled(const std::string& name, long long freq, const std::string& mod, int tone, int delay, int lockout,
               int priority) {
  return Channel{name, freq, mod, tone, delay, lockout, priority};
}

Scanner::Scanner() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pty");
  port_ = ptsname(master_);
  // The slave can be opened only after grantpt and unlockpt have succeeded on the master.
  slave_ = open(port_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0 || pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("no pty slave");
  // The line as a fresh terminal has it, but without echo: in its cooked
  // state it would send the program's own commands back.
  struct termios t;
  tcgetattr(slave_, &t);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  tcsetattr(slave_, TCSANOW, &t);
  // Non-blocking, so that no read or write on the master can hold the thread where it would not
  // notice the stop pipe.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  thread_ = std::thread([this] { serve(); });
}

Scanner::~Scanner() {
  // The byte is not read by anyone, so it wakes the thread from whichever poll it reaches next.
  // The descriptors are closed after the join because the thread uses them until it returns.
  char b = 1;
  if (write(stop_[1], &b, 1) < 0) {
  }
  thread_.join();
  if (master_ >= 0) close(master_);
  close(slave_);
  close(stop_[0]);
  close(stop_[1]);
}

std::vector<std::string> Scanner::commands() const {
  std::lock_guard<std::mutex> lock(mu_);
  return log_;
}

void Scanner::clear_commands() {
  std::lock_guard<std::mutex> lock(mu_);
  // count_ runs on, so the command numbers the faults go by do not start again.
  log_.clear();
}

int Scanner::received() const {
  std::lock_guard<std::mutex> lock(mu_);
  return count_;
}

int Scanner::blank_lines() const {
  std::lock_guard<std::mutex> lock(mu_);
  return blank_lines_;
}

int Scanner::writes() const {
  int n = 0;
  for (const std::string& c : commands())
    if (c.rfind("DCH,", 0) == 0 || (c.rfind("CIN,", 0) == 0 && split(c).size() > 2)) ++n;
  return n;
}

// Form and values are checked before the mode: a malformed CIN gets ERR in or out of program mode,
// a well-formed one outside it gets NG.
std::string Scanner::answer(const std::string& command) {
  std::vector<std::string> f = split(command);
  const std::string& cmd = f[0];
  if (command == "MDL") return "MDL," + faults.model;
  if (command == "VER") return "VER,Version 1.00.00";
  if (command == "PRG") {
    if (faults.in_menu) return "PRG,NG";
    program_ = true;
    return "PRG,OK";
  }
  if (command == "EPG") {
    program_ = false;
    return "EPG,OK";
  }
  if (cmd != "CIN" && cmd != "DCH") return "ERR";
  int n = 0;
  if (f.size() < 2 || !index_of(f[1], n)) return "ERR";
  if (cmd == "DCH") {
    if (f.size() != 2) return "ERR";
    if (!program_) return "DCH,NG";
    memory[static_cast<std::size_t>(n)] = Channel{};
    return "DCH,OK";
  }
  if (f.size() == 2) {
    if (!program_) return "CIN,NG";
    return reply_of(n, memory[static_cast<std::size_t>(n)]);
  }
  // A write: nine fields, each empty or valid, or nothing is done.
  if (f.size() != 9) return "ERR";
  const std::string &name = f[2], &freq = f[3], &mod = f[4], &tone = f[5], &delay = f[6], &lout = f[7],
                    &pri = f[8];
  for (char c : name)
    if (c < 0x20 || c > 0x7E) return "ERR";
  if (!freq.empty() && !digits(freq, 8)) return "ERR";
  if (!mod.empty() && !mod_ok(mod)) return "ERR";
  if (!tone.empty() && (!digits(tone, 3) || !tone_ok(std::stoi(tone)))) return "ERR";
  if (!delay.empty() && (!digits(delay, 3, true) || !delay_ok(std::stoi(delay)))) return "ERR";
  if (!lout.empty() && lout != "0" && lout != "1") return "ERR";
  if (!pri.empty() && pri != "0" && pri != "1") return "ERR";
  if (!program_) return "CIN,NG";
  if (n == faults.refuse_write_to) return "ERR";
  Channel& c = memory[static_cast<std::size_t>(n)];
  // Real scanners cut a long name without a word.
  std::size_t keep = faults.cut_names_to ? faults.cut_names_to : 16;
  if (!name.empty()) c.name = name.substr(0, keep);
  if (!freq.empty()) {
    c.freq = std::stoll(freq);
    // The shift is added to the frequency just written: with 5 moved by 10, writing 01625500
    // stores 1625510. The reply is still CIN,OK, so only reading the channel back shows it.
    auto moved = faults.move.find(n);
    if (moved != faults.move.end()) c.freq += moved->second;
  }
  if (!mod.empty()) c.mod = mod;
  if (!tone.empty()) c.tone = std::stoi(tone);
  if (!delay.empty()) c.delay = std::stoi(delay);
  if (!lout.empty()) c.lockout = std::stoi(lout);
  if (!pri.empty()) c.priority = std::stoi(pri);
  return "CIN,OK";
}

bool Scanner::pause(int ms) {
  if (ms <= 0) return true;
  struct pollfd s = {stop_[0], POLLIN, 0};
  return poll(&s, 1, ms) == 0;
}

void Scanner::serve() {
  std::string line;
  bool first = true;
  unsigned seed = 2026;
  for (;;) {
    struct pollfd p[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0) continue;
    if (p[1].revents & POLLIN) return;
    if (!(p[0].revents & POLLIN)) continue;
    char buf[256];
    ssize_t r = read(master_, buf, sizeof buf);
    if (r <= 0) continue;
    if (first) line = faults.half_command;
    first = false;
    for (ssize_t i = 0; i < r; ++i) {
      if (buf[i] != '\r') {
        line.push_back(buf[i]);
        continue;
      }
      int count;
      const bool blank = line.empty();
      {
        // Released before on_command runs, so that the callback can call commands() or received()
        // without a deadlock.
        std::lock_guard<std::mutex> lock(mu_);
        // A lone CR is no command: it is answered (ERR) but not counted.
        if (blank) {
          ++blank_lines_;
          // A blank line borrows the next command's number without using it up: with silent_from
          // at 3, a lone CR after command 2 already gets no reply.
          count = count_ + 1;
        } else {
          log_.push_back(line);
          count = ++count_;
        }
      }
      if (faults.on_command && !blank) faults.on_command(count, line);
      if (faults.close_at && count >= faults.close_at && !blank) {
        // The command is in the log by now but is not carried out, since answer() comes later.
        close(master_);
        master_ = -1;
        break;
      }
      // Carried out before the reply faults are looked at, so a silenced or garbled write has
      // still changed memory.
      std::string reply = answer(line);
      line.clear();
      if (faults.silent_from && count >= faults.silent_from) continue;
      if (faults.garbage_from && count >= faults.garbage_from) reply = "\x01#~%";
      if (auto instead = faults.reply_instead.find(count); instead != faults.reply_instead.end() && !blank)
        reply = instead->second;
      int wait = faults.delay_ms;
      // Both ends are included: 20 and 50 give 20 plus a remainder of 0 to 30. The fixed seed
      // repeats the same delays in each run.
      if (faults.delay_max_ms > faults.delay_ms)
        wait += static_cast<int>(rand_r(&seed) % static_cast<unsigned>(faults.delay_max_ms - faults.delay_ms + 1));
      if (faults.late_at && count == faults.late_at) wait = faults.late_ms;
      if (!pause(wait)) return;
      reply += "\r";
      if (write(master_, reply.data(), reply.size()) < 0) {
        // The program's side is gone; it will find out.
      }
    }
    if (master_ < 0) {
      // Closed: wait for the stop.
      struct pollfd s = {stop_[0], POLLIN, 0};
      poll(&s, 1, -1);
      return;
    }
  }
}

}  // namespace standin
