/*
 * Opens the path once and does the type check, the optional lock and the stream on that one
 * descriptor, so a rename of the path meanwhile cannot swap in another file.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_lock.h"

namespace platform {

namespace {

std::FILE* open_checked(const char* path, const char* mode, bool locked) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  int flags = fcntl(fd, F_GETFL);
  bool ok = fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    ok = false;
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  }
  // Skipped after a failed check, so errno keeps EISDIR or EINVAL; otherwise drops O_NONBLOCK,
  // which only the open needed.
  ok = ok && flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
  if (ok && locked) {
    const LockResult taken = lock_file(fd, LockKind::shared);
    if (taken != LockResult::locked) ok = false;
    if (taken == LockResult::busy) errno = EWOULDBLOCK;  // a failure keeps flock's reason
  }
  if (!ok) {
    int why = errno;
    close(fd);
    errno = why;
    return nullptr;
  }
  // On success the stream owns fd: its fclose closes the descriptor and with it ends the shared
  // lock.
  std::FILE* f = fdopen(fd, mode);
  if (!f) {
    // fdopen's reason (ENOMEM, EINVAL for a mode the descriptor lacks)
    // is the caller's to tell, not close's.
    const int why = errno;
    close(fd);
    errno = why;
  }
  return f;
}

}  // namespace

std::FILE* open_regular_file(const char* path, const char* mode) { return open_checked(path, mode, false); }

std::FILE* open_regular_file_locked(const char* path, const char* mode) { return open_checked(path, mode, true); }

}  // namespace platform
