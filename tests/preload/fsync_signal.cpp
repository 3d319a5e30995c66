// Loaded with LD_PRELOAD into a command under test: the first fsync raises
// the signal numbered in TUNELOG_TEST_FSYNC_SIGNAL, so the signal comes at a
// known point of a save (its new file written, not yet renamed); or it
// waits TUNELOG_TEST_FSYNC_DELAY_MS milliseconds there, holding the save
// open while another one runs.
#include <dlfcn.h>
#include <time.h>

#include <csignal>
#include <cstdlib>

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
  using Fsync = int (*)(int);
  static Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  return real ? real(fd) : 0;
}
