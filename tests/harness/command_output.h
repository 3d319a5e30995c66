// What a command run inside the test process wrote to its streams (each a
// temporary file) and the status it returned; the real binary started in a
// child.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "convert/cli.h"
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

// tunelog-convert run inside the test process with args (its own name goes
// before them) and input as its standard input; each stream is a temporary
// file, so a command that reads, writes or seeks them sees a real file.
inline CommandResult run_convert(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), "tunelog-convert");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  CommandResult r;
  r.status = convert::run(static_cast<int>(argv.size()), argv.data(), in, out, err);
  r.out = read_back(out);
  r.err = read_back(err);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return r;
}

// In a forked child: becomes the built tunelog-convert with args; exit
// status 127 when it cannot start.
[[noreturn]] inline void exec_convert(const std::vector<std::string>& args) {
  std::vector<std::string> all{TUNELOG_BUILD_DIR "/tunelog-convert"};
  all.insert(all.end(), args.begin(), args.end());
  process::exec_args(all);
}

}  // namespace harness
