#include "terminal/glyphs.h"

#include <climits>
#include <cstring>
#include <cwchar>

#include "model/cp437.h"

#include <curses.h>  // last: its macros would mangle the names above

namespace platform::terminal {
namespace {

static_assert(sizeof(chtype) <= sizeof(std::uint32_t));

// The ACS_ names read a table that ncurses fills for the terminal in use, so the choice is made at
// run time. Double and mixed lines fold into single ones: both U'═' and U'─' give ACS_HLINE.
chtype narrow_glyph(char32_t g) {
  if (g >= 32 && g < 127) return static_cast<chtype>(g);
  switch (g) {
    case U'─': case U'═': return ACS_HLINE;
    case U'│': case U'║': return ACS_VLINE;
    case U'┌': case U'╔': case U'╓': case U'╒': return ACS_ULCORNER;
    case U'┐': case U'╗': case U'╖': case U'╕': return ACS_URCORNER;
    case U'└': case U'╚': case U'╙': case U'╘': return ACS_LLCORNER;
    case U'┘': case U'╝': case U'╜': case U'╛': return ACS_LRCORNER;
    case U'├': case U'╠': case U'╞': case U'╟': return ACS_LTEE;
    case U'┤': case U'╣': case U'╡': case U'╢': return ACS_RTEE;
    case U'┬': case U'╦': case U'╤': case U'╥': return ACS_TTEE;
    case U'┴': case U'╩': case U'╧': case U'╨': return ACS_BTEE;
    case U'┼': case U'╬': case U'╪': case U'╫': return ACS_PLUS;
    case U'░': case U'▒': case U'▓': return ACS_CKBOARD;
    case U'█': case U'▄': case U'▀': case U'▌': case U'▐': return ACS_BLOCK;
    case U'■': case U'•': case U'∙': case U'·': case U'◘': return ACS_BULLET;
    case U'↑': case U'▲': return ACS_UARROW;
    case U'↓': case U'▼': return ACS_DARROW;
    case U'←': case U'◄': return ACS_LARROW;
    case U'→': case U'►': return ACS_RARROW;
    case U'°': return ACS_DEGREE;
    case U'±': return ACS_PLMINUS;
    case U'≤': return ACS_LEQUAL;
    case U'≥': return ACS_GEQUAL;
    case U'π': return ACS_PI;
    case U'£': return ACS_STERLING;
    case U'\u00A0': return ' ';
    default: return '?';
  }
}

}  // namespace

GlyphTable GlyphTable::build(bool utf8) {
  GlyphTable t;
  t.utf8_ = utf8;
  for (int ch = 0; ch < 256; ++ch) {
    char32_t g = cp437::kGlyph[ch];
    Glyph& out = t.glyphs_[static_cast<std::size_t>(ch)];
    t.blank_[static_cast<std::size_t>(ch)] = g == U' ' || g == U'\u00A0';
    out.narrow = static_cast<std::uint32_t>(narrow_glyph(g));
    auto w = static_cast<wchar_t>(g);
    if (wcwidth(w) != 1) continue;  // stays '?'
    char mb[MB_LEN_MAX];
    std::mbstate_t state{};
    std::size_t n = std::wcrtomb(mb, w, &state);
    // wcrtomb returns -1 where the locale lacks the character; MB_LEN_MAX may exceed the four
    // bytes an entry holds.
    if (n == static_cast<std::size_t>(-1) || n > sizeof out.bytes) continue;
    std::memcpy(out.bytes, mb, n);
    out.len = static_cast<unsigned char>(n);
    out.wide = w;
  }
  return t;
}

std::string GlyphTable::text(unsigned char ch) const {
  if (blank_[ch]) return " ";
  const Glyph& g = glyphs_[ch];
  // The cast matters where char is signed: byte 0xB0 would be negative there and pass as ASCII.
  if (!utf8_ && (g.len != 1 || static_cast<unsigned char>(g.bytes[0]) >= 127)) return "?";
  return std::string(g.bytes, g.len);
}

}  // namespace platform::terminal
