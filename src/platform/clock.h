// The one clock the programs time their waits by.
#pragma once

namespace platform {

// Milliseconds on the monotonic clock (from an arbitrary start; never
// going back, whatever the wall clock does).
long long monotonic_ms();

}  // namespace platform
