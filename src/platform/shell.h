// The command interpreter: runs a command line with the terminal given back,
// and waits for it.
#pragma once

namespace platform {

// "command" starts the user's interactive shell.  Returns its exit status
// (ignored by the program).
int run_command(const char* command_line);

// Tests replace the runner so that no real shell starts.
using CommandRunner = int (*)(const char* command_line);
void set_command_runner(CommandRunner runner);

}  // namespace platform
