#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"

namespace platform {
namespace {

int g_wait_ms = 0;  // 0: kFileLockWaitMs
bool g_no_locks = false;

// Errors of a file system that keeps no flock: NFS without its lock
// service (ENOLCK), and those that refuse the call outright.
bool no_locks_here(int why) { return why == ENOLCK || why == EINVAL || why == EOPNOTSUPP || why == ENOTSUP; }

}  // namespace

LockResult lock_file(int fd, LockKind kind) {
  const int op = (kind == LockKind::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const long long deadline = monotonic_ms() + (g_wait_ms > 0 ? g_wait_ms : kFileLockWaitMs);
  // flock has no time-out of its own, and an alarm would take a signal the
  // program treats as an ending one; so the lock is tried again after short
  // sleeps, growing to 50 ms: the holder is another save, done within
  // milliseconds, and a waiting process costs no CPU meanwhile.
  long long step = 1;
  for (;;) {
    if (flock(fd, op) == 0) return LockResult::locked;
    if (errno == EINTR) continue;
    if (no_locks_here(errno)) {
      g_no_locks = true;
      return LockResult::locked;  // go on unlocked
    }
    if (errno != EWOULDBLOCK) return LockResult::failed;
    const long long left = deadline - monotonic_ms();
    if (left <= 0) return LockResult::busy;
    const long long ms = std::min(step, left);
    struct timespec pause = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
    nanosleep(&pause, nullptr);
    step = std::min<long long>(step * 2, 50);
  }
}

WriteLock::Result WriteLock::take(const char* path) {
  release();
  // Each retry follows a save that finished (its rename is what moved the
  // name), so the loop ends; the bound only guards against a file system
  // that never gives the same answer twice.
  for (int tries = 0; tries < 1000; ++tries) {
    // Nothing but a regular file is opened at all: not a FIFO, not a device.
    struct stat named;
    if (stat(path, &named) != 0) return errno == ENOENT ? Result::missing : Result::failed;
    if (!S_ISREG(named.st_mode)) return Result::not_regular;
    // Opened for writing where it may be: an overlay gives the file its
    // own copy at that open, and the lock must be on that copy.
    int fd = -1;
    for (int flags : {O_RDWR, O_RDONLY, O_WRONLY}) {
      fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0 || errno != EACCES) break;
    }
    if (fd < 0 && errno == ENOENT) continue;  // gone between the two looks
    if (fd < 0) return Result::failed;
    struct stat st;
    if (fstat(fd, &st) != 0) {
      int why = errno;
      close(fd);
      errno = why;
      return Result::failed;
    }
    if (!S_ISREG(st.st_mode)) {
      close(fd);
      return Result::not_regular;
    }
    switch (lock_file(fd, LockKind::exclusive)) {
      case LockResult::locked:
        break;
      case LockResult::busy:
        close(fd);
        errno = EWOULDBLOCK;
        return Result::busy;
      case LockResult::failed: {
        const int why = errno;
        close(fd);
        errno = why;
        return Result::failed;
      }
    }
    struct stat now;
    if (stat(path, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
      // As it is now that no writer can change it.
      if (fstat(fd, &st_) != 0) {
        const int why = errno;
        close(fd);
        errno = why;
        return Result::failed;
      }
      fd_ = fd;
      return Result::locked;
    }
    close(fd);  // the name moved on while this waited: lock what it leads to now
  }
  errno = EWOULDBLOCK;
  return Result::busy;
}

bool WriteLock::writable() const {
  const int flags = fd_ >= 0 ? fcntl(fd_, F_GETFL) : -1;
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

bool WriteLock::read_all(std::string& bytes, std::size_t most) const {
  bytes.clear();
  char block[65536];
  for (;;) {
    const ssize_t got = pread(fd_, block, sizeof block, static_cast<off_t>(bytes.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (static_cast<std::size_t>(got) > most - bytes.size()) {
      bytes.append(block, most - bytes.size());
      errno = EFBIG;
      return false;
    }
    bytes.append(block, static_cast<std::size_t>(got));
  }
}

void WriteLock::release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool no_locks_seen() { return g_no_locks; }

void forget_no_locks() { g_no_locks = false; }

void set_file_lock_wait_for_tests(int ms) { g_wait_ms = ms > 0 ? ms : 0; }

}  // namespace platform
