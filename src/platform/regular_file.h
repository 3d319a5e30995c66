// Opening a file that the program only reads when it is an ordinary file.
#pragma once

#include <cstdio>

namespace platform {

// Opens `path` for reading as a stdio stream, or returns null when it
// cannot be opened (errno says why) or is not a regular file (errno EISDIR
// for a directory, EINVAL for anything else).  The open neither blocks (a
// FIFO with no writer) nor makes a terminal the controlling one, so a FIFO,
// a terminal or a device such as /dev/zero counts as missing.
std::FILE* open_regular_file(const char* path, const char* mode);

// The same for a channel file, which a save may be rewriting in place: the
// stream also holds a shared lock on the file until it is closed, so it
// reads one whole version.  Null with errno EWOULDBLOCK when a save held
// the file for longer than the lock's wait.
std::FILE* open_regular_file_locked(const char* path, const char* mode);

}  // namespace platform
