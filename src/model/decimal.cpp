#include "model/decimal.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace decimal {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Length of the longest prefix of text[0..n) that is a whole decimal number
// (no leading blanks); 0 when there is none.
std::size_t number_length(const char* text, std::size_t n) {
  Scanner number;
  std::size_t i = 0;
  while (i < n && number.take(text[i])) ++i;
  return number.whole_length();
}

}  // namespace

double to_double(const char* text) {
  while (is_blank(*text)) ++text;
  std::size_t len = number_length(text, std::strlen(text));
  if (len == 0) return 0;
  std::string number(text, len);
  return strtod_l(number.c_str(), nullptr, c_locale());
}

float to_float(const char* text, std::size_t n) {
  std::string number(text, n);
  return strtof_l(number.c_str(), nullptr, c_locale());
}

locale_t c_locale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace decimal
