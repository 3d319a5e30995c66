// The one UTF-8 reader that the terminal's input and the converter share:
// what a character, a bad byte and a cut character each take.
#include <gtest/gtest.h>

#include <string>

#include "model/utf8.h"

namespace {

using utf8::Step;

TEST(Utf8, EachFormAndEachFault) {
  struct Case {
    std::string bytes;
    Step::Kind kind;
    std::size_t length;
    char32_t cp;
  };
  const Case cases[] = {
      {"A", Step::kChar, 1, U'A'},
      {"\xC3\xA9x", Step::kChar, 2, U'\u00E9'},
      {"\xE2\x94\x80", Step::kChar, 3, U'\u2500'},
      {"\xF0\x9F\x8E\xB5", Step::kChar, 4, U'\U0001F3B5'},
      {"\xF4\x8F\xBF\xBF", Step::kChar, 4, U'\U0010FFFF'},
      // Overlong forms, surrogates and past U+10FFFF are no characters.
      {"\xC0\xAF", Step::kInvalid, 1, 0},
      {"\xC1\xBF", Step::kInvalid, 1, 0},
      {"\xE0\x80\xAF", Step::kInvalid, 1, 0},
      {"\xED\xA0\x80", Step::kInvalid, 1, 0},
      {"\xF0\x8F\xBF\xBF", Step::kInvalid, 1, 0},
      {"\xF4\x90\x80\x80", Step::kInvalid, 1, 0},
      {"\xF5\x80\x80\x80", Step::kInvalid, 1, 0},
      // A stray continuation byte; a start broken off by another byte takes
      // what it had, so the next byte begins afresh.
      {"\x80", Step::kInvalid, 1, 0},
      {"\xE2\x94x", Step::kInvalid, 2, 0},
      {"\xF0\x9F\x8E", Step::kIncomplete, 3, 0},
      {"\xE2", Step::kIncomplete, 1, 0},
  };
  for (const Case& c : cases) {
    Step s = utf8::decode(c.bytes);
    EXPECT_EQ(s.kind, c.kind) << testing::PrintToString(c.bytes);
    EXPECT_EQ(s.length, c.length) << testing::PrintToString(c.bytes);
    if (c.kind == Step::kChar) {
      EXPECT_EQ(static_cast<unsigned long>(s.cp), static_cast<unsigned long>(c.cp));
    }
  }
}

}  // namespace
