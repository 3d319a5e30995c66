// Whether another program is using a file, as far as /proc tells it: a
// process that holds it open, or a program that keeps the file's content
// in memory while it runs and writes it back when it closes (CubicSDR's
// and SDR++'s bookmarks), found by its command name and the file it uses
// under its HOME.  Only processes whose /proc entries this user may read
// are seen; those are the ones that can write this user's files.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// A process other than this one with `path` open (open for writing, where
// `writing`), or 0 (also when the file is not there).
pid_t process_holding(const char* path, bool writing = false);

// A process other than this one whose command name (/proc/PID/comm) is
// `name` and whose $HOME/`home_file` is `path` (the same file, or where
// the file would be when it is not there yet), or 0.
pid_t program_using(const char* path, const char* name, const char* home_file);

// The command name of a process, for a message; empty when it is gone.
std::string process_name(pid_t pid);

}  // namespace platform
