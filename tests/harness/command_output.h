// What a command run inside the test process wrote to its streams (each a
// temporary file) and the status it returned.
#pragma once

#include <cstdio>
#include <string>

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

}  // namespace harness
