// Loaded with LD_PRELOAD into a command under test, to put a fault at a
// known point of a save:
// - TUNELOG_TEST_FSYNC_SIGNAL=N: the first fsync raises signal N (the new
//   file written, not yet renamed);
// - TUNELOG_TEST_FSYNC_DELAY_MS=N: the first fsync waits N milliseconds,
//   holding the save open while another one runs;
// - TUNELOG_TEST_FAIL_AFTER_ROOM=1: once posix_fallocate has made room in
//   a file, the writes to it take 100 bytes and then fail with EIO (a disk
//   that fails part way through a rewrite in place);
// - TUNELOG_TEST_FAIL_FCHMOD=1: every fchmod fails with EPERM and changes
//   nothing (a file system that keeps no Unix permissions).
// - TUNELOG_TEST_FLOCK_ERRNO=N: every flock that takes a lock fails with
//   errno N; TUNELOG_TEST_FLOCK_HIDDEN_ERRNO=N: only those on files whose
//   name starts with a dot (a save's temporaries).
// - TUNELOG_TEST_FLOCK_POSIX=1: flock is a whole-file POSIX record lock,
//   as NFS makes it: an exclusive lock needs a descriptor open for
//   writing, a shared one for reading, and closing any descriptor of the
//   file lets the process's lock go.
// - TUNELOG_TEST_READ_ERRNO=N: every fstat, read and pread of a file whose
//   name ends in ".frq" fails with errno N (a file system that refuses
//   them; stdio's own reads do not pass through here).
// - TUNELOG_TEST_FLOCK_GRANTED=1: every flock succeeds and holds nothing,
//   as on a file system that keeps its locks per mount (a FUSE mount
//   without lock forwarding) seen from another mount.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int g_roomed_fd = -1;  // the file posix_fallocate last grew
bool g_wrote_part = false;

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static bool raised = false;
  const char* sig = std::getenv("TUNELOG_TEST_FSYNC_SIGNAL");
  const char* delay = std::getenv("TUNELOG_TEST_FSYNC_DELAY_MS");
  if (!raised && (sig || delay)) {
    raised = true;
    if (sig) std::raise(std::atoi(sig));
    if (delay) {
      const long ms = std::atol(delay);
      struct timespec pause = {ms / 1000, (ms % 1000) * 1'000'000};
      nanosleep(&pause, nullptr);
    }
  }
  static auto next = real<int (*)(int)>("fsync");
  return next ? next(fd) : 0;
}

extern "C" int posix_fallocate(int fd, off_t offset, off_t len) {
  static auto next = real<int (*)(int, off_t, off_t)>("posix_fallocate");
  int r = next ? next(fd, offset, len) : ENOSYS;
  if (r == 0 && std::getenv("TUNELOG_TEST_FAIL_AFTER_ROOM")) g_roomed_fd = fd;
  return r;
}

extern "C" int posix_fallocate64(int fd, off_t offset, off_t len) { return posix_fallocate(fd, offset, len); }

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
  static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
  if (fd >= 0 && fd == g_roomed_fd) {
    if (g_wrote_part) {
      errno = EIO;
      return -1;
    }
    g_wrote_part = true;
    return next(fd, buf, count < 100 ? count : 100);
  }
  return next(fd, buf, count);
}

namespace {

// Whether fd is open on a file whose name ends in ".frq".
bool channel_file(int fd) {
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 4) return false;
  path[n] = 0;
  return std::strcmp(path + n - 4, ".frq") == 0;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t count) {
  static auto next = real<ssize_t (*)(int, void*, size_t)>("read");
  if (const char* fail = std::getenv("TUNELOG_TEST_READ_ERRNO"); fail && channel_file(fd)) {
    errno = std::atoi(fail);
    return -1;
  }
  return next(fd, buf, count);
}

extern "C" ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
  static auto next = real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (const char* fail = std::getenv("TUNELOG_TEST_READ_ERRNO"); fail && channel_file(fd)) {
    errno = std::atoi(fail);
    return -1;
  }
  return next(fd, buf, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buf, size_t count, off_t offset) { return pread(fd, buf, count, offset); }

extern "C" int fstat(int fd, struct stat* st) {
  static auto next = real<int (*)(int, struct stat*)>("fstat");
  if (const char* fail = std::getenv("TUNELOG_TEST_READ_ERRNO"); fail && channel_file(fd)) {
    errno = std::atoi(fail);
    return -1;
  }
  return next(fd, st);
}

extern "C" int fstat64(int fd, struct stat64* st) { return fstat(fd, reinterpret_cast<struct stat*>(st)); }

extern "C" int fchmod(int fd, mode_t mode) {
  static auto next = real<int (*)(int, mode_t)>("fchmod");
  if (std::getenv("TUNELOG_TEST_FAIL_FCHMOD")) {
    errno = EPERM;
    return -1;
  }
  return next ? next(fd, mode) : 0;
}

namespace {

// Whether fd is open on a file whose name starts with a dot.
bool hidden_file(int fd) {
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = 0;
  const char* slash = std::strrchr(path, '/');
  return slash && slash[1] == '.';
}

}  // namespace

extern "C" int flock(int fd, int op) {
  static auto next = real<int (*)(int, int)>("flock");
  const char* fail = std::getenv("TUNELOG_TEST_FLOCK_ERRNO");
  const char* hidden = std::getenv("TUNELOG_TEST_FLOCK_HIDDEN_ERRNO");
  if (!fail && hidden && hidden_file(fd)) fail = hidden;
  if (fail && !(op & LOCK_UN)) {
    errno = std::atoi(fail);
    return -1;
  }
  if (std::getenv("TUNELOG_TEST_FLOCK_GRANTED")) return 0;
  if (std::getenv("TUNELOG_TEST_FLOCK_POSIX")) {
    struct flock lock {};
    lock.l_type = (op & LOCK_UN) ? F_UNLCK : (op & LOCK_EX) ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, (op & LOCK_NB) ? F_SETLK : F_SETLKW, &lock) == 0) return 0;
    if (errno == EACCES || errno == EAGAIN) errno = EWOULDBLOCK;
    return -1;
  }
  return next ? next(fd, op) : 0;
}
