// tunelog-convert's upload and download: the channel list to and from the
// scanner itself, over its serial line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "convert/scanner_link.h"

namespace convert {

// Where the commands look for the scanner and how long they wait for it.
// The process always has the defaults; tests give a tree of their own and
// shorter waits.
struct ScannerSetup {
  int deadline_ms = scanner::kReplyDeadlineMs;
  std::string sysfs = "/sys";  // where the scanner's terminal is looked up
  std::string dev = "/dev";    // where the terminal's device file is
};

// "upload" or "download" with the arguments after it; the exit status (0
// done, 1 a port, file or scanner problem, 2 a usage error or bad input).
// An ending signal after the port is open ends the process by that signal,
// once the scanner has left program mode and the line is as it was.
int scanner_command(const std::string& command, const std::vector<std::string>& args, std::FILE* out,
                    std::FILE* err, const ScannerSetup& setup = {});

// The usage lines of the two commands.
extern const char* const kScannerUsage;

}  // namespace convert
