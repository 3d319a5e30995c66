// Loaded with LD_PRELOAD into a command under test: the first fsync raises
// the signal numbered in TUNELOG_TEST_FSYNC_SIGNAL, so the signal comes at a
// known point of a save (its new file written, not yet renamed).
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>

extern "C" int fsync(int fd) {
  static bool raised = false;
  const char* sig = std::getenv("TUNELOG_TEST_FSYNC_SIGNAL");
  if (sig && !raised) {
    raised = true;
    std::raise(std::atoi(sig));
  }
  using Fsync = int (*)(int);
  static Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  return real ? real(fd) : 0;
}
