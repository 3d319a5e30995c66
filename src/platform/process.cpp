#include "platform/process.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/write_all.h"

namespace platform {
namespace {
std::string g_error_text;
ExitHook g_exit_hook = nullptr;
// The temporary files a signal is to remove.  A slot's flag is cleared
// before its path changes and set only after the path is whole; the fences
// keep the compiler from moving the path's bytes across the flag, so a
// handler never sees a half-written path.
constexpr int kSlots = 2;
char g_temp_path[kSlots][4096];
volatile sig_atomic_t g_temp_set[kSlots] = {0, 0};
// A pid_t fits: it is an int on every system this builds for.
volatile sig_atomic_t g_child_group = 0;
}  // namespace

void set_child_group(pid_t group) { g_child_group = static_cast<sig_atomic_t>(group > 0 ? group : 0); }

void end_child_group_from_signal() {
  const pid_t group = static_cast<pid_t>(g_child_group);
  if (group > 0) ::kill(-group, SIGKILL);
}

void set_temp_file(const char* path, TempSlot slot) {
  const int k = static_cast<int>(slot);
  g_temp_set[k] = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path == nullptr || std::strlen(path) >= sizeof g_temp_path[k]) return;
  std::memcpy(g_temp_path[k], path, std::strlen(path) + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_temp_set[k] = 1;
}

void remove_temp_file_from_signal() {
  for (int k = 0; k < kSlots; ++k) {
    if (!g_temp_set[k]) continue;
    g_temp_set[k] = 0;
    ::unlink(g_temp_path[k]);
  }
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
    write_all(STDERR_FILENO, g_error_text.data(), g_error_text.size());
  }
  std::exit(status);
}

}  // namespace platform
