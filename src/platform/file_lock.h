// Advisory locks on the channel file between the programs that read and
// write it: a save that rewrites the file in place holds it exclusively,
// readers hold it shared, so no reader ever sees half of a rewrite and two
// rewrites never mix.
#pragma once

#include <sys/stat.h>

namespace platform {

// How long a reader or a writer waits for the other side to finish.
constexpr int kFileLockWaitMs = 3'000;

enum class LockKind { shared, exclusive };

enum class LockResult {
  locked,  // held; or the file system has no such locks
  busy,    // another process held it all the wait
  failed,  // flock failed for another reason (errno as flock left it)
};

// Takes a flock of the given kind on fd, waiting at most kFileLockWaitMs
// (or the tests' bound).  A file system without such locks (ENOLCK,
// EINVAL, EOPNOTSUPP) counts as locked: nothing else could be done there
// anyway.
LockResult lock_file(int fd, LockKind kind);

// The one lock every writer of a file takes, held from the moment it reads
// the file (for a read-modify-write: import --bank, --into, F2's check) to
// the moment its new file is in place, so that a second writer waits and
// then reads what the first one wrote.
//
// A lock belongs to a file, not to its name, and a save renames a new file
// over the old one: a writer that waited on the old file would find it
// locked, but no longer the file the name leads to.  So after the lock is
// taken on the open file, the name is looked up again; where it now leads
// to another file (another save renamed over it meanwhile, or an overlay
// copied the file up) the lock is let go and taken on the new file, until
// the name and the locked file agree.
class WriteLock {
 public:
  enum class Result {
    locked,       // held on the file the name leads to
    missing,      // no file has that name: nothing to lock
    busy,         // another program held it for longer than the lock's wait
    not_regular,  // a directory, a FIFO, a device: nothing this program writes
    failed,       // it cannot be opened or locked (errno tells why)
  };
  WriteLock() = default;
  ~WriteLock() { release(); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

  // path must name the file itself (its symbolic links already followed).
  Result take(const char* path);
  void release();
  bool held() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The locked file as it was when the lock was taken.
  const struct stat& file() const { return st_; }

 private:
  int fd_ = -1;
  struct stat st_ {};
};

// Tests only: a shorter wait; 0 puts it back.
void set_file_lock_wait_for_tests(int ms);

}  // namespace platform
