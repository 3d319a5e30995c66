/*
 * Searches other processes' descriptors in /proc for one that is open on the given device and
 * inode with write access, and stops at the first. Entries that cannot be opened or read are
 * passed over, so false means only that no writer was seen.
 */
#include "platform/open_elsewhere.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

bool all_digits(const char* name) {
  // An empty name would pass the loop below.
  if (!*name) return false;
  for (const char* c = name; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

// The open flags /proc gives for one descriptor ("flags:" in octal); -1
// when they cannot be read.
long open_flags(const std::string& fdinfo) {
  std::FILE* f = std::fopen(fdinfo.c_str(), "r");
  if (!f) return -1;
  char line[128];
  long flags = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::string(line).rfind("flags:", 0) == 0) flags = std::strtol(line + 6, nullptr, 8);
  std::fclose(f);
  return flags;
}

}  // namespace

bool open_for_writing_elsewhere(const struct stat& file) {
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  const std::string self = std::to_string(getpid());
  bool found = false;
  // The inner break leaves only the descriptor loop; found then ends this one, after the process's
  // directory is closed.
  while (!found) {
    struct dirent* p = readdir(proc);
    if (!p) break;
    if (!all_digits(p->d_name) || self == p->d_name) continue;
    const std::string base = std::string("/proc/") + p->d_name;
    DIR* fds = opendir((base + "/fd").c_str());
    if (!fds) continue;
    while (struct dirent* e = readdir(fds)) {
      if (!all_digits(e->d_name)) continue;
      struct stat st;
      // stat follows the descriptor's link to the file it is open on.
      if (fstatat(dirfd(fds), e->d_name, &st, 0) != 0 || st.st_dev != file.st_dev || st.st_ino != file.st_ino)
        continue;
      const long flags = open_flags(base + "/fdinfo/" + e->d_name);
      // The -1 for unreadable flags is ruled out first: masked with O_ACCMODE it gives 3, which
      // would pass as writing.
      if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
        found = true;
        break;
      }
    }
    closedir(fds);
  }
  closedir(proc);
  return found;
}

}  // namespace platform
