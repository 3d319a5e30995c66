// The terminal input decoder: raw bytes from the terminal in, PC key codes
// and mouse reports out.  Pure: no clock and no file descriptor inside; the
// caller passes the time, so a lone Esc against the start of a sequence is
// decided by the time given, and tests drive it without sleeping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "console/input.h"

namespace term {

// The decoder speaks in the console's input events.
using InputEvent = pc::InputEvent;

// Milliseconds on any monotonic clock.
using Millis = std::int64_t;

// How long a lone Esc waits for the rest of a sequence.
constexpr Millis kEscapeDelayMs = 35;

class Decoder {
 public:
  Decoder();
  ~Decoder();
  // A copy goes on from the same point on its own: bytes held, events
  // decoded and key strings added are copied, never shared.
  Decoder(const Decoder& other);
  Decoder& operator=(const Decoder& other);
  Decoder(Decoder&&) noexcept;
  Decoder& operator=(Decoder&&) noexcept;

  // Adds a key string (from terminfo) that decodes to the given PC key; it
  // takes precedence over the built-in meaning of the same bytes.  Strings
  // that do not start with ESC, that would cut other sequences short (ESC [,
  // ESC [ 1), or that start a mouse report are left out.
  void add_sequence(const std::string& bytes, const InputEvent& key);

  // Feeds bytes that arrived at time `now`.
  void feed(const std::uint8_t* bytes, std::size_t n, Millis now);
  void feed(const std::string& bytes, Millis now) {
    feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), now);
  }

  // Takes the next decoded event, if one is complete at time `now`.
  bool next(InputEvent& out, Millis now);

  // Milliseconds from `now` until held bytes (a lone Esc, a cut sequence)
  // must be decided; -1 when nothing is held.
  Millis deadline(Millis now) const;

  // Bytes held, waiting for more (a string being skipped, which is not
  // kept, counts as one).  Never more than a few dozen.
  std::size_t held() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace term
