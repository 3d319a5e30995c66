#include "scanner/link.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <vector>

#include "formats/csv.h"
#include "platform/clock.h"

namespace scanner {

namespace {

// No reply of the scanner comes near this; a line that does is not one.
constexpr std::size_t kMaxReply = 256;

// The longest a wait for a reply sleeps at a time: a stop (Ctrl+Z,
// SIGSTOP) falls within one such slice, which is then not counted.
constexpr long long kSliceMs = 100;

volatile sig_atomic_t g_continues = 0;  // SIGCONTs so far


// A whole number of at most max_digits digits, with a minus sign where
// negative allows one.
bool number(const std::string& text, std::size_t max_digits, bool negative, long long& value) {
  const std::size_t k = (negative && !text.empty() && text[0] == '-') ? 1 : 0;
  if (text.size() == k || text.size() - k > max_digits) return false;
  if (!std::all_of(text.begin() + static_cast<std::ptrdiff_t>(k), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

}  // namespace

bool valid_mod(const std::string& mod) { return mod == "AUTO" || mod == "AM" || mod == "FM" || mod == "NFM"; }

bool valid_tone(int code) {
  return code == 0 || code == 127 || code == 240 || (code >= 64 && code <= 113) || (code >= 128 && code <= 231);
}

bool valid_delay(int delay) { return delay == -10 || delay == -5 || (delay >= 0 && delay <= 5); }

std::string write_command(int index, const Fields& f) {
  std::string c = "CIN," + std::to_string(index) + ",";
  c += f.name.value_or("") + ",";
  if (f.freq) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%08lld", static_cast<long long>(*f.freq));
    c += buf;
  }
  c += ",";
  c += f.mod.value_or("") + ",";
  if (f.tone) c += std::to_string(*f.tone);
  c += ",";
  if (f.delay) c += std::to_string(*f.delay);
  c += ",";
  if (f.lockout) c += *f.lockout ? "1" : "0";
  c += ",";
  if (f.priority) c += *f.priority ? "1" : "0";
  return c;
}

Link::Link(int fd, int wake_fd, int deadline_ms) : fd_(fd), wake_fd_(wake_fd), deadline_ms_(deadline_ms) {}

Fit fit(const std::string& command, const std::string& line) {
  static const char* const kReplies[] = {"MDL,", "VER,", "PRG,", "EPG,", "CIN,", "DCH,"};
  const std::string name = command.substr(0, command.find(','));
  // The model is the first question of a session: an ERR then is the
  // scanner's answer to what was in its input before (see clear_input).
  if (line == "ERR" || line == "NG") return name == "MDL" ? Fit::stale : Fit::answer;
  if (line.empty()) return Fit::stale;
  if (line.rfind(name + ",", 0) == 0) {
    if (name != "CIN" || line == "CIN,NG") return Fit::answer;
    const std::size_t commas = static_cast<std::size_t>(std::count(command.begin(), command.end(), ','));
    if (commas > 1) return line == "CIN,OK" ? Fit::answer : Fit::stale;   // a write
    return line.rfind(command + ",", 0) == 0 ? Fit::answer : Fit::stale;  // a read names its channel
  }
  for (const char* r : kReplies)
    if (line.rfind(r, 0) == 0) return Fit::stale;
  return Fit::answer;  // no reply of the protocol: the caller calls it garbage
}

namespace {

// While EPG is awaited, only EPG's own reply answers it: a bare ERR or NG
// then is the late answer to the command that timed out before it (which
// is why EPG was sent), and the scanner's EPG,OK follows.
Fit fit_leaving(const std::string&, const std::string& line) {
  return line.rfind("EPG,", 0) == 0 ? Fit::answer : Fit::stale;
}

}  // namespace

Status Link::finish(Status s) {
  confirmed_ = s == Status::ok;
  return interrupted_ && s != Status::interrupted ? Status::interrupted : s;
}

void note_continued() { g_continues = g_continues + 1; }

Status Link::await_line(long long budget_ms, bool wakeable, const std::string& out,
                        Fit (*judge)(const std::string&, const std::string&)) {
  std::size_t done = 0;
  std::string line;
  // On a timeout the reply holds what came of the answer.
  auto timed_out = [&] {
    reply_ = line;
    return Status::timeout;
  };
  // The wait is timed only while the process runs: the slice in which it
  // was stopped is not counted, so after a stop it goes on where it was,
  // and a reply that came meanwhile is read.  Nothing times out without a
  // look at the line first.
  long long waited = 0;
  long long last = platform::monotonic_ms();
  sig_atomic_t continues = g_continues;
  for (;;) {
    const long long now = platform::monotonic_ms();
    if (g_continues != continues)
      continues = g_continues;
    else
      waited += now - last;
    last = now;
    const long long left = std::max(budget_ms - waited, 0LL);
    const bool watch = wakeable && wake_fd_ >= 0 && !interrupted_;
    struct pollfd p[2] = {{fd_, static_cast<short>(done < out.size() ? POLLOUT : POLLIN), 0}, {wake_fd_, POLLIN, 0}};
    int n = poll(p, watch ? 2 : 1, static_cast<int>(std::min(left, kSliceMs)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::gone;
    }
    if (n == 0) {
      if (left == 0) return timed_out();
      continue;
    }
    if (watch && (p[1].revents & POLLIN)) {
      // Nothing sent yet: nothing to wait for.  Once the scanner has any
      // of the command it answers it, and that answer must not be taken
      // for the next command's: wait for it (within the same deadline).
      if (done == 0) return Status::interrupted;
      interrupted_ = true;
      continue;
    }
    if (done < out.size()) {
      if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return Status::gone;
      if (!(p[0].revents & POLLOUT)) continue;
      ssize_t w = ::write(fd_, out.data() + done, out.size() - done);
      if (w < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (w <= 0) return Status::gone;
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (p[0].revents & POLLNVAL) return Status::gone;
    if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    // One byte at a time: what follows the reply stays for the next read.
    char c;
    ssize_t r = ::read(fd_, &c, 1);
    if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (r <= 0) return Status::gone;  // EIO or end: the device went away
    if (c == '\r') {
      if (!judge || judge(command_, line) == Fit::answer) {
        reply_ = line;
        return Status::ok;
      }
      line.clear();  // a late reply to an earlier command
      continue;
    }
    // Some serial adapters add a line feed; it is no part of a reply.
    if (c == '\n' && line.empty()) continue;
    line.push_back(c);
    if (line.size() > kMaxReply) {
      reply_ = line;
      return Status::garbage;
    }
  }
}

Status Link::exchange(const std::string& command, bool wakeable, Fit (*judge)(const std::string&, const std::string&)) {
  command_ = command;
  reply_.clear();
  interrupted_ = false;
  // What came before this command is no reply to it.
  tcflush(fd_, TCIFLUSH);
  Status s = await_line(deadline_ms_, wakeable, command + "\r", judge);
  if (s != Status::ok) return s;
  if (reply_ == "ERR") return Status::refused;
  const std::string name = command.substr(0, command.find(','));
  // NG alone is the protocol's not-now as well as <command>,NG.
  if (reply_ == "NG" || reply_ == name + ",NG") return Status::not_now;
  return Status::ok;
}

void Link::clear_input(int wait_ms) {
  command_.clear();
  reply_.clear();
  interrupted_ = false;
  // A lone CR ends whatever half command a terminal program left in the
  // scanner's input; the scanner answers it (ERR), and that answer, or
  // whatever else comes, is dropped.
  await_line(std::min(wait_ms, deadline_ms_), false, "\r", nullptr);
  tcflush(fd_, TCIFLUSH);
  command_.clear();
  reply_.clear();
}

Status Link::simple(const std::string& command, const std::string& ok) {
  Status s = exchange(command, true);
  if (s == Status::ok && reply_ != ok) s = Status::garbage;
  return finish(s);
}

Status Link::model(std::string& name) {
  Status s = exchange("MDL", true);
  if (s == Status::ok && (reply_.rfind("MDL,", 0) != 0 || reply_.size() == 4)) s = Status::garbage;
  if (s == Status::ok) name = reply_.substr(4);
  return finish(s);
}

Status Link::enter_program() { return simple("PRG", "PRG,OK"); }

Status Link::leave_program() {
  Status s = exchange("EPG", false, fit_leaving);
  if (s == Status::ok && reply_ != "EPG,OK") s = Status::garbage;
  return finish(s);
}

Status Link::read(int index, Channel& ch) {
  const std::string idx = std::to_string(index);
  Status s = exchange("CIN," + idx, true);
  if (s != Status::ok) return finish(s);
  std::vector<std::string> f = formats::split(reply_, ',');
  long long freq, tone, delay, lockout, priority;
  if (f.size() != 9 || f[0] != "CIN" || f[1] != idx || f[2].size() > 16 || !number(f[3], 8, false, freq) ||
      !valid_mod(f[4]) || !number(f[5], 3, false, tone) || !valid_tone(static_cast<int>(tone)) ||
      !number(f[6], 3, true, delay) || !valid_delay(static_cast<int>(delay)) || !number(f[7], 1, false, lockout) ||
      lockout > 1 || !number(f[8], 1, false, priority) || priority > 1)
    return finish(Status::garbage);
  for (char c : f[2])
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return finish(Status::garbage);
  ch.name = f[2];
  ch.freq = freq;
  ch.mod = f[4];
  ch.tone = static_cast<int>(tone);
  ch.delay = static_cast<int>(delay);
  ch.lockout = lockout == 1;
  ch.priority = priority == 1;
  return finish(Status::ok);
}

Status Link::write(int index, const Fields& f) { return simple(write_command(index, f), "CIN,OK"); }

Status Link::erase(int index) { return simple("DCH," + std::to_string(index), "DCH,OK"); }

}  // namespace scanner
