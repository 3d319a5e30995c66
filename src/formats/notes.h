// What a reader or a writer has to tell about the lines of a file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

// Something worth telling about one line of a file: an error stops an
// import, a warning does not.  For an export the line is the channel's
// description line in the channel file; line 0 is the file as a whole.
struct Note {
  int line = 0;
  bool error = false;
  std::string text;
};

// The notes of one run, the first kMaxNotes kept and the rest counted, so
// that a file of a million bad lines costs no more than one of twenty.
class NoteList {
 public:
  static constexpr std::size_t kMaxNotes = 20;
  void push_back(Note note);
  std::vector<Note>::const_iterator begin() const { return kept_.begin(); }
  std::vector<Note>::const_iterator end() const { return kept_.end(); }
  std::size_t size() const { return kept_.size(); }
  bool empty() const { return kept_.empty(); }
  const Note& operator[](std::size_t k) const { return kept_[k]; }
  std::size_t more() const { return more_; }  // left out past the first kMaxNotes
  bool any_error() const { return any_error_; }

 private:
  std::vector<Note> kept_;
  std::size_t more_ = 0;
  bool any_error_ = false;
};

// A byte string for a message: control bytes (a NUL too) as \xNN.
std::string printable(std::string_view text);

}  // namespace formats
