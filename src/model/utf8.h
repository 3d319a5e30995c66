// Reading one UTF-8 character: the terminal's input and the converter's
// files decode it the same way.
#pragma once

#include <cstddef>
#include <string_view>

namespace utf8 {

struct Step {
  enum Kind { kChar, kInvalid, kIncomplete } kind;
  // kChar: the character's bytes.  kInvalid: the bytes that cannot start
  // or continue a character (at least one).  kIncomplete: all the bytes
  // there are, a correct start that more bytes could finish.
  std::size_t length;
  char32_t cp;  // kChar only
};

// The character at the front of bytes (which must not be empty): only the
// shortest form, no surrogates, nothing above U+10FFFF.
Step decode(std::string_view bytes);

}  // namespace utf8
