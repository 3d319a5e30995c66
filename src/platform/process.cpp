#include "platform/process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform {
namespace {
std::string g_error_text;
ExitHook g_exit_hook = nullptr;
// The temporary file a signal is to remove.  g_temp_set is cleared before the
// path changes, so a handler never sees a half-written path.
char g_temp_path[4096];
volatile sig_atomic_t g_temp_set = 0;
}  // namespace

void set_temp_file(const char* path) {
  g_temp_set = 0;
  if (path == nullptr || std::strlen(path) >= sizeof g_temp_path) return;
  std::memcpy(g_temp_path, path, std::strlen(path) + 1);
  g_temp_set = 1;
}

void remove_temp_file_from_signal() {
  if (!g_temp_set) return;
  g_temp_set = 0;
  ::unlink(g_temp_path);
}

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
