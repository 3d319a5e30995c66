// Putting a file's new bytes on the disk so that no one ever finds it half
// written, and so that the bytes before stay beside it.
#pragma once

#include <string_view>

namespace platform {

enum class SaveResult {
  saved,        // every byte written, flushed and put in place
  cannot_open,  // the file could not be created or opened for writing;
                // nothing changed
  not_saved,    // a later step failed; the old file is as it was
};

// Replaces the file at path with bytes: written to a temporary file in the
// same directory, flushed to the disk and renamed over the old one, which
// keeps its permissions.  A symbolic link at path stays; the file it points
// to is replaced.  The old file is kept beside the file replaced, under its
// name with "~" added (a second name of the old file, or a copy where that
// cannot be made; the save goes ahead without one).  Where a rename would
// change the file's identity (it has other names, its owner or group cannot
// be given to a new file, or something is mounted on its name), a copy of
// the old file is put in path + "~" first and the file itself is then
// rewritten; a failure after that leaves the old content in the backup.
// Anything but a regular file (or a missing one) at path is left alone:
// cannot_open.  While a temporary file exists a fatal signal removes it.
SaveResult replace_file(const char* path, std::string_view bytes);

}  // namespace platform
