// What a child process inherits of the program's ignored signals: the
// program ignores some for itself (SIGPIPE, SIGXFSZ), and a child it starts
// must not keep them ignored, since an ignored signal stays ignored across
// exec.
#pragma once

#include <signal.h>

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace headless {

// Ignores the given signals while it lives, as the program does on a real
// terminal, and puts the old dispositions back afterwards.
class IgnoredSignals {
 public:
  explicit IgnoredSignals(std::initializer_list<int> sigs) {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    for (int sig : sigs) {
      struct sigaction old {};
      ::sigaction(sig, &ign, &old);
      saved_.push_back({sig, old});
    }
  }
  ~IgnoredSignals() {
    for (auto& [sig, old] : saved_) ::sigaction(sig, &old, nullptr);
  }
  IgnoredSignals(const IgnoredSignals&) = delete;
  IgnoredSignals& operator=(const IgnoredSignals&) = delete;

 private:
  std::vector<std::pair<int, struct sigaction>> saved_;
};

// The "SigIgn:" mask of a process's /proc/PID/status text; ~0 when the text
// has none (so that a missing line never passes for "nothing ignored").
inline std::uint64_t ignored_mask(const std::string& status) {
  std::istringstream in(status);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("SigIgn:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  return ~std::uint64_t{0};
}

inline bool ignores(std::uint64_t mask, int sig) { return (mask >> (sig - 1)) & 1; }

}  // namespace headless
