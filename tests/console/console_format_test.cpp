// cprintf's own conversions (the ones a bank redraw uses) must put on the
// screen exactly what the C library's formatting gives, for every value,
// and leave everything else to it.
#include "harness/headless.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

using namespace pc;
using headless::row_text;

namespace {

class ConsoleFormat : public headless::Test {};

std::string screen_of(const std::function<void()>& draw) {
  window(1, 1, 80, 25);
  textattr(7);
  clrscr();
  draw();
  std::string row = row_text(1);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

void check(const char* name, const char* call, const std::function<void(char*, std::size_t)>& library,
           const std::function<void()>& console) {
  char expect[128];
  library(expect, sizeof expect);
  std::string want = expect;
  want = want.substr(0, want.find_last_not_of(' ') + 1);
  EXPECT_EQ(screen_of(console), want) << name << ": " << call;
}

// The format stays a literal at each use, so the compiler checks it.
#define CHECK_FORMAT(name, ...)                                                              \
  check(                                                                                     \
      name, #__VA_ARGS__, [&](char* b, std::size_t n) { std::snprintf(b, n, __VA_ARGS__); }, \
      [&] { cprintf(__VA_ARGS__); })

TEST_F(ConsoleFormat, MatchesTheLibraryForTheBankConversionsAndTheRest) {
  // Channel numbers and the bank number.
  CHECK_FORMAT("one digit", "%4d.", 1);
  CHECK_FORMAT("three digits", "%4d.", 400);
  CHECK_FORMAT("wider than the width", "%4d.", 123456);
  CHECK_FORMAT("negative", "%4d.", -5);
  CHECK_FORMAT("zero", "%4d.", 0);
  CHECK_FORMAT("most negative", "%4d.", INT_MIN);
  CHECK_FORMAT("bank", "Bank %2d", 10);
  CHECK_FORMAT("plain", "%d", 42);
  // Descriptions.
  CHECK_FORMAT("empty text", "[%s]", "");
  CHECK_FORMAT("text", "%s", "County Sheriff");
  // Frequencies as the table holds them: floats shown with four decimals.
  CHECK_FORMAT("no frequency", "%4.4f", static_cast<double>(0.0f));
  CHECK_FORMAT("typed frequency", "%4.4f", static_cast<double>(155.475f));
  CHECK_FORMAT("small", "%4.4f", static_cast<double>(0.00005f));
  CHECK_FORMAT("large", "%4.4f", static_cast<double>(1e10f));
  CHECK_FORMAT("negative frequency", "%4.4f", static_cast<double>(-3.25f));
  CHECK_FORMAT("negative zero", "%4.4f", -0.0);
  CHECK_FORMAT("rounds to negative zero", "%4.4f", static_cast<double>(-0.00001f));
  CHECK_FORMAT("float maximum", "%4.4f", static_cast<double>(3.0e38f));
  CHECK_FORMAT("infinity", "%4.4f", static_cast<double>(INFINITY));
  CHECK_FORMAT("not a number", "%4.4f", static_cast<double>(NAN));
  // Exact ties round to even, as the library does.
  CHECK_FORMAT("tie down", "%.2f", 0.125);
  CHECK_FORMAT("tie up", "%.2f", 0.375);
  CHECK_FORMAT("tie at zero decimals", "%.0f", 2.5);
  CHECK_FORMAT("width and one decimal", "%5.1f", 2.25);
  CHECK_FORMAT("not exact when scaled", "%4.4f", 0.1);
  CHECK_FORMAT("seven decimals", "%.7f", 1.5);
  // Left to the library.
  CHECK_FORMAT("left-aligned", "%-4d|", 5);
  CHECK_FORMAT("zero-padded", "%04d", 5);
  CHECK_FORMAT("percent", "%d%%", 5);
  CHECK_FORMAT("long", "%ld", 5L);
  CHECK_FORMAT("character", "%c", 'x');
  CHECK_FORMAT("text with a width", "%5s|", "ab");
  CHECK_FORMAT("default precision", "%f", 1.5);
}

}  // namespace
