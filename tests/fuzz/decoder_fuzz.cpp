// libFuzzer target for the terminal input decoder.
//
// Input: one header byte, then the terminal's bytes.  Header 0 feeds them in
// one piece at one instant; any other value seeds the choice of piece sizes
// and of the time between pieces (often near the Esc delay, where lone Esc
// and sequence are told apart).
//
// Checked: no crash or hang (the sanitizers and libFuzzer's time-out), the
// held bytes stay bounded, every event is a valid PC code or mouse report,
// the same bytes at one instant give the same events however they are cut
// into pieces, and once the deadline has passed nothing is held any more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include "terminal/decoder.h"

namespace {

using term::Decoder;
using term::InputEvent;
using term::Millis;

constexpr std::size_t kMaxHeld = 256;

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "decoder_fuzz: %s\n", what);
    std::abort();
  }
}

void check_event(const InputEvent& e) {
  if (e.kind == InputEvent::Kind::Key) {
    require(e.code >= 0 && e.code <= 255, "key code out of range");
    require(e.scan >= 0 && e.scan <= 255, "scan code out of range");
    require(e.code != 0 || e.scan != 0, "extended key without a scan code");
    require(e.code == 0 || e.scan == 0, "character with a scan code");
  } else {
    require(e.kind == InputEvent::Kind::Mouse, "unknown event kind");
    require(e.buttons >= 0 && e.buttons <= 7, "mouse buttons out of range");
    require(e.col >= 0 && e.row >= 0, "negative mouse cell");
  }
}

void take(Decoder& d, Millis now, std::vector<InputEvent>& out) {
  InputEvent e;
  for (int guard = 0; d.next(e, now); ++guard) {
    require(guard < 1 << 20, "next() never runs dry");
    check_event(e);
    out.push_back(e);
  }
  require(d.held() <= kMaxHeld, "held bytes grow");
  Millis left = d.deadline(now);
  require(left >= -1 && left <= term::kEscapeDelayMs, "deadline out of range");
  require((left == -1) == (d.held() == 0), "deadline and held() disagree");
}

// Feeds everything and waits out the deadline; nothing may be left.
void finish(Decoder& d, Millis now, std::vector<InputEvent>& out) {
  take(d, now, out);
  Millis left = d.deadline(now);
  if (left >= 0) {
    take(d, now + left, out);
    require(d.held() == 0, "bytes still held after the deadline");
    require(d.deadline(now + left) == -1, "a deadline with nothing held");
  }
}

struct Rng {
  std::uint32_t s;
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t header = data[0];
  const std::uint8_t* bytes = data + 1;
  const std::size_t n = size - 1;

  // The whole stream at one instant, in one piece...
  Decoder whole;
  std::vector<InputEvent> at_once;
  whole.feed(bytes, n, 1000);
  finish(whole, 1000, at_once);

  // ...and byte by byte at the same instant: the same events.
  Decoder split;
  std::vector<InputEvent> bytewise;
  for (std::size_t i = 0; i < n; ++i) {
    split.feed(bytes + i, 1, 1000);
    take(split, 1000, bytewise);
  }
  finish(split, 1000, bytewise);
  require(at_once == bytewise, "cutting the stream into pieces changed the events");

  if (header == 0) return 0;

  // Pieces of chosen sizes at chosen times.
  static constexpr Millis kSteps[] = {0, 0, 0, 1, 5, 20, 33, 34, 35, 36, 50, 1000};
  Rng rng{header * 2654435761u + 1u};
  Decoder timed;
  std::vector<InputEvent> events;
  Millis now = 0;
  for (std::size_t i = 0; i < n;) {
    std::size_t piece = 1 + rng.next() % 16;
    if (piece > n - i) piece = n - i;
    timed.feed(bytes + i, piece, now);
    i += piece;
    if (rng.next() % 2) take(timed, now, events);
    now += kSteps[rng.next() % (sizeof kSteps / sizeof kSteps[0])];
  }
  finish(timed, now, events);
  return 0;
}
