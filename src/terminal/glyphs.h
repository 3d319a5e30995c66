// The one translation from code page 437 to what the terminal shows, built
// once when the terminal is taken, for every writer.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform::terminal {

struct Glyph {
  // The glyph in the locale's multibyte form ('?' where the locale has
  // none, or where it would not take exactly one cell).
  char bytes[4] = {'?', 0, 0, 0};
  unsigned char len = 1;
  // The same as a wide character, for ncurses in a UTF-8 locale.
  wchar_t wide = L'?';
  // A stand-in from the VT100 line-drawing set or ASCII, for ncurses in
  // other locales (an ncurses chtype).
  std::uint32_t narrow = '?';
};

class GlyphTable {
 public:
  // After newterm: the line-drawing stand-ins are known only then.
  static GlyphTable build(bool utf8);

  const Glyph& operator[](unsigned char ch) const { return glyphs_[ch]; }

  // The character as plain text on the normal screen, in the terminal's own
  // colours: blanks as spaces, and only ASCII outside a UTF-8 locale.
  std::string text(unsigned char ch) const;

 private:
  std::array<Glyph, 256> glyphs_{};
  std::array<bool, 256> blank_{};
  bool utf8_ = false;
};

}  // namespace platform::terminal
