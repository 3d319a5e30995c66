#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace platform {
namespace {
std::string g_error_text;
ExitHook g_exit_hook = nullptr;
}  // namespace

void error_message(const std::string& text) { g_error_text += text; }
const std::string& pending_error_text() { return g_error_text; }
void clear_error_text() { g_error_text.clear(); }

void set_exit_hook(ExitHook hook) { g_exit_hook = hook; }

void program_exit(int status) {
  if (g_exit_hook) g_exit_hook(status);
  if (!g_error_text.empty()) {
    // write(2) directly: nothing is left buffered if exit is reached from a
    // signal-restoring path.
    const char* p = g_error_text.data();
    std::size_t left = g_error_text.size();
    while (left > 0) {
      ssize_t n = ::write(STDERR_FILENO, p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  std::exit(status);
}

}  // namespace platform
