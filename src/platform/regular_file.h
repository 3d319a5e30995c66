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

}  // namespace platform
