#include "platform/cp437.h"

// Placeholder until the full table is in: ASCII only.
namespace cp437 {
namespace {
struct Table {
  char32_t g[256];
  constexpr Table() : g() {
    for (int i = 0; i < 256; ++i) g[i] = (i >= 32 && i < 127) ? static_cast<char32_t>(i) : U' ';
  }
};
constexpr Table kTable;
}  // namespace
const char32_t kGlyph[256] = {};
int from_unicode(char32_t cp) { return (cp >= 32 && cp < 127) ? static_cast<int>(cp) : -1; }
}  // namespace cp437
