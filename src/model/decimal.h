// Decimal numbers as the editor and the channel file read them: an optional
// sign, digits with an optional decimal point, an optional exponent.  No
// hexadecimal, no "inf" or "nan", and always a full stop as the decimal
// point, whatever locale the process runs in.
#pragma once

#include <cstddef>
#include <locale.h>

namespace decimal {

// The grammar of a number, read one character at a time: an optional sign,
// digits with an optional point (at least one digit in all), an optional
// exponent with at least one digit.  No text is kept, so a line of any
// length costs one step per character.
class Scanner {
 public:
  // Takes the next character; false once the text can no longer be part of
  // a number (that character is not taken).
  bool take(char c) {
    State next = step(c);
    if (next == State::dead) return false;
    state_ = next;
    ++length_;
    if (whole()) whole_length_ = length_;
    return true;
  }
  // Length of the longest prefix taken so far that is a whole number.
  std::size_t whole_length() const { return whole_length_; }

 private:
  enum class State { start, sign, integer, point, fraction, e, e_sign, exponent, dead };
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  bool whole() const { return state_ == State::integer || state_ == State::fraction || state_ == State::exponent; }
  State step(char c) const {
    switch (state_) {
      case State::start:
        if (c == '+' || c == '-') return State::sign;
        [[fallthrough]];
      case State::sign:
        if (digit(c)) return State::integer;
        if (c == '.') return State::point;
        return State::dead;
      case State::integer:
        if (digit(c)) return State::integer;
        if (c == '.') return State::fraction;
        if (c == 'e' || c == 'E') return State::e;
        return State::dead;
      case State::point:  // a point with no digit before it yet
        return digit(c) ? State::fraction : State::dead;
      case State::fraction:
        if (digit(c)) return State::fraction;
        if (c == 'e' || c == 'E') return State::e;
        return State::dead;
      case State::e:
        if (c == '+' || c == '-') return State::e_sign;
        [[fallthrough]];
      case State::e_sign:
        return digit(c) ? State::exponent : State::dead;
      case State::exponent:
        return digit(c) ? State::exponent : State::dead;
      case State::dead:
        return State::dead;
    }
    return State::dead;
  }

  State state_ = State::start;
  std::size_t length_ = 0;
  std::size_t whole_length_ = 0;
};

// Reads a number the way a typed frequency is read: leading blanks skipped,
// then the longest number there is; text without a number gives 0.
double to_double(const char* text);

// Converts a whole decimal number (as Scanner accepts it) to single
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
