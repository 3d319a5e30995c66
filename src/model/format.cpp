/*
 * Builds text in the caller's buffer and returns -1 for whatever it declines. quick_format walks
 * the format and passes numbers to format_int and format_fixed, which collect digits backwards,
 * sign last, for put_reversed to pad and turn round. No NUL is added, so only the returned length
 * marks the end.
 */
#include "model/format.h"

#include <cmath>

namespace model {

namespace {

// Writes the reversed digits rev[0..n) (sign included) right-aligned in
// width.
int put_reversed(char* out, std::size_t cap, const char* rev, std::size_t n, int width) {
  std::size_t pad = width > static_cast<int>(n) ? static_cast<std::size_t>(width) - n : 0;
  // Checked before the first write, so a field that does not fit leaves out untouched.
  if (pad + n > cap) return -1;
  std::size_t len = 0;
  while (len < pad) out[len++] = ' ';
  while (n > 0) out[len++] = rev[--n];
  return static_cast<int>(len);
}

}  // namespace

int format_int(char* out, std::size_t cap, long long v, int width) {
  char rev[24];
  std::size_t n = 0;
  bool negative = v < 0;
  // Negating as unsigned keeps the most negative long long defined, where -v would overflow.
  unsigned long long m = negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  do rev[n++] = static_cast<char>('0' + m % 10); while ((m /= 10) != 0);
  if (negative) rev[n++] = '-';
  return put_reversed(out, cap, rev, n, width);
}

// The scaled value is exact in a double (so for every float with up to six
// decimals): rounding it to an integer in the current rounding mode gives
// the digits printf gives.
int format_fixed(char* out, std::size_t cap, double v, int precision, int width) {
  static constexpr double kScale[7] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
  if (precision < 0 || precision > 6) return -1;
  double scaled = v * kScale[precision];
  // fma yields the exact rounding error of the product: 0.1 at precision 1 scales to 1.0 but
  // leaves a tiny remainder, so it is declined.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 1e15 || std::fma(v, kScale[precision], -scaled) != 0)
    return -1;
  char rev[32];
  std::size_t n = 0;
  auto m = static_cast<unsigned long long>(std::fabs(std::nearbyint(scaled)));
  // 154.5 at precision 4 is 1545000 here, giving 0005, the point, then 451, reversed later to
  // 154.5000.
  for (int i = 0; i < precision; ++i, m /= 10) rev[n++] = static_cast<char>('0' + m % 10);
  if (precision > 0) rev[n++] = '.';
  do rev[n++] = static_cast<char>('0' + m % 10); while ((m /= 10) != 0);
  // The sign bit, unlike v < 0, also keeps the minus of -0.0; -0.25 at precision 0 comes out as
  // -0.
  if (std::signbit(v)) rev[n++] = '-';
  return put_reversed(out, cap, rev, n, width);
}

int quick_format(char* out, std::size_t cap, const char* format, va_list args) {
  std::size_t len = 0;
  for (const char* f = format; *f; ++f) {
    if (*f != '%') {
      if (len >= cap) return -1;
      out[len++] = *f;
      continue;
    }
    ++f;
    if (*f == '0') return -1;  // zero padding: a flag, not a width
    int width = 0, precision = -1;
    while (*f >= '0' && *f <= '9' && width < 100) width = width * 10 + (*f++ - '0');
    if (*f == '.') {
      ++f;
      precision = 0;
      while (*f >= '0' && *f <= '9' && precision < 100) precision = precision * 10 + (*f++ - '0');
    }
    int n;
    if (*f == 's' && width == 0 && precision < 0) {
      const char* text = va_arg(args, const char*);
      if (text == nullptr) return -1;
      for (; *text; ++text) {
        if (len >= cap) return -1;
        out[len++] = *text;
      }
      continue;
    }
    if (*f == 'd' && precision < 0) {
      n = format_int(out + len, cap - len, va_arg(args, int), width);
    } else if (*f == 'f' && precision >= 0 && precision <= 6) {
      n = format_fixed(out + len, cap - len, va_arg(args, double), precision, width);
    } else {
      // A format ending just after % stops here too, before the loop could step past its NUL.
      return -1;
    }
    if (n < 0) return -1;
    len += static_cast<std::size_t>(n);
  }
  return static_cast<int>(len);
}

}  // namespace model
