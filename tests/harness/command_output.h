// What a command run inside the test process wrote to its streams (each a
// temporary file) and the status it returned; the real binary started in a
// child.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness/process.h"

namespace harness {

struct CommandResult {
  int status;
  std::string out;
  std::string err;
};

// Everything written to f so far, from its start.
inline std::string read_back(std::FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[4096];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, got);
  return s;
}

// In a forked child: becomes the built tunelog-convert with args; exit
// status 127 when it cannot start.
[[noreturn]] inline void exec_convert(const std::vector<std::string>& args) {
  std::vector<std::string> all{TUNELOG_BUILD_DIR "/tunelog-convert"};
  all.insert(all.end(), args.begin(), args.end());
  process::exec_args(all);
}

}  // namespace harness
