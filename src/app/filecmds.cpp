#include "app/filecmds.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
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
// The directory is part of it: the same name elsewhere is another file.
struct Known {
  bool valid = false;
  struct stat dir {};
  struct stat file {};
  std::string bytes;
};
Known known;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Identity, length and times: the same file, not written since.
bool same_version(const struct stat& a, const struct stat& b) {
  return same_file(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The bytes of a stream, at most kMaxKept and one more (so that a longer
// file never compares equal).
std::string read_bytes(std::FILE* f) {
  std::string bytes;
  char buf[8192];
  std::size_t got;
  while (bytes.size() <= kMaxKept && (got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, got);
  return bytes;
}

void remember(const struct stat& file, std::string bytes) {
  struct stat dir;
  if (stat(".", &dir) != 0) {
    known.valid = false;
    return;
  }
  known.valid = true;
  known.dir = dir;
  known.file = file;
  known.bytes = std::move(bytes);
}

// The file, held by lock, is not what this run last loaded or saved.  Where
// only its times or its identity moved, its bytes decide; `now` gets them.
bool changed_since_known(const platform::WriteLock& lock, Known& now) {
  now.file = lock.file();
  now.dir = known.dir;
  now.valid = true;
  if (same_version(lock.file(), known.file)) return false;
  std::FILE* f = platform::open_regular_file(kFileName, "rb");
  if (!f) return true;
  now.bytes = read_bytes(f);
  std::fclose(f);
  return now.bytes != known.bytes;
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

bool known_here() {
  struct stat dir;
  return known.valid && stat(".", &dir) == 0 && same_file(dir, known.dir);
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
  // other program's save lands between them; it is let go while the user
  // answers, and the file is looked at again after.
  platform::WriteLock lock;
  for (;;) {
    const platform::WriteLock::Result taken = lock.take(platform::saved_path(kFileName).c_str());
    if (taken == platform::WriteLock::Result::busy) {
      Message("File not saved");
      return;
    }
    Known now;
    if (taken != platform::WriteLock::Result::locked || !known_here() || !changed_since_known(lock, now)) break;
    lock.release();
    if (!question("default.frq changed since it was loaded. Save anyway?")) return;
    // What the user saw changed is what may be overwritten; a change after
    // this answer is asked about again.
    known.file = now.file;
    if (!now.bytes.empty() || now.file.st_size == 0) known.bytes = std::move(now.bytes);
  }
  struct stat placed {};
  platform::WriteLock* held = lock.held() ? &lock : nullptr;
  switch (platform::replace_file(kFileName, bytes, platform::Replace::allowed, held, &placed)) {
    case SaveResult::saved:
      remember(placed, bytes);
      keep_table(bytes);
      Message("File saved as default");
      break;
    case SaveResult::cannot_open:
    case SaveResult::exists:  // not asked for by F2
      Message("File not found");
      break;
    case SaveResult::not_saved:
      Message("File not saved");
      break;
    case SaveResult::part_written:
      forget_channel_file();
      kept.lost = true;
      Message("File part-written");
      break;
  }
}

void opensequence(int def) {
  if (def && !question("Open default file?")) return;
  errno = 0;
  std::FILE* in = open_channel_file(kFileName);
  if (!in) {
    // The file is there, but another program's save kept it.
    Message(errno == EWOULDBLOCK ? "File is in use" : "File not found");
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
  struct stat st;
  if (fstat(fileno(in), &st) == 0) {
    std::rewind(in);
    remember(st, read_bytes(in));
  }
  std::fclose(in);
}
