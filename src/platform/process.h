// Leaving the process: every way out gives the terminal back first and then
// writes what was kept for standard error, so that it stays visible.
#pragma once

#include <sys/types.h>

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

// Files being written that no one must find half done: a signal that ends
// the process removes them (remove_temp_file_from_signal, called by the
// signal handlers).  One file per slot, the new file and its backup, which
// can be under way at the same time; null forgets a slot's file.  The path
// is copied into a fixed buffer, so the handler needs no allocation.
enum class TempSlot { file = 0, backup = 1 };
void set_temp_file(const char* path, TempSlot slot = TempSlot::file);
// Async-signal-safe: unlinks the files set above, if any.
void remove_temp_file_from_signal();

// A child that leads a process group of its own (the print job's lp) and
// must not outlive the program: a signal that ends the process kills the
// whole group (end_child_group_from_signal, called by the handlers).  Zero
// forgets it; it is forgotten before the child is reaped, so the id never
// names a group that is not ours.
void set_child_group(pid_t group);
// Async-signal-safe: SIGKILL to the group set above, if any.
void end_child_group_from_signal();

}  // namespace platform
