// Other processes as the tests see them: their state in /proc, whether they
// exist, the ids they write to files; and a forked child becoming one.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace process {

// A process's state letter from /proc (T: stopped, Z: ended and not yet
// reaped), '?' when it is gone.
inline char state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::size_t p = line.rfind(')');
  return p != std::string::npos && p + 2 < line.size() ? line[p + 2] : '?';
}

// A process of that id exists: running, stopped, or a zombie nobody reaped.
inline bool exists(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH); }

// The process id a file holds, 0 when it holds none.
inline pid_t read_pid(const std::filesystem::path& file) {
  pid_t pid = 0;
  std::ifstream(file) >> pid;
  return pid;
}

// In a forked child: becomes the program args[0] (a path) with the rest
// as its arguments; exit status 127 when it cannot start.
[[noreturn]] inline void exec_args(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  execv(argv[0], const_cast<char* const*>(argv.data()));
  _exit(127);
}

}  // namespace process
