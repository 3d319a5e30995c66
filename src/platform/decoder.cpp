/*
 * Queues fed bytes in arrival order and hands each back as one key event, ignoring times and
 * registered sequences.
 */
#include "platform/decoder.h"

// Placeholder: every byte is a character.  The table-driven decoder
// replaces this.
namespace term {
struct Decoder::Impl {
  std::deque<std::uint8_t> bytes;
};
Decoder::Decoder() : impl_(std::make_shared<Impl>()) {}
void Decoder::add_sequence(const std::string&, const InputEvent&) {}
void Decoder::feed(const std::uint8_t* b, std::size_t n, Millis) { impl_->bytes.insert(impl_->bytes.end(), b, b + n); }
// When the queue is empty, out keeps its old value.
bool Decoder::next(InputEvent& out, Millis) {
  if (impl_->bytes.empty()) return false;
  out = InputEvent::key(impl_->bytes.front());
  impl_->bytes.pop_front();
  return true;
}
Millis Decoder::deadline(Millis) const { return -1; }
// Stays 0 even with bytes queued, since next never holds one back.
std::size_t Decoder::held() const { return 0; }
}  // namespace term
