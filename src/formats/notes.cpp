/*
 * Collects a run's notes up to a cap, and escapes control bytes for message texts.
 */
#include "formats/notes.h"

#include <cstdio>

namespace formats {

void NoteList::push_back(Note note) {
  // Comes before the cap, so an error that is only counted still sets the flag.
  if (note.error) any_error_ = true;
  if (kept_.size() < kMaxNotes)
    kept_.push_back(std::move(note));
  else
    ++more_;
}

std::string printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace formats
