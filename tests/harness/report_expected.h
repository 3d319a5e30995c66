// The printed report written out by hand from its layout rules, for tests
// that compare a stream byte for byte.  The caller supplies each channel's
// block (see block_text) and the date text, so nothing here calls the code
// that makes the report.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace report_expected {

inline const std::string kFF = "\x0c", kDC2 = "\x12", kSI = "\x0f";

// One channel's block: "%3d.", the description, blanks up to 28 columns,
// TAB, the frequency text (at least 8 columns, 4 decimals, given as text),
// TAB, a blank.
inline std::string block_text(int n, const std::string& name, const std::string& freq) {
  std::string num = (n < 10 ? "  " : n < 100 ? " " : "") + std::to_string(n) + ".";
  std::string s = num + name;
  if (s.size() < 28) s += std::string(28 - s.size(), ' ');
  return s + "\t" + freq + "\t ";
}

// An empty channel with frequency 0.
inline std::string empty_block(int n) { return block_text(n, "", "  0.0000"); }

// date: the date line as the report writes it, newline included
// ("Wed Jan 05 09:03:07 2000\n").
inline std::string heading(int page, const std::string& date) {
  return kFF + kDC2 + std::string(35, ' ') + "Page " + std::to_string(page) + "\n\r\n\r\n\r\n\r" +
         " TUNELOG Frequency Management Report" + std::string(15, ' ') + date;
}

inline std::string bank_line(int first) {
  return "\n\r\n\r" + std::string(7, ' ') + "Bank " + std::to_string(first) + std::string(23, ' ') + "Bank " +
         std::to_string(first + 1) + std::string(22, ' ') + "Bank " + std::to_string(first + 2) + "\n\r\n\r";
}

using Blocks = std::function<std::string(int)>;

// Pages 1 to 3: rows of three blocks that run on without line ends.
inline std::string page(int page, const Blocks& block, const std::string& date) {
  std::string s = heading(page, date) + bank_line(3 * page - 2) + kSI;
  int base = 120 * (page - 1);
  for (int x = 1; x <= 40; ++x) s += block(base + x) + block(base + 40 + x) + block(base + 80 + x);
  return s + kDC2 + "\n\r\n\r";
}

// Page 4: bank 10 alone, every row ending LF CR.
inline std::string page4(const Blocks& block, const std::string& date) {
  std::string s = heading(4, date) + "       Bank 10\n\r\n\r" + kSI;
  for (int x = 1; x <= 40; ++x) s += block(360 + x) + "\n\r";
  return s + kDC2 + "\n\r\n\r";
}

inline std::string stream(const Blocks& block, const std::string& date) {
  return page(1, block, date) + page(2, block, date) + page(3, block, date) + page4(block, date);
}

// Where two streams first differ, for a readable failure.
inline std::string first_difference(const std::string& got, const std::string& want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  if (i == got.size() && i == want.size()) return "equal";
  auto around = [i](const std::string& s) {
    std::size_t from = i > 20 ? i - 20 : 0;
    return testing::PrintToString(s.substr(from, 50));
  };
  return "first difference at byte " + std::to_string(i) + "\n got:  " + around(got) + "\n want: " + around(want);
}

}  // namespace report_expected
