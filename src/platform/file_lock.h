// Advisory locks on the channel file between the programs that read and
// write it: a save that rewrites the file in place holds it exclusively,
// readers hold it shared, so no reader ever sees half of a rewrite and two
// rewrites never mix.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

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
// anyway; no_locks_seen() then tells the caller to say so.
LockResult lock_file(int fd, LockKind kind);

// Whether a lock was asked for, since forget_no_locks(), on a file system
// that keeps none: another program's save could then land unseen.
bool no_locks_seen();
void forget_no_locks();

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
//
// Where a file system emulates flock with whole-file POSIX locks (NFS),
// closing any descriptor of the file lets the lock go: so while it is held,
// the file is read (read_all) and written through the lock's own
// descriptor, and never opened a second time.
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
  // Whether the file was opened for writing: this user may write it.
  bool writable() const;
  // The whole file, read through the lock's descriptor; false (errno
  // telling why) when it cannot be read, or holds more than `most` bytes
  // (EFBIG, bytes then holding the first `most`).
  bool read_all(std::string& bytes, std::size_t most = 16u << 20) const;

 private:
  int fd_ = -1;
  struct stat st_ {};
};

// Tests only: a shorter wait; 0 puts it back.
void set_file_lock_wait_for_tests(int ms);

}  // namespace platform
