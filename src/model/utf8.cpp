/*
 * The lead byte fixes the length and the second byte's range; each continuation byte then adds six
 * bits, so E2 82 AC becomes 20AC.
 */
#include "model/utf8.h"

#include <cstdint>

namespace utf8 {

Step decode(std::string_view b) {
  auto c0 = static_cast<std::uint8_t>(b[0]);
  if (c0 < 0x80) return {Step::kChar, 1, c0};
  std::size_t len;
  char32_t cp;
  std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
  // C0 and C1 could only start overlong forms, so they fall through to invalid.
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    len = 2;
    cp = c0 & 0x1F;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    len = 3;
    cp = c0 & 0x0F;
    if (c0 == 0xE0) lo = 0xA0;  // overlong
    if (c0 == 0xED) hi = 0x9F;  // surrogates
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    len = 4;
    cp = c0 & 0x07;
    if (c0 == 0xF0) lo = 0x90;  // overlong
    if (c0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {Step::kInvalid, 1, 0};  // a stray or invalid byte
  }
  for (std::size_t i = 1; i < len; ++i) {
    if (i >= b.size()) return {Step::kIncomplete, i, 0};
    auto c = static_cast<std::uint8_t>(b[i]);
    // The offending byte is not counted: E2 41 gives length 1, leaving 41 to be decoded next.
    if (c < (i == 1 ? lo : 0x80) || c > (i == 1 ? hi : 0xBF)) return {Step::kInvalid, i, 0};
    cp = (cp << 6) | (c & 0x3F);
  }
  return {Step::kChar, len, cp};
}

}  // namespace utf8
