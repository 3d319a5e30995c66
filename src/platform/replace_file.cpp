#include "platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_lock.h"
#include "platform/process.h"
#include "platform/signal_sets.h"
#include "platform/write_all.h"

namespace platform {

namespace {

// Follows symbolic links from path to the file they end at (which need not
// exist yet).  Gives up after a bounded number of links, as the system does.
std::string final_path(const char* path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
    ssize_t len = readlink(p.c_str(), link.data(), link.size());
    if (len < 0) return p;
    link.resize(static_cast<std::size_t>(len));
    if (!link.empty() && link[0] == '/') {
      p = link;
    } else {
      std::size_t slash = p.rfind('/');
      p = (slash == std::string::npos) ? link : p.substr(0, slash + 1) + link;
    }
  }
  return p;
}

std::string directory_of(const std::string& p) {
  std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

std::string base_of(const std::string& p) {
  std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// A hidden name beside target that no file has yet: ".<name>.<pid>.<n>".
std::string temporary_name(const std::string& target) {
  static unsigned counter = 0;
  return directory_of(target) + "/." + base_of(target) + "." + std::to_string(getpid()) + "." +
         std::to_string(++counter);
}

// Creates a new file beside target and names it, in the given slot, as a
// file a fatal signal removes; -1 (errno telling why) when the directory
// takes no new file.  The name is reported through tmp.  The file comes
// back locked: that lock is what tells other saves it is live (see
// remove_stale_temporaries), and it is held until the file is closed.  Its
// permissions are `mode` under the umask (0666, as a newly created file
// gets from fopen).
int create_temporary(const std::string& target, std::string& tmp, TempSlot slot, mode_t mode = 0666) {
  for (int tries = 0; tries < 100; ++tries) {
    tmp = temporary_name(target);
    // Named for the signal handlers before it exists, so that no moment
    // between its creation and its registration leaves it behind.
    set_temp_file(tmp.c_str(), slot);
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) {
      // Between the open and the lock another save's sweep may have taken
      // the file for a leftover and removed it: then the name no longer
      // leads to it, and a new one is made.
      const LockResult taken = lock_file(fd, LockKind::exclusive);
      const int why = errno;
      struct stat mine, named;
      const bool named_mine = fstat(fd, &mine) == 0 && lstat(tmp.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
                              mine.st_ino == named.st_ino;
      if (taken == LockResult::locked && named_mine) return fd;
      if (taken == LockResult::failed) {
        // Unlocked, the file would be any other save's leftover to remove
        // while this one writes it: no temporary at all, flock's reason kept.
        if (named_mine) unlink(tmp.c_str());
        close(fd);
        set_temp_file(nullptr, slot);
        errno = why;
        return -1;
      }
      close(fd);
      set_temp_file(nullptr, slot);
      continue;
    }
    int why = errno;
    set_temp_file(nullptr, slot);
    errno = why;
    if (why != EEXIST) return -1;
  }
  return -1;
}

// Removes a temporary file that is not wanted after all.
void discard_temporary(const std::string& tmp, TempSlot slot) {
  unlink(tmp.c_str());
  set_temp_file(nullptr, slot);
}

// The end of putting tmp in place: r is the call's result. The temporary
// name goes either way; after a failure errno still tells why.
bool settle(int r, const std::string& tmp, TempSlot slot) {
  int why = errno;
  discard_temporary(tmp, slot);
  errno = why;
  return r == 0;
}

// Puts a finished temporary file in place of name; false (and the
// temporary gone) when the rename fails, errno telling why.  Where both
// names already stood for one file (two saves linking the same old file as
// the backup) the rename does nothing, and the temporary name would stay: a
// hidden second name of the file; settle removes it.
bool put_in_place(const std::string& tmp, const std::string& name, TempSlot slot) {
  return settle(rename(tmp.c_str(), name.c_str()), tmp, slot);
}

// Puts a finished temporary in place of name only where nothing has that
// name at that moment; false (the temporary gone) otherwise, errno EEXIST
// when something has it.
bool put_new_in_place(const std::string& tmp, const std::string& name, TempSlot slot) {
  int r = renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE);
  // A file system without that rename: a second name is only ever made
  // where there is none, then the temporary name goes.
  if (r != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) r = link(tmp.c_str(), name.c_str());
  return settle(r, tmp, slot);
}

// The name of one of the temporaries a save of base makes, of either kind
// (".<base>.<pid>.<n>" or ".<base>~.<pid>.<n>"); pid is the saver's.
bool temporary_of(const char* entry, const std::string& base, pid_t& pid) {
  std::string_view n(entry);
  if (n.empty() || n[0] != '.') return false;
  n.remove_prefix(1);
  if (n.substr(0, base.size()) != base) return false;
  n.remove_prefix(base.size());
  if (!n.empty() && n[0] == '~') n.remove_prefix(1);
  auto number = [&n](long long& value) {
    if (n.empty() || n[0] != '.') return false;
    n.remove_prefix(1);
    if (n.empty() || n[0] < '0' || n[0] > '9') return false;  // from_chars would take a '-'
    const auto [end, ec] = std::from_chars(n.data(), n.data() + std::min<std::size_t>(n.size(), 12), value);
    n.remove_prefix(static_cast<std::size_t>(end - n.data()));
    return ec == std::errc();
  };
  long long p = 0, count = 0;
  if (!number(p) || !number(count) || !n.empty() || p <= 0) return false;
  pid = static_cast<pid_t>(p);
  return true;
}

// Whether the save that made the temporary open on fd (its maker's process
// id `pid`) is shown to be gone.  A save holds a lock on each temporary it
// makes for as long as it needs it, so one that is locked is live.  One
// that can be locked is not yet shown dead: a file system that keeps its
// locks per mount (a FUSE mount without lock forwarding) grants the lock
// while its maker writes through another mount, so the maker's process id
// must be gone as well.  Where the file system keeps no locks at all,
// nothing shows it: a save in another pid namespace (a container on a
// shared folder) has ids this one cannot see, or the same ids as this
// one's, so such a temporary stays.
bool maker_gone(int fd, pid_t pid) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  return kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes what saves of base left when they were killed outright
// (SIGKILL, a power cut): temporaries whose maker is gone (maker_gone).  A
// second name of the file this save holds locked (`held`) is a leftover
// too: the save that made it had that lock.  That one is never opened, as
// closing a descriptor of the locked file would let an emulated lock go
// (file_lock.h).
void remove_stale_temporaries(const std::string& dir, const std::string& base, const struct stat* held) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (struct dirent* e = readdir(d)) {
    pid_t pid = 0;
    if (!temporary_of(e->d_name, base, pid)) continue;
    struct stat named;
    if (fstatat(dirfd(d), e->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) continue;
    if (held && named.st_dev == held->st_dev && named.st_ino == held->st_ino) {
      unlinkat(dirfd(d), e->d_name, 0);
      continue;
    }
    // Opened for writing where it may be: an emulated exclusive lock needs it.
    int fd = -1;
    for (int flags : {O_RDWR, O_RDONLY}) {
      fd = openat(dirfd(d), e->d_name, flags | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0 || errno != EACCES) break;
    }
    if (fd < 0) continue;
    struct stat st, now;
    if (fstat(fd, &st) == 0 && st.st_dev == named.st_dev && st.st_ino == named.st_ino && maker_gone(fd, pid) &&
        fstatat(dirfd(d), e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
        now.st_ino == st.st_ino)
      unlinkat(dirfd(d), e->d_name, 0);
    close(fd);
  }
  closedir(d);
}

// How many temporaries of saves of base, in dir, are names of the file:
// another save's backup link on its way to "~", never a name of the user's.
nlink_t temporaries_naming(const std::string& dir, const std::string& base, const struct stat& file) {
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  nlink_t count = 0;
  while (struct dirent* e = readdir(d)) {
    pid_t pid = 0;
    struct stat st;
    if (temporary_of(e->d_name, base, pid) && fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == file.st_dev && st.st_ino == file.st_ino)
      ++count;
  }
  closedir(d);
  return count;
}

// No room for a new file: no space or no free inode left.
bool out_of_room(int why) { return why == ENOSPC || why == EDQUOT; }

// A file system that has no such flush (EINVAL) still has the data.
bool flushed_to_disk(int fd) { return fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP; }

void sync_directory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // the rename is durable once the directory is; nothing to do if it fails
  close(fd);
}

// Gives fd the old file's owner and group, or the group alone where the
// owner cannot be given away.
void keep_owner(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

// The name stands for the file itself, not for a symbolic link to it.
bool names_file(const std::string& name, const struct stat& file) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino;
}

// The backup as a second name of the old file itself: no data is copied, and
// the name "default.frq~" only ever stands for a whole file.  A symbolic
// link there, even one to the file, is replaced: it would show the new
// content once the save is done.
bool link_backup(const std::string& target, const struct stat& old, const std::string& backup) {
  if (names_file(backup, old)) return true;  // already the old file's second name
  for (int tries = 0; tries < 100; ++tries) {
    std::string tmp = temporary_name(backup);
    // Named for the signal handlers first: the link is a second name of the
    // file, and one left behind would count as another name of it.
    set_temp_file(tmp.c_str(), TempSlot::backup);
    if (link(target.c_str(), tmp.c_str()) == 0) return put_in_place(tmp, backup, TempSlot::backup);
    int why = errno;
    set_temp_file(nullptr, TempSlot::backup);
    if (why != EEXIST) return false;
  }
  return false;
}

// The backup as a copy of the old file's bytes, read through `from` (the
// lock's descriptor: the file is never opened again while it is locked),
// written and flushed before it takes the name.  It keeps the old file's
// permissions (never more), and its owner and group as far as this user
// may set them (the group alone where the owner cannot be given away).
// The caller holds the file's lock, so no rewrite by another save is
// copied half done.
bool copy_backup(int from, const struct stat& old, const std::string& backup) {
  std::string tmp;
  // Made with no permission the old file lacks, before a byte is in it.
  int out = create_temporary(backup, tmp, TempSlot::backup, old.st_mode & 0777);
  if (out < 0) return false;
  keep_owner(out, old);  // where neither can be kept the copy stays this user's, who still reads it
  // Gives back what the umask took.  Where the file system refuses, the
  // copy is left with fewer permissions than the old file, never more: no
  // one reads the backup whom the old file kept out, so the backup is kept.
  (void)!fchmod(out, old.st_mode & 0777);
  bool ok = true;
  char block[8192];
  for (off_t at = 0;;) {
    ssize_t r = pread(from, block, sizeof block, at);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) ok = false;
    if (r <= 0) break;
    at += r;
    if (!write_all(out, block, static_cast<std::size_t>(r))) {
      ok = false;
      break;
    }
  }
  ok = ok && flushed_to_disk(out);
  if (!ok) {
    const int why = errno;
    close(out);
    discard_temporary(tmp, TempSlot::backup);
    errno = why;
    return false;
  }
  // Closed (and its lock let go) only once it has its name.
  ok = put_in_place(tmp, backup, TempSlot::backup);
  if (close(out) != 0) ok = false;
  return ok;
}

enum class Backup { none, link, copy };

enum class Rewrite { done, untouched, part_written };

// Makes room for bytes in the old file (fd) before any of its bytes
// change: a file-size limit it would pass, or a disk without the space,
// stops the rewrite here.  posix_fallocate gives the blocks beyond the old
// end; where the file system cannot (and the library's fallback fails
// too), the rewrite goes ahead as before.  False, errno telling why, with
// the file as it was.
bool make_room(int fd, const struct stat& old, std::size_t size) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<unsigned long long>(size) > static_cast<unsigned long long>(limit.rlim_cur)) {
    errno = EFBIG;
    return false;
  }
  const off_t old_size = old.st_size;
  if (static_cast<off_t>(size) <= old_size) return true;
  int r;
  do r = posix_fallocate(fd, old_size, static_cast<off_t>(size) - old_size);
  while (r == EINTR);
  if (r == 0 || r == EOPNOTSUPP || r == ENOSYS || r == EINVAL) return true;
  // Whatever part of the room it took goes again; the old bytes were never touched.
  (void)!ftruncate(fd, old_size);
  errno = r;
  return false;
}

// Rewrites the old file itself through fd (the lock's descriptor) with the
// table, from its first byte, cut to the new length and flushed to the
// disk.  The file keeps its inode, and so every other name, its owner and
// group, and whatever is mounted on it.  The ending signals wait until it
// is done.
Rewrite rewrite_in_place(int fd, const struct stat& old, std::string_view bytes) {
  EndingSignalsHeld held;
  if (!make_room(fd, old, bytes.size())) return Rewrite::untouched;
  const bool ok = lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, bytes.data(), bytes.size()) &&
                  ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && flushed_to_disk(fd);
  return ok ? Rewrite::done : Rewrite::part_written;
}

// The file at target, for `placed`.
void report_placed(const std::string& target, struct stat* placed) {
  if (placed && stat(target.c_str(), placed) != 0) *placed = {};
}

// A name that a symbolic link's text does not lead back to: a link in
// /proc to a deleted file ("... (deleted)"), or to a file of another mount
// namespace.  Saving by the text would make a new file no one asked for.
bool link_text_misleads(const char* path, const std::string& target) {
  struct stat via, text;
  if (target == path || stat(path, &via) != 0) return false;
  return stat(target.c_str(), &text) != 0 || text.st_dev != via.st_dev || text.st_ino != via.st_ino;
}

// One save of bytes to target, under the file's lock (null: no file had
// the name when the save began).
struct Save {
  std::string target, dir, base, backup;
  std::string_view bytes;
  Replace mode;
  const WriteLock* lock;
  struct stat old {};
  struct stat* placed;
};

// The old file looked at under its lock, after the leftovers of killed
// saves are gone: it must be a file this user may write (a read-only file
// is not replaced behind its owner's back), and Replace::never leaves it
// alone.  `saved` for a save that may go on.
SaveResult check_old_file(Save& s) {
  if (s.lock) s.old = s.lock->file();
  remove_stale_temporaries(s.dir, s.base, s.lock ? &s.old : nullptr);
  if (!s.lock) return SaveResult::saved;
  // Its count of names as it is without the leftovers just removed.
  if (fstat(s.lock->fd(), &s.old) != 0) return SaveResult::not_saved;
  if (s.mode == Replace::never) return SaveResult::exists;
  if (!s.lock->writable()) {
    errno = EACCES;
    return SaveResult::cannot_open;
  }
  return SaveResult::saved;
}

// A rename would split a hard link, so such a file is rewritten in place.
// The backup's own name for the old file does not count: it is left when a
// save made the backup as a link and then could not rename, and the next
// save puts a new backup there anyway.  Nor do the temporaries of saves
// (another one's backup link on its way).
bool has_other_names(const Save& s) {
  if (!s.lock) return false;
  nlink_t names = s.old.st_nlink;
  if (names > 1 && names_file(s.backup, s.old)) --names;
  if (names > 1) {
    const nlink_t temporaries = temporaries_naming(s.dir, s.base, s.old);
    names = temporaries < names ? names - temporaries : 1;
  }
  return names > 1;
}

// Gives a new file (fd) the old file's owner, group and permissions; false
// where it would not have them all, and the old file must be kept and
// rewritten instead.
bool takes_old_identity(int fd, const struct stat& old) {
  // Owner first: changing it may clear the set-id bits that fchmod sets.
  keep_owner(fd, old);
  const bool mode_kept = fchmod(fd, old.st_mode & 07777) == 0;
  struct stat st;
  return mode_kept && fstat(fd, &st) == 0 && st.st_uid == old.st_uid && st.st_gid == old.st_gid;
}

// The file about to be replaced stays as the backup: a second name of it,
// or a copy where that cannot be made.  Without one the save still goes
// ahead.
Backup keep_old_as_backup(const Save& s) {
  if (link_backup(s.target, s.old, s.backup)) return Backup::link;
  if (copy_backup(s.lock->fd(), s.old, s.backup)) return Backup::copy;
  return Backup::none;
}

// How a save by rename ended: done (`result`), or handed on to a rewrite
// in place (the new file could not take the old one's place or identity).
struct Renamed {
  bool in_place = false;
  SaveResult result = SaveResult::saved;
  Backup made = Backup::none;
};

// Closes a temporary's descriptor (and so lets its lock go), keeping errno;
// ok passed on.
bool close_keeping_errno(int fd, bool ok) {
  const int why = errno;
  close(fd);
  errno = why;
  return ok;
}

// The new file as a temporary beside the old one, with the old one's
// owner, group and permissions, written and flushed: its descriptor, which
// holds its lock, or -1 with r saying why (r.in_place where the new file
// could not take the old one's identity).
int write_temporary(const Save& s, std::string& tmp, Renamed& r) {
  const int fd = create_temporary(s.target, tmp, TempSlot::file);
  if (fd < 0) {
    r.result = out_of_room(errno) ? SaveResult::not_saved : SaveResult::cannot_open;
    return -1;
  }
  if (s.lock && !takes_old_identity(fd, s.old)) {
    r.in_place = true;
  } else if (!(write_all(fd, s.bytes.data(), s.bytes.size()) && flushed_to_disk(fd))) {
    r.result = SaveResult::not_saved;
  } else {
    return fd;
  }
  close_keeping_errno(fd, false);
  discard_temporary(tmp, TempSlot::file);
  return -1;
}

// Writes the new file as a temporary and renames it over the old one (or,
// under Replace::never, puts it where no file has the name).  The
// temporary stays open, and so locked, until it has its name.
Renamed save_by_rename(Save& s) {
  Renamed r;
  std::string tmp;
  const int fd = write_temporary(s, tmp, r);
  if (fd < 0) return r;
  if (s.mode == Replace::never) {
    if (close_keeping_errno(fd, put_new_in_place(tmp, s.target, TempSlot::file))) {
      sync_directory(s.dir);
      report_placed(s.target, s.placed);
    } else {
      r.result = errno == EEXIST ? SaveResult::exists : SaveResult::not_saved;
    }
    return r;
  }
  if (s.lock) r.made = keep_old_as_backup(s);
  if (put_in_place(tmp, s.target, TempSlot::file)) {
    if (s.placed && fstat(fd, s.placed) != 0) *s.placed = {};
    close(fd);
    sync_directory(s.dir);
    return r;
  }
  close_keeping_errno(fd, false);
  // A file mounted on its name (a container's volume) cannot be renamed
  // over; it is rewritten in place.
  if (s.lock && (errno == EBUSY || errno == EXDEV))
    r.in_place = true;
  else
    r.result = SaveResult::not_saved;
  return r;
}

// Rewrites the old file itself, through the lock's descriptor.  That gives
// no way back but the backup, so the backup must be a copy of the old
// bytes and be on the disk first.  Both happen under the file's lock:
// another save waits, and so does a reader.
SaveResult save_in_place(Save& s, Backup made) {
  // The name must still lead to the locked file: a program that takes no
  // lock may have put another there.
  if (!names_file(s.target, s.old)) {
    errno = ENOENT;
    return SaveResult::not_saved;
  }
  if (made != Backup::copy && !copy_backup(s.lock->fd(), s.old, s.backup)) return SaveResult::not_saved;
  sync_directory(directory_of(s.backup));
  switch (rewrite_in_place(s.lock->fd(), s.old, s.bytes)) {
    case Rewrite::done:
      report_placed(s.target, s.placed);
      return SaveResult::saved;
    case Rewrite::untouched:
      return SaveResult::not_saved;
    case Rewrite::part_written:
      break;
  }
  return SaveResult::part_written;
}

SaveResult save_locked(const std::string& target, std::string_view bytes, Replace mode, const WriteLock* lock,
                       struct stat* placed) {
  Save s{target, directory_of(target), base_of(target), target + "~", bytes, mode, lock, {}, placed};
  if (const SaveResult checked = check_old_file(s); checked != SaveResult::saved) return checked;
  Backup made = Backup::none;
  if (!has_other_names(s)) {
    const Renamed r = save_by_rename(s);
    if (!r.in_place) return r.result;
    made = r.made;
  }
  return save_in_place(s, made);
}

}  // namespace

std::string saved_path(const char* path) { return final_path(path); }

SaveResult replace_file(const char* path, std::string_view bytes, Replace mode, WriteLock* held, struct stat* placed) {
  std::string target = final_path(path);
  struct stat link_st;
  // A chain of links that never ends (or runs too deep) names no file.
  if (lstat(target.c_str(), &link_st) == 0 && S_ISLNK(link_st.st_mode)) return SaveResult::cannot_open;
  if (link_text_misleads(path, target)) {
    errno = ENOENT;  // the file it stands for has no name there
    return SaveResult::cannot_open;
  }
  if (held) return save_locked(target, bytes, mode, held->held() ? held : nullptr, placed);
  WriteLock lock;
  switch (lock.take(target.c_str())) {
    case WriteLock::Result::locked:
      return save_locked(target, bytes, mode, &lock, placed);
    case WriteLock::Result::missing:
      return save_locked(target, bytes, mode, nullptr, placed);
    case WriteLock::Result::busy:
      errno = EWOULDBLOCK;
      return SaveResult::not_saved;
    case WriteLock::Result::not_regular:
    case WriteLock::Result::failed:
      break;
  }
  return SaveResult::cannot_open;
}

}  // namespace platform
