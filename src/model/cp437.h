// Code page 437, the PC character set: the glyph of each byte, and the byte
// of a typed Unicode character.  The table, the files and the text memory
// keep code page 437 bytes; this is the only translation, at the terminal.
#pragma once

#include <string>

namespace cp437 {

// The Unicode code point shown for each byte (1-31 and 127 as their PC
// glyphs; 0 and 255 as blanks).
extern const char32_t kGlyph[256];

// The byte for a Unicode code point, or -1 when code page 437 has none.
int from_unicode(char32_t cp);

// Appends the UTF-8 bytes of a code point.
void append_utf8(std::string& out, char32_t cp);

}  // namespace cp437
