// Descriptions (code page 437 bytes) to and from UTF-8 names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/notes.h"

namespace formats {

// The UTF-8 text of a description (code page 437 bytes).
std::string name_to_utf8(const char* name);

// Number of characters in valid UTF-8 text.
std::size_t utf8_length(std::string_view text);

// A UTF-8 name into a description of at most 24 characters.  Typographic
// characters with a plain form (’ ‘ “ ” – — … and the no-break space)
// become ' " - ... and a blank; other characters code page 437 lacks (and
// bytes that are not UTF-8) are errors, or "?" with a warning under force.
// A longer name is cut with a warning, and loses the blanks the cut leaves
// at its end; only the characters kept are converted.
void name_from_utf8(std::string_view text, int line, bool force, NoteList& notes, char (&name)[30]);

}  // namespace formats
