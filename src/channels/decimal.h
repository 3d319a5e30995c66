// Decimal numbers as the editor and the channel file read them: an optional
// sign, digits with an optional decimal point, an optional exponent.  No
// hexadecimal, no "inf" or "nan", and always a full stop as the decimal
// point, whatever locale the process runs in.
#pragma once

#include <cstddef>
#include <locale.h>

namespace decimal {

// Length of the longest prefix of text[0..n) that is a whole decimal number
// (no leading blanks); 0 when there is none.
std::size_t number_length(const char* text, std::size_t n);

// Whether text[0..n) is, or could be extended to, a decimal number: the
// test a character-by-character reader uses to decide whether to go on.
bool number_prefix(const char* text, std::size_t n);

// Reads a number the way a typed frequency is read: leading blanks skipped,
// then the longest number there is; text without a number gives 0.
double to_double(const char* text);

// Converts a whole decimal number (as number_length accepts it) to single
// precision, rounded once.
float to_float(const char* text, std::size_t n);

// The "C" locale, for formatting and conversions that must not change with
// the user's locale settings.
locale_t c_locale();

// Switches the calling thread to the "C" locale while it lives.
class CLocaleScope {
 public:
  CLocaleScope() : old_(uselocale(c_locale())) {}
  ~CLocaleScope() { uselocale(old_); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t old_;
};

}  // namespace decimal
