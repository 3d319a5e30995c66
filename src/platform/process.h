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

// A file being written that no one must find half done: a signal that ends
// the process removes it (remove_temp_file_from_signal, called by the
// terminal's signal handlers).  One at a time; null forgets it.  The path is
// copied into a fixed buffer, so the handler needs no allocation.
void set_temp_file(const char* path);
// Async-signal-safe: unlinks the file set above, if any.
void remove_temp_file_from_signal();

}  // namespace platform
