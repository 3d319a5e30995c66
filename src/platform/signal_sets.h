// The signals that end the process, as both commands handle them, and a
// way to hold them off across a step that must not be cut in two.
#pragma once

#include <signal.h>

#include <span>

namespace platform {

// Signals whose default action ends the process without a core dump (not
// SIGPIPE: the editor ignores it, the companion adds it).
std::span<const int> ending_signals();

// Signals whose default action dumps core.
std::span<const int> core_signals();

// While one lives, the ending signals and those of the core-dumping ones
// that come from outside (SIGQUIT, SIGXCPU, SIGABRT sent by kill) and
// SIGPIPE wait; once it is gone, any that arrived meanwhile act at once.
// The faults (SIGSEGV and the like) are never held: the kernel would end
// the process anyway.  SIGKILL cannot be held.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

}  // namespace platform
