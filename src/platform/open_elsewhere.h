// Whether another process has a file open, as /proc shows it: for files
// that programs which take no lock rewrite in place (gqrx's bookmarks).
#pragma once

#include <sys/stat.h>

namespace platform {

// Whether a process other than this one holds the file (its identity in
// file) open for writing.  Processes whose /proc entries this user cannot
// read are not seen.
bool open_for_writing_elsewhere(const struct stat& file);

}  // namespace platform
