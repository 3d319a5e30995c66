#include "platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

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
// takes no new file.  The name is reported through tmp.
int create_temporary(const std::string& target, std::string& tmp, TempSlot slot) {
  for (int tries = 0; tries < 100; ++tries) {
    tmp = temporary_name(target);
    // Named for the signal handlers before it exists, so that no moment
    // between its creation and its registration leaves it behind.
    set_temp_file(tmp.c_str(), slot);
    // 0666 under the umask, as a newly created file gets from fopen.
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) return fd;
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
    value = 0;
    std::size_t digits = 0;
    while (digits < n.size() && digits < 12 && n[digits] >= '0' && n[digits] <= '9')
      value = value * 10 + (n[digits++] - '0');
    n.remove_prefix(digits);
    return digits > 0;
  };
  long long p = 0, count = 0;
  if (!number(p) || !number(count) || !n.empty() || p <= 0) return false;
  pid = static_cast<pid_t>(p);
  return true;
}

// Removes what saves of base left when they were killed outright
// (SIGKILL, a power cut): temporaries whose process no longer runs.  This
// process has none under way here, so names with its own id are such
// leftovers too (of an earlier process that had the same id).
void remove_stale_temporaries(const std::string& dir, const std::string& base) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  const pid_t self = getpid();
  while (struct dirent* e = readdir(d)) {
    pid_t pid = 0;
    if (!temporary_of(e->d_name, base, pid)) continue;
    if (pid == self || (kill(pid, 0) != 0 && errno == ESRCH)) unlinkat(dirfd(d), e->d_name, 0);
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

// The backup as a copy of the old file's bytes, written and flushed before
// it takes the name.  It keeps the old file's permissions, and its owner
// and group as far as this user may set them (the group alone where the
// owner cannot be given away).  With lock_source the copy is read under a
// shared lock, so that a rewrite by another save is not copied half done;
// without, the caller holds the file's lock already.
bool copy_backup(const std::string& target, const struct stat& old, const std::string& backup, bool lock_source) {
  int in = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (in < 0) return false;
  if (lock_source && !lock_file(in, LockKind::shared)) {
    close(in);
    return false;
  }
  std::string tmp;
  int out = create_temporary(backup, tmp, TempSlot::backup);
  if (out < 0) {
    close(in);
    return false;
  }
  keep_owner(out, old);  // where neither can be kept the copy stays this user's, who still reads it
  fchmod(out, old.st_mode & 0777);
  bool ok = true;
  char block[8192];
  for (;;) {
    ssize_t r = read(in, block, sizeof block);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) ok = false;
    if (r <= 0) break;
    if (!write_all(out, block, static_cast<std::size_t>(r))) {
      ok = false;
      break;
    }
  }
  close(in);
  ok = ok && flushed_to_disk(out);
  if (close(out) != 0) ok = false;
  if (!ok) {
    discard_temporary(tmp, TempSlot::backup);
    return false;
  }
  return put_in_place(tmp, backup, TempSlot::backup);
}

enum class Backup { none, link, copy };

// Opens the old file itself for its rewrite and takes its exclusive lock;
// -1 when it is not the file the save looked at, or another save held it
// for longer than the lock's wait.
int open_for_rewrite(const std::string& target, const struct stat& old) {
  int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat now;
  if (fstat(fd, &now) != 0 || now.st_dev != old.st_dev || now.st_ino != old.st_ino ||
      !lock_file(fd, LockKind::exclusive)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Rewrites the old file itself (fd, locked) with the table, from its first
// byte, cut to the new length and flushed to the disk, and closes it.  The
// file keeps its inode, and so every other name, its owner and group, and
// whatever is mounted on it.  The ending signals wait until it is done.
bool rewrite_in_place(int fd, std::string_view bytes) {
  EndingSignalsHeld held;
  bool ok = write_all(fd, bytes.data(), bytes.size()) && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
            flushed_to_disk(fd);
  if (close(fd) != 0) ok = false;
  return ok;
}

}  // namespace

SaveResult replace_file(const char* path, std::string_view bytes, Replace mode) {
  std::string target = final_path(path);
  struct stat old;
  struct stat link_st;
  // A chain of links that never ends (or runs too deep) names no file.
  if (lstat(target.c_str(), &link_st) == 0 && S_ISLNK(link_st.st_mode)) return SaveResult::cannot_open;
  const std::string dir = directory_of(target);
  const std::string base = base_of(target);
  remove_stale_temporaries(dir, base);
  bool existed = stat(target.c_str(), &old) == 0;
  if (!existed && errno != ENOENT) return SaveResult::cannot_open;
  if (existed && mode == Replace::never) return SaveResult::exists;
  if (existed) {
    // Only a regular file is replaced: nothing is ever written to a FIFO or
    // a device.  And it must be one this user may write: a read-only file is
    // not replaced behind its owner's back.
    if (!S_ISREG(old.st_mode)) return SaveResult::cannot_open;
    int probe = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (probe < 0) return SaveResult::cannot_open;
    close(probe);
  }
  const std::string backup = target + "~";

  // A rename would split a hard link, so such a file is rewritten in place.
  // The backup's own name for the old file does not count: it is left when
  // a save made the backup as a link and then could not rename, and the
  // next save puts a new backup there anyway.  Nor do the temporaries of
  // saves (another one's backup link on its way).
  nlink_t names = existed ? old.st_nlink : 0;
  if (names > 1 && names_file(backup, old)) --names;
  if (names > 1) {
    nlink_t temporaries = temporaries_naming(dir, base, old);
    names = temporaries < names ? names - temporaries : 1;
  }
  bool in_place = names > 1;
  Backup made = Backup::none;
  if (!in_place) {
    std::string tmp;
    int fd = create_temporary(target, tmp, TempSlot::file);
    if (fd < 0) return out_of_room(errno) ? SaveResult::not_saved : SaveResult::cannot_open;
    if (existed) {
      // Owner first: changing it may clear the set-id bits that fchmod sets.
      keep_owner(fd, old);
      fchmod(fd, old.st_mode & 07777);
      struct stat st;
      // A new file that would not belong to the old owner and group: the
      // old file is kept and rewritten instead.
      if (fstat(fd, &st) != 0 || st.st_uid != old.st_uid || st.st_gid != old.st_gid) in_place = true;
    }
    if (in_place) {
      close(fd);
      discard_temporary(tmp, TempSlot::file);
    } else {
      bool ok = write_all(fd, bytes.data(), bytes.size()) && flushed_to_disk(fd);
      if (close(fd) != 0) ok = false;
      if (!ok) {
        discard_temporary(tmp, TempSlot::file);
        return SaveResult::not_saved;
      }
      if (mode == Replace::never) {
        if (put_new_in_place(tmp, target, TempSlot::file)) {
          sync_directory(dir);
          return SaveResult::saved;
        }
        return errno == EEXIST ? SaveResult::exists : SaveResult::not_saved;
      }
      if (existed) {
        // The file about to be replaced stays as the backup.  Without one the
        // save still goes ahead.
        if (link_backup(target, old, backup))
          made = Backup::link;
        else if (copy_backup(target, old, backup, true))
          made = Backup::copy;
      }
      if (put_in_place(tmp, target, TempSlot::file)) {
        sync_directory(dir);
        return SaveResult::saved;
      }
      // A file mounted on its name (a container's volume) cannot be renamed
      // over; it is rewritten in place below.
      if (!existed || (errno != EBUSY && errno != EXDEV)) return SaveResult::not_saved;
    }
  }

  // Rewriting in place gives no way back but the backup, so the backup must
  // be a copy of the old bytes and be on the disk first.  Both happen under
  // the file's lock: another save waits, and so does a reader.
  int fd = open_for_rewrite(target, old);
  if (fd < 0) return SaveResult::not_saved;
  if (made != Backup::copy && !copy_backup(target, old, backup, false)) {
    close(fd);
    return SaveResult::not_saved;
  }
  sync_directory(directory_of(backup));
  return rewrite_in_place(fd, bytes) ? SaveResult::saved : SaveResult::not_saved;
}

}  // namespace platform
