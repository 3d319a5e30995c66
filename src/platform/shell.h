// The command interpreter: runs a command line and waits for it.  The
// caller gives the terminal back first and takes it again afterwards.
#pragma once

#include <string>

namespace platform {

// "command" starts the user's interactive shell.  Returns its exit status
// (ignored by the program).
int run_command(const char* command_line);

// Tests replace the runner so that no real shell starts.
using CommandRunner = int (*)(const char* command_line);
void set_command_runner(CommandRunner runner);

// The shell that "command" starts: $SHELL when it is an absolute path to an
// executable, else the account's login shell, else /bin/sh.
std::string interactive_shell();

}  // namespace platform
