/*
 * Turns steady clock readings into whole milliseconds.
 */
#include "platform/clock.h"

#include <chrono>

namespace platform {

long long monotonic_ms() {
  using namespace std::chrono;
  // The cast truncates: 1.9 ms gives 1.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace platform
