// The integer and fixed-point formatter that the bank list and cprintf
// share: the same characters as the C library where it formats, and a
// refusal (so that the caller falls back to the library) where it cannot
// be exact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "model/format.h"

namespace {

std::string fixed(double v, int precision, int width, std::size_t cap = 64) {
  char out[128];
  int n = model::format_fixed(out, cap, v, precision, width);
  return n < 0 ? "<refused>" : std::string(out, static_cast<std::size_t>(n));
}

std::string integer(long long v, int width, std::size_t cap = 64) {
  char out[128];
  int n = model::format_int(out, cap, v, width);
  return n < 0 ? "<refused>" : std::string(out, static_cast<std::size_t>(n));
}

std::string library(double v, int precision, int width) {
  char out[128];
  std::snprintf(out, sizeof out, "%*.*f", width, precision, v);
  return out;
}

TEST(Format, FixedPointGivesTheLibrarysDigits) {
  struct Case {
    double v;
    int precision, width;
  } cases[] = {
      {0.0, 4, 4},
      {-0.0, 4, 4},
      {static_cast<double>(155.475f), 4, 4},
      {static_cast<double>(0.00005f), 4, 4},  // rounds on the fifth decimal
      {static_cast<double>(-3.25f), 4, 4},
      {static_cast<double>(1e10f), 4, 4},
      {2.5, 0, 0},  // half-way: to even, as the library rounds
      {3.5, 0, 0},
      {static_cast<double>(154.43f), 6, 12},  // padded
      {0.125, 2, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fixed(c.v, c.precision, c.width), library(c.v, c.precision, c.width))
        << c.v << " precision " << c.precision << " width " << c.width;
}

TEST(Format, FixedPointRefusesWhatItCannotDoExactly) {
  struct Case {
    const char* what;
    double v;
    int precision;
    std::size_t cap;
  } cases[] = {
      {"not exact when scaled", 0.1, 4, 64},
      {"too large for the fast path", 1e15, 4, 64},
      {"infinity", std::numeric_limits<double>::infinity(), 4, 64},
      {"not a number", std::nan(""), 4, 64},
      {"more than six decimals", 1.0, 7, 64},
      {"no room", 154.5, 4, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(fixed(c.v, c.precision, 4, c.cap), "<refused>") << c.what;
}

TEST(Format, IntegersPadToTheWidth) {
  EXPECT_EQ(integer(1, 4), "   1");
  EXPECT_EQ(integer(400, 4), " 400");
  EXPECT_EQ(integer(-5, 4), "  -5");
  EXPECT_EQ(integer(123456, 4), "123456");
  EXPECT_EQ(integer(std::numeric_limits<int>::min(), 0), "-2147483648");
  EXPECT_EQ(integer(12, 4, 3), "<refused>");
}

}  // namespace
