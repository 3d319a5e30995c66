// Leaving the process: every way out gives the terminal back first and then
// writes what was kept for standard error, so that it stays visible.
#pragma once

#include <string>

namespace platform {

// Keeps a message for standard error until the terminal has been given back.
void error_message(const std::string& text);
const std::string& pending_error_text();
void clear_error_text();

// Runs before the process ends: restores the terminal (or, in tests, throws
// to make the exit observable).
using ExitHook = void (*)(int status);
void set_exit_hook(ExitHook hook);

// Ends the program with the given status: the exit hook, then the kept
// standard-error text, then exit.
[[noreturn]] void program_exit(int status);

}  // namespace platform
