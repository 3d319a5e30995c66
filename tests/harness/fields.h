// Channel fields for the tests that set them, written out in one call.
#pragma once

#include <cstdint>

#include "model/fields.h"

namespace harness {

// The fields with modulation m, CTCSS/DCS code tone and the rest as given;
// delay 2 and neither lockout nor priority are the fields a channel starts
// with.
inline model::Fields fields(model::Modulation m, int tone, int delay = 2, bool lockout = false, bool priority = false) {
  model::Fields f;
  f.modulation = m;
  f.tone = static_cast<std::uint8_t>(tone);
  f.delay = static_cast<std::int8_t>(delay);
  f.lockout = lockout;
  f.priority = priority;
  return f;
}

}  // namespace harness
