// One conversation with the BC125AT: the port found and opened, the model
// checked, program mode entered and always left again, what went wrong said
// on the way; and the ending signals held off meanwhile, so that the scanner
// is never left in program mode.
#pragma once

#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "scanner/link.h"
#include "scanner/memory.h"
#include "scanner/port.h"

namespace scanner {

// Where the commands look for the scanner and how long they wait for it.
// The process always has the defaults; tests give a tree of their own and
// shorter waits.
struct ScannerSetup {
  int deadline_ms = kReplyDeadlineMs;
  std::string sysfs = "/sys";  // where the scanner's terminal is looked up
  std::string dev = "/dev";    // where the terminal's device file is
};

// While it lives, every signal that would end the process only wakes the
// exchange loop (through a pipe its wait watches), so that the scanner is
// always taken out of program mode and the line given back before the
// process ends by that signal.
class SignalCatch {
 public:
  SignalCatch();
  ~SignalCatch();
  SignalCatch(const SignalCatch&) = delete;
  SignalCatch& operator=(const SignalCatch&) = delete;

  int wake_fd() const { return pipe_[0]; }
  int caught() const;

  // Ends the process by the signal that came in, so whoever started it sees
  // why.
  [[noreturn]] void end();

 private:
  void restore();

  int pipe_[2] = {-1, -1};
  std::vector<int> signals_;
  std::vector<struct sigaction> old_;
  struct sigaction old_cont_ {};
  bool restored_ = false;
};

class Session {
 public:
  Session(std::FILE* err, const ScannerSetup& setup) : err_(err), setup_(setup), tty_(isatty(fileno(err)) != 0) {}
  ~Session() { finish(); }

  // Finds and opens the port, checks the model and enters program mode;
  // 0 or the exit status.
  int connect(const std::string& port_arg);
  // Every channel, 1 to 500; false when the scanner failed (said).
  bool read_all(ScannerMemory& memory);
  // A failed exchange: says what happened, where, and leaves program mode
  // where the scanner can still hear it.  An ending signal ends the process
  // here.  The exit status (1).
  int fail(Status s, const std::string& where);
  // Leaves program mode and lets the line go; false when the scanner did
  // not confirm.  Ends the process if a signal came in meanwhile.
  bool finish();

  void say(const std::string& line);
  void progress(const char* what, int k, int n);
  Link& link() { return *link_; }
  std::string backup;  // the file that holds what the scanner held, once saved

 private:
  void clear_progress();
  bool leave();

  std::FILE* err_;
  ScannerSetup setup_;
  bool tty_;
  bool progress_shown_ = false;
  bool in_program_ = false;
  bool finished_ = false;
  std::string port_name_;
  SignalCatch signals_;
  Port port_;
  std::unique_ptr<Link> link_;
};

}  // namespace scanner
