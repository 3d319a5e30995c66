#include "platform/shell.h"

namespace platform {
namespace {
CommandRunner g_runner = nullptr;
}
void set_command_runner(CommandRunner runner) { g_runner = runner; }
// Not built yet.
int run_command(const char* command_line) { return g_runner ? g_runner(command_line) : 0; }
}  // namespace platform
