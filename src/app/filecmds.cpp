#include "app/filecmds.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "bank/bank.h"
#include "dialogs/dialogs.h"
#include "model/chanfile.h"
#include "platform/file_lock.h"
#include "platform/regular_file.h"

namespace {

constexpr const char* kFileName = "default.frq";

// The most of the file kept to compare with; a channel file is a few
// kilobytes.
constexpr std::size_t kMaxKept = 1u << 20;

// default.frq as this run last loaded or saved it, to tell at the next F2
// whether another program (another editor, an import) changed it since.
// Its bytes, not its identity, size and times: on a disk with one-second
// times (ext4 with 128-byte inodes, FAT) a rewrite in place within the
// same second, with names of the same length, leaves all of those as they
// were.  The directory is part of it: the same name elsewhere is another
// file.
struct Known {
  bool valid = false;
  struct stat dir {};
  std::string bytes;
};
Known known;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The bytes of a stream, at most kMaxKept and one more (so that a longer
// file never compares equal), as the lock's read_all gives them.
std::string read_bytes(std::FILE* f) {
  std::string bytes;
  char buf[8192];
  std::size_t got;
  while (bytes.size() <= kMaxKept && (got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, got);
  if (bytes.size() > kMaxKept + 1) bytes.resize(kMaxKept + 1);
  return bytes;
}

void remember(std::string bytes) {
  struct stat dir;
  if (stat(".", &dir) != 0) {
    known.valid = false;
    return;
  }
  known.valid = true;
  known.dir = dir;
  known.bytes = std::move(bytes);
}

// The table as this run last loaded or saved it, as a save writes it, for
// the quit question; empty for the empty table the run starts with.  After
// a save that left the file part-written no table matches it.
struct KeptTable {
  bool lost = false;
  std::string bytes;
};
KeptTable kept;

void keep_table(std::string bytes) { kept = KeptTable{false, std::move(bytes)}; }

// This run loaded or saved the default.frq of this directory.
bool known_here() {
  struct stat dir;
  return known.valid && stat(".", &dir) == 0 && same_file(dir, known.dir);
}

bool empty_channel(const CHANNEL& c) { return c.name[0] == '\0' && c.freq == 0.0f; }

// Whether the file (its bytes) holds a channel that saving the table would
// overwrite: one that loading it over the table would change, and that is
// not empty in the file.
bool holds_channels_not_in_table(const std::string& on_disk) {
  std::array<CHANNEL, model::kTableSize> loaded;
  std::copy(std::begin(channels), std::end(channels), loaded.begin());
  load_channels(on_disk.data(), on_disk.size(), loaded);
  for (int n = 1; n < model::kTableSize; ++n) {
    const CHANNEL& was = loaded[static_cast<std::size_t>(n)];
    if (!empty_channel(was) && (std::strcmp(was.name, channels[n].name) != 0 || was.freq != channels[n].freq))
      return true;
  }
  return false;
}

// What F2 asks before it writes over the file as it is now (its bytes), or
// nullptr: where this run loaded or saved it, whether to save over a change
// made since; where it did neither (the table starts empty), whether to
// overwrite the channels the file holds that the table would replace.
const char* overwrite_question(const std::string& on_disk) {
  if (known_here()) return on_disk == known.bytes ? nullptr : "default.frq changed since it was loaded. Save anyway?";
  return holds_channels_not_in_table(on_disk) ? "default.frq holds channels not loaded. Overwrite them?" : nullptr;
}

// The save's turn at the file: its lock (file_lock.h), taken on the file
// the name leads to, and the file's bytes read through it (empty where
// they cannot be read).
enum class Turn { locked, missing, busy, unlocked };
Turn take_turn(platform::WriteLock& lock, std::string& on_disk) {
  on_disk.clear();
  switch (lock.take(platform::saved_path(kFileName).c_str())) {
    case platform::WriteLock::Result::locked:
      if (!lock.read_all(on_disk, kMaxKept + 1) && errno != EFBIG) on_disk.clear();
      return Turn::locked;
    case platform::WriteLock::Result::missing:
      return Turn::missing;
    case platform::WriteLock::Result::busy:
      return Turn::busy;
    case platform::WriteLock::Result::not_regular:
    case platform::WriteLock::Result::failed:
      break;
  }
  return Turn::unlocked;  // the save finds out why, and says so
}

// A reason that is the program's, not the file's: the file may be there
// and writable, but this process could not open it (ulimit -n, or memory).
// Null for any other errno.
const char* own_failure(int why) {
  if (why == EMFILE || why == ENFILE) return "Too many open files";
  if (why == ENOMEM) return "Out of memory";
  return nullptr;
}

// The notice for a save's result; errno as the save left it.
const char* save_notice(SaveResult result) {
  switch (result) {
    case SaveResult::saved:
      return "File saved as default";
    case SaveResult::cannot_open:
    case SaveResult::exists:  // not asked for by F2
      if (const char* own = own_failure(errno)) return own;
      return "File not found";
    case SaveResult::not_saved:
      // Another program's save kept the file all the lock's wait.
      if (errno == EWOULDBLOCK) return "File is in use";
      if (const char* own = own_failure(errno)) return own;
      return "File not saved";
    case SaveResult::part_written:
      return "File part-written";
  }
  return "File not saved";
}

}  // namespace

SaveResult save_channels(const char* path) { return platform::replace_file(path, channel_file_bytes(channels)); }

std::FILE* open_channel_file(const char* path) { return platform::open_regular_file_locked(path, "rb"); }

void forget_channel_file() {
  known = Known{};
  kept = KeptTable{};
}

bool table_changed() {
  if (kept.lost) return true;
  const std::string now = channel_file_bytes(channels);
  if (!kept.bytes.empty()) return now != kept.bytes;
  static const std::string empty = channel_file_bytes(std::array<CHANNEL, model::kTableSize>{});
  return now != empty;
}

void savesequence() {
  if (!question("Overwrite existing file?")) return;
  const std::string bytes = channel_file_bytes(channels);
  // The file's lock is held from the look at the file to the save, so no
  // other program's save lands between them.  It is never held while a
  // person reads: it is let go for every question, and the file is looked
  // at again after the answer.
  platform::WriteLock lock;
  std::string accepted;  // the file as the user agreed to save over it
  bool answered = false;
  for (;;) {
    std::string on_disk;
    const Turn turn = take_turn(lock, on_disk);
    if (turn == Turn::busy) {
      Message("File is in use");
      return;
    }
    if (turn != Turn::locked) break;
    // What the user saw is what may be overwritten; a change after the
    // answer is asked about again.
    const char* ask = answered && on_disk == accepted ? nullptr : overwrite_question(on_disk);
    if (!ask) break;
    lock.release();
    if (!question(ask)) return;
    accepted = std::move(on_disk);
    answered = true;
  }
  errno = 0;
  const SaveResult result =
      platform::replace_file(kFileName, bytes, platform::Replace::allowed, lock.held() ? &lock : nullptr);
  const int why = errno;
  lock.release();
  if (result == SaveResult::saved) {
    remember(bytes);
    keep_table(bytes);
  }
  if (result == SaveResult::part_written) {
    forget_channel_file();
    kept.lost = true;
  }
  errno = why;
  Message(save_notice(result));
}

void opensequence(int def) {
  if (def && !question("Open default file?")) return;
  errno = 0;
  std::FILE* in = open_channel_file(kFileName);
  if (!in) {
    // The file is there, but another program's save kept it, or this
    // process could not open it.
    const char* own = own_failure(errno);
    Message(errno == EWOULDBLOCK ? "File is in use" : own ? own : "File not found");
    return;
  }
  // Loaded beside the table first: a read that fails part way (an I/O
  // error) leaves the table as it was, not half of it the file's, and so
  // leaves no step to undo either.
  std::array<CHANNEL, model::kTableSize> loaded;
  std::copy(std::begin(channels), std::end(channels), loaded.begin());
  load_channels(in, loaded);
  if (std::ferror(in)) {
    std::fclose(in);
    Message("File not read");
    return;
  }
  std::copy(loaded.begin(), loaded.end(), channels);
  keep_table(channel_file_bytes(channels));
  refresh();
  std::rewind(in);
  remember(read_bytes(in));
  std::fclose(in);
}
