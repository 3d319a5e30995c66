/*
 * Answers who else has a file in use by walking the numeric entries of /proc. Both searches hand a
 * test to each_process, which skips this process and stops at the first match. One test compares
 * the device and inode behind each open descriptor; the other matches the command name, then the
 * HOME found in the process's environment. Nothing is kept between calls, so an answer describes
 * only the moment of the walk.
 */
#include "platform/in_use.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace platform {

namespace {

// Calls each with every process id in /proc but our own, until it returns
// a true.
pid_t each_process(const std::function<bool(pid_t)>& each) {
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  pid_t found = 0;
  const pid_t self = getpid();
  while (dirent* d = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(d->d_name, &end, 10);
    // Names such as "meminfo" parse to 0 and drop out here; *end rejects digits followed by other
    // text.
    if (pid <= 0 || *end != '\0' || pid == self) continue;
    if (each(static_cast<pid_t>(pid))) {
      found = static_cast<pid_t>(pid);
      break;
    }
  }
  closedir(proc);
  return found;
}

// A small /proc file's whole content; empty when it cannot be read.
std::string read_proc(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string out;
  char buf[4096];
  ssize_t got;
  // Read to the end in pieces, since /proc files report no useful size. The cap is tested before
  // each append, so the result ends less than one block past 1 MiB.
  while ((got = read(fd, buf, sizeof buf)) > 0 && out.size() < (1u << 20))
    out.append(buf, static_cast<std::size_t>(got));
  close(fd);
  return out;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string folder_of(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether a and b name one file: the same inode, or, where neither is
// there, the same name in the same folder.
bool same_place(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  const bool has_a = stat(a.c_str(), &sa) == 0, has_b = stat(b.c_str(), &sb) == 0;
  // When only one of the two is found they cannot be the same file; names are compared only when
  // neither is.
  if (has_a || has_b) return has_a && has_b && same_file(sa, sb);
  return base_of(a) == base_of(b) && stat(folder_of(a).c_str(), &sa) == 0 && stat(folder_of(b).c_str(), &sb) == 0 &&
         same_file(sa, sb);
}

// Whether descriptor fd of process pid was opened for writing ("flags:"
// of its fdinfo, in octal).
bool open_for_writing(pid_t pid, const char* fd) {
  const std::string info = read_proc("/proc/" + std::to_string(pid) + "/fdinfo/" + fd);
  const std::string::size_type at = info.find("flags:");
  if (at == std::string::npos) return false;
  // Six characters skip "flags:" and strtol skips the tab; 0100002 masked with O_ACCMODE leaves 2,
  // O_RDWR, which counts as writing.
  const long flags = std::strtol(info.c_str() + at + 6, nullptr, 8);
  return (flags & O_ACCMODE) != O_RDONLY;
}

}  // namespace

pid_t process_holding(const char* path, bool writing) {
  struct stat target;
  if (stat(path, &target) != 0) return 0;
  return each_process([&](pid_t pid) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (!dir) return false;
    bool holds = false;
    while (dirent* d = readdir(dir)) {
      if (d->d_name[0] == '.') continue;
      struct stat st;
      // Flag 0 follows the descriptor's link to the open file, so the match holds whatever name it
      // was opened by. fdinfo is read only after a match.
      if (fstatat(dirfd(dir), d->d_name, &st, 0) == 0 && same_file(st, target) &&
          (!writing || open_for_writing(pid, d->d_name))) {
        holds = true;
        break;
      }
    }
    closedir(dir);
    return holds;
  });
}

pid_t program_using(const char* path, const char* name, const char* home_file) {
  return each_process([&](pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid);
    std::string comm = read_proc(dir + "/comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm != name) return false;
    const std::string env = read_proc(dir + "/environ");
    // Entries end in NUL. In "A=1\0HOME=/h\0" the first ends at 3, so k becomes 4; the second ends
    // at 11 and substr(9, 2) gives "/h".
    for (std::size_t k = 0; k < env.size();) {
      std::size_t end = env.find('\0', k);
      if (end == std::string::npos) end = env.size();
      if (env.compare(k, 5, "HOME=") == 0) return same_place(env.substr(k + 5, end - k - 5) + "/" + home_file, path);
      k = end + 1;
    }
    return false;
  });
}

std::string process_name(pid_t pid) {
  std::string comm = read_proc("/proc/" + std::to_string(pid) + "/comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

}  // namespace platform
