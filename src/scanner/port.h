// The scanner's serial port: finding it among the system's terminals,
// holding it for this process alone, and giving its line settings back.
#pragma once

#include <termios.h>

#include <string>
#include <vector>

namespace scanner {

// What the system shows of connected scanners (USB devices 1965:0017 and
// 1965:0018),
// looked up under a sysfs root ("/sys"; a test passes a tree of its own).
struct Discovery {
  std::vector<std::string> ttys;     // terminal names ("ttyACM0"), sorted
  std::vector<std::string> unbound;  // USB devices ("1-1.2") with no terminal
};
Discovery discover(const std::string& sysfs_root);

class Port {
 public:
  enum class Result { ok, busy, cannot_open, not_a_terminal };

  Port() = default;
  ~Port() { close(); }
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  // Opens path for this process alone (no controlling terminal, exclusive
  // mode and an advisory lock, so that a second upload or a terminal program
  // cannot come in between) and sets the line raw, 8N1, 9600 baud.  why
  // tells what went wrong.
  Result open(const std::string& path, std::string& why);
  int fd() const { return fd_; }

  // Gives the line its old settings back and lets it go.  Safe to repeat.
  void close();

 private:
  int fd_ = -1;
  bool saved_ = false;
  struct termios old_ {};
};

}  // namespace scanner
