/*
 * Two constant tables back the spans handed out here, and the guard blocks the first table plus
 * four more signals in the calling thread only.
 */
#include "platform/signal_sets.h"

#include <pthread.h>

namespace platform {
namespace {

constexpr int kEnding[] = {
    SIGTERM, SIGHUP,  SIGINT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
    SIGIO,
};

constexpr int kCore[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU};

}  // namespace

std::span<const int> ending_signals() { return kEnding; }
std::span<const int> core_signals() { return kCore; }

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : kEnding) sigaddset(&held, sig);
  for (int sig : {SIGQUIT, SIGXCPU, SIGABRT, SIGPIPE}) sigaddset(&held, sig);
  pthread_sigmask(SIG_BLOCK, &held, &old_);
}

// Restores the saved mask instead of unblocking, so an inner guard's end leaves an outer one's
// hold intact; must run on the constructing thread.
EndingSignalsHeld::~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace platform
