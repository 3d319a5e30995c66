#include "channels/decimal.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace decimal {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Walks a number from text[0]; returns how far it got in each of the two
// senses: `whole` is the end of the longest complete number, and the result
// is true when all n characters are a prefix of some number.
bool scan(const char* text, std::size_t n, std::size_t& whole) {
  whole = 0;
  std::size_t i = 0;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && is_digit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return i == n;  // "", "+", "-", ".", "-." may still become numbers
  whole = i;
  if (i == n) return true;
  if (text[i] != 'e' && text[i] != 'E') return false;
  ++i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t exp_digits = 0;
  while (i < n && is_digit(text[i])) ++i, ++exp_digits;
  if (exp_digits > 0) whole = i;
  return i == n;
}

}  // namespace

std::size_t number_length(const char* text, std::size_t n) {
  std::size_t whole;
  scan(text, n, whole);
  return whole;
}

bool number_prefix(const char* text, std::size_t n) {
  std::size_t whole;
  return scan(text, n, whole);
}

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
