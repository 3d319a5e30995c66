#include "platform/file_lock.h"

#include <sys/file.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

int g_wait_ms = 0;  // 0: kFileLockWaitMs

long long now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace

bool lock_file(int fd, LockKind kind) {
  const int op = (kind == LockKind::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const long long deadline = now_ms() + (g_wait_ms > 0 ? g_wait_ms : kFileLockWaitMs);
  // flock has no time-out of its own, and an alarm would take a signal the
  // program treats as an ending one; so the lock is tried again after short
  // sleeps, growing to 50 ms: the holder is another save, done within
  // milliseconds, and a waiting process costs no CPU meanwhile.
  long long step = 1;
  for (;;) {
    if (flock(fd, op) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return true;  // no locks here (ENOLCK, EINVAL): go on unlocked
    const long long left = deadline - now_ms();
    if (left <= 0) return false;
    const long long ms = std::min(step, left);
    struct timespec pause = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
    nanosleep(&pause, nullptr);
    step = std::min<long long>(step * 2, 50);
  }
}

void set_file_lock_wait_for_tests(int ms) { g_wait_ms = ms > 0 ? ms : 0; }

}  // namespace platform
