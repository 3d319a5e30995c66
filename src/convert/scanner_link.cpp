/*
 * Talks to the scanner over an open descriptor, one command and one reply at a time.
 * Link::exchange sends a command ended by a carriage return, gathers the bytes up to the next
 * carriage return in reply_ and sorts the outcome into a Status. The methods built on it form the
 * command, then check the reply's exact shape; they return ok, and fill their output arguments,
 * only when it matches. reply_ holds the latest reply alone, so it has to be used before the next
 * exchange.
 */
#include "convert/scanner_link.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace scanner {

namespace {

// No reply of the scanner comes near this; a line that does is not one.
constexpr std::size_t kMaxReply = 256;

// Monotonic time, so setting the system clock neither stretches nor cuts a deadline.
long long now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Empty fields are kept: "a,,b" gives three parts and an empty text gives one, so the count is the
// commas plus one.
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

// A whole number of at most max_digits digits, with a minus sign where
// negative allows one.
bool number(const std::string& text, std::size_t max_digits, bool negative, long long& value) {
  // k is where the digits start. The sign does not count towards max_digits, so "-10" passes with
  // a limit of 2, while a lone "-" has no digits and fails. value is written only on success.
  std::size_t k = (negative && !text.empty() && text[0] == '-') ? 1 : 0;
  if (text.size() == k || text.size() - k > max_digits) return false;
  long long v = 0;
  for (std::size_t i = k; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  value = k ? -v : v;
  return true;
}

}  // namespace

bool valid_mod(const std::string& mod) { return mod == "AUTO" || mod == "AM" || mod == "FM" || mod == "NFM"; }

// Codes in the gaps, such as 63, 114 or 232, are refused, and read() then treats the whole reply
// as garbage.
bool valid_tone(int code) {
  return code == 0 || code == 127 || code == 240 || (code >= 64 && code <= 113) || (code >= 128 && code <= 231);
}

bool valid_delay(int delay) { return delay == -10 || delay == -5 || (delay >= 0 && delay <= 5); }

// A field that is not set leaves its place empty, so the later ones keep their positions: index 5
// with only freq 1544300 gives "CIN,5,,01544300,,,,,".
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

Status Link::exchange(const std::string& command, bool wakeable) {
  command_ = command;
  reply_.clear();
  ++sent_;
  // A late reply to an earlier command would be taken for this one's.
  tcflush(fd_, TCIFLUSH);
  // One deadline covers both sending and receiving, so a reply that trickles in cannot keep
  // extending the wait.
  const long long deadline = now_ms() + deadline_ms_;
  const std::string out = command + "\r";
  std::size_t done = 0;
  bool have_reply = false;
  while (!have_reply) {
    long long left = deadline - now_ms();
    if (left <= 0) return Status::timeout;
    // Waits for room to write until the whole command is out, and only then for input.
    struct pollfd p[2] = {{fd_, static_cast<short>(done < out.size() ? POLLOUT : POLLIN), 0},
                          {wake_fd_, POLLIN, 0}};
    int n = poll(p, (wakeable && wake_fd_ >= 0) ? 2 : 1, static_cast<int>(left));
    if (n < 0) {
      // The time left is worked out again on the next pass, so signals do not lengthen the wait.
      if (errno == EINTR) continue;
      return Status::gone;
    }
    if (n == 0) return Status::timeout;
    // Tested before the port, so a wake-up wins over a reply that arrived in the same poll. The
    // wake descriptor is not read here: while it stays readable, later wakeable exchanges end the
    // same way.
    if (wakeable && wake_fd_ >= 0 && (p[1].revents & POLLIN)) return Status::interrupted;
    if (done < out.size()) {
      if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return Status::gone;
      if (!(p[0].revents & POLLOUT)) continue;
      // A write may take only part of the command; done marks where the next one goes on.
      ssize_t w = ::write(fd_, out.data() + done, out.size() - done);
      if (w < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (w <= 0) return Status::gone;
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (p[0].revents & POLLNVAL) return Status::gone;
    // A hang-up or error still goes on to read(), so bytes that had already arrived are taken
    // before the port is reported gone.
    if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[128];
    ssize_t r = ::read(fd_, buf, sizeof buf);
    if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (r <= 0) return Status::gone;  // EIO or end: the device went away
    for (ssize_t i = 0; i < r; ++i) {
      // The carriage return ends the reply and is not stored; bytes after it in buf are dropped.
      if (buf[i] == '\r') {
        have_reply = true;
        break;
      }
      // Some serial adapters add a line feed; it is no part of a reply.
      if (buf[i] == '\n' && reply_.empty()) continue;
      reply_.push_back(buf[i]);
      if (reply_.size() > kMaxReply) return Status::garbage;
    }
  }
  if (reply_ == "ERR") return Status::refused;
  // For "CIN,12" the name is "CIN", so "CIN,NG" means not_now. "PRG" has no comma, and substr with
  // npos keeps it whole. Past this point ok means only that a line came; the caller must still
  // check that it answers the command.
  std::size_t comma = command.find(',');
  const std::string name = command.substr(0, comma);
  if (reply_ == name + ",NG") return Status::not_now;
  return Status::ok;
}

Status Link::simple(const std::string& command, const std::string& ok) {
  Status s = exchange(command, true);
  if (s == Status::ok && reply_ != ok) return Status::garbage;
  return s;
}

Status Link::model(std::string& name) {
  Status s = exchange("MDL", true);
  if (s != Status::ok) return s;
  // A bare "MDL," carries no name and is garbage, whereas version() accepts an empty text.
  if (reply_.rfind("MDL,", 0) != 0 || reply_.size() == 4) return Status::garbage;
  name = reply_.substr(4);
  return Status::ok;
}

Status Link::version(std::string& text) {
  Status s = exchange("VER", true);
  if (s != Status::ok) return s;
  if (reply_.rfind("VER,", 0) != 0) return Status::garbage;
  text = reply_.substr(4);
  return Status::ok;
}

Status Link::enter_program() { return simple("PRG", "PRG,OK"); }

Status Link::leave_program() {
  // Not wakeable: a pending wake-up, perhaps the very reason for stopping, must not keep this
  // command from being sent.
  Status s = exchange("EPG", false);
  if (s == Status::ok && reply_ != "EPG,OK") return Status::garbage;
  return s;
}

Status Link::read(int index, Channel& ch) {
  const std::string idx = std::to_string(index);
  // With the index alone CIN asks for the channel; write_command() adds the fields that make it a
  // write.
  Status s = exchange("CIN," + idx, true);
  if (s != Status::ok) return s;
  std::vector<std::string> f = split(reply_);
  long long freq, tone, delay, lockout, priority;
  // The order matters: the count of nine guards the indexing, and each number() must succeed
  // before its value is tested. Comparing f[1] with the index refuses a reply about another
  // channel.
  if (f.size() != 9 || f[0] != "CIN" || f[1] != idx || f[2].size() > 16 || !number(f[3], 8, false, freq) ||
      !valid_mod(f[4]) || !number(f[5], 3, false, tone) || !valid_tone(static_cast<int>(tone)) ||
      !number(f[6], 3, true, delay) || !valid_delay(static_cast<int>(delay)) || !number(f[7], 1, false, lockout) ||
      lockout > 1 || !number(f[8], 1, false, priority) || priority > 1)
    return Status::garbage;
  for (char c : f[2])
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return Status::garbage;
  ch.name = f[2];
  ch.freq = freq;
  ch.mod = f[4];
  ch.tone = static_cast<int>(tone);
  ch.delay = static_cast<int>(delay);
  ch.lockout = lockout == 1;
  ch.priority = priority == 1;
  return Status::ok;
}

Status Link::write(int index, const Fields& f) { return simple(write_command(index, f), "CIN,OK"); }

Status Link::erase(int index) { return simple("DCH," + std::to_string(index), "DCH,OK"); }

}  // namespace scanner
