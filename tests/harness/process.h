// Other processes as the tests see them: their state in /proc, whether they
// exist, and the ids they write to files.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace process
