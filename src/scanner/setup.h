// Where the commands look for the scanner and how long they wait for it:
// all a caller needs to start a session, without the session itself.
#pragma once

#include <string>

#include "scanner/link.h"

namespace scanner {

// The process always has the defaults; tests give a tree of their own and
// shorter waits.
struct ScannerSetup {
  int deadline_ms = kReplyDeadlineMs;
  std::string sysfs = "/sys";  // where the scanner's terminal is looked up
  std::string dev = "/dev";    // where the terminal's device file is
};

}  // namespace scanner
