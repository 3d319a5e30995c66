// A channel file for the companion's and the scanner's command tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace harness {

// The channel file with the given records (channel number, its two lines)
// and empty ones elsewhere.
inline std::string channel_file(const std::vector<std::pair<int, std::string>>& records) {
  std::vector<std::string> rec(401, "\n0.000000\n");
  for (const auto& [n, text] : records) rec[n] = text;
  std::string s;
  for (int n = 1; n <= 400; ++n) s += rec[n];
  return s;
}

}  // namespace harness
