// Putting a file's new bytes on the disk so that no one ever finds it half
// written, and so that the bytes before stay beside it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/file_lock.h"

namespace platform {

enum class SaveResult {
  saved,         // every byte written, flushed and put in place
  cannot_open,   // the file could not be created or opened for writing; nothing changed
  not_saved,     // a later step failed (a full disk, no free inodes, the file held by
                 // another save: errno EWOULDBLOCK); the old file is as it was
  part_written,  // a rewrite in place failed after its first byte changed: the file
                 // is part-written, and the list before is in the backup
  exists,        // Replace::never and a file has that name; it is left alone
};

enum class Replace {
  allowed,  // the usual save: an existing file is replaced and kept as the backup
  never,    // only a file that does not exist yet is written, checked at the moment
            // it takes its name (one that appears meanwhile is never replaced)
};

// Replaces the file at path with bytes: written to a temporary file in the
// same directory, flushed to the disk and renamed over the old one, which
// keeps its permissions.  A symbolic link at path stays; the file it points
// to is replaced.  The old file is kept beside the file replaced, under its
// name with "~" added (a second name of the old file, or a copy where that
// cannot be made; the save goes ahead without one).  Where a rename would
// change the file's identity (it has other names, its owner, group or
// permissions cannot be given to a new file, or something is mounted on its
// name), a copy of the old file is put in path + "~" first and the file
// itself is then rewritten; a failure after that leaves the old content in
// the backup.
// Anything but a regular file (or a missing one) at path is left alone:
// cannot_open.  While a temporary file exists a fatal signal removes it;
// temporaries that a process which no longer runs left are removed first.
//
// Every save holds the file's WriteLock (file_lock.h) from its start to the
// moment the new file is in place: a caller that read the file under that
// lock (a read-modify-write) passes it as `held`, otherwise the save takes
// it itself.  A save that cannot get the lock in time changes nothing:
// not_saved, errno EWOULDBLOCK.  A rewrite in place first makes the file
// as long as the new bytes need (and checks the file-size limit), so a
// full disk or the limit stops it before its first byte changes; it holds
// off the ending signals across the rewrite itself: only SIGKILL (or a
// crash) can cut it short, and then the backup has the old content.
//
// A temporary is live while the save that made it holds a lock on it; the
// sweep removes only those it can lock itself, whichever process (or pid
// namespace) made them.  `placed`, where given, gets the file as saved.
SaveResult replace_file(const char* path, std::string_view bytes, Replace mode = Replace::allowed,
                        WriteLock* held = nullptr, struct stat* placed = nullptr);

// The file a save of path writes: path with its symbolic links followed.
std::string saved_path(const char* path);

}  // namespace platform
