// What a key does on the screen shown now, for the terminal's size notice:
// the notice hides the screen, and the keys typed under it still act there.
#pragma once

namespace pc {

enum class KeysNote {
  Main,      // the bank screen: keys edit the list, Esc asks to quit
  Title,     // the title screen: any key goes on to the bank screen
  Question,  // a yes/no box: only y and n count
  Box,       // a box that any key closes or takes further
  Entry,     // an input box: Enter ends it
};

KeysNote keys_note();

// Sets the note while it lives; the one before comes back afterwards.
class KeysNoteScope {
 public:
  explicit KeysNoteScope(KeysNote note);
  ~KeysNoteScope();
  KeysNoteScope(const KeysNoteScope&) = delete;
  KeysNoteScope& operator=(const KeysNoteScope&) = delete;

 private:
  KeysNote before_;
};

}  // namespace pc
