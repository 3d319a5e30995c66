#include "app/filecmds.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "dialogs/dialogs.h"
#include "model/chanfile.h"
#include "model/fields.h"
#include "platform/file_lock.h"
#include "platform/regular_file.h"

namespace {

constexpr const char* kFileName = "default.frq";

// The fields file beside the list ("default.frq.fields").
const std::string& fields_name() {
  static const std::string name = model::fields_path(kFileName);
  return name;
}

// The fields file's lines that the last load set aside: every save writes
// them back as comments, so that nothing read is lost.
std::vector<model::SetAside> set_aside;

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

bool known_here() {
  struct stat dir;
  return known.valid && stat(".", &dir) == 0 && same_file(dir, known.dir);
}

// The fields file's bytes, or nothing when there is none; `readable` false
// when something is there that cannot be read whole.
std::optional<std::string> read_fields_file(bool& readable) {
  readable = true;
  errno = 0;
  std::FILE* f = platform::open_regular_file_locked(fields_name().c_str(), "rb");
  if (!f) {
    readable = errno == ENOENT;
    return std::nullopt;
  }
  std::string bytes = read_bytes(f);
  if (std::ferror(f) || bytes.size() > kMaxKept) readable = false;
  std::fclose(f);
  if (!readable) return std::nullopt;
  return bytes;
}

// How a save of the pair ended, beyond what a save of the list alone can
// tell.
enum class PairSave {
  list,                 // the list's own result tells it all: both saved, or both as they were
  fields_not_restored,  // the list is as it was, but the new fields file could not be taken back
  fields_part_written,  // the fields file was part-written; the list was not touched
};

// Puts the fields file back as it was before this save: no file where there
// was none; else the old file itself, which the save kept as its backup
// (a rename needs no room on a full disk, and leaves no backup of bytes that
// were never saved); else its old bytes.
bool restore_fields(const std::optional<std::string>& old) {
  const std::string& name = fields_name();
  if (!old) return unlink(name.c_str()) == 0 || errno == ENOENT;
  const std::string backup = name + "~";
  struct stat st;
  if (lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) {
    std::FILE* f = platform::open_regular_file(backup.c_str(), "rb");
    const bool same = f && read_bytes(f) == *old && !std::ferror(f);
    if (f) std::fclose(f);
    if (same && rename(backup.c_str(), name.c_str()) == 0) return true;
  }
  return platform::replace_file(name.c_str(), *old) == SaveResult::saved;
}

// Saves the list and its fields file, held by the list's lock (`held`,
// where the list exists) throughout.  The fields file goes first: where the
// list then fails, the fields file is put back, so the pair is either both
// new or both as it was, or the outcome says which one is new.
SaveResult save_pair(const std::string& bytes, platform::WriteLock* held, struct stat* placed, PairSave& pair) {
  pair = PairSave::list;
  bool readable = true;
  const std::optional<std::string> old = read_fields_file(readable);
  struct stat st;
  const bool there = old || lstat(fields_name().c_str(), &st) == 0;
  const bool wanted = model::any_fields(channels) || there || !set_aside.empty();
  bool written = false;
  if (wanted) {
    const std::string fields = model::fields_bytes(channels, set_aside);
    if (!old || *old != fields) {
      const SaveResult r = platform::replace_file(fields_name().c_str(), fields);
      if (r == SaveResult::part_written) pair = PairSave::fields_part_written;
      if (r != SaveResult::saved) return r;
      written = true;
    }
  }
  const SaveResult r = platform::replace_file(kFileName, bytes, platform::Replace::allowed, held, placed);
  // An unreadable old fields file cannot be put back; it is not taken back
  // over by a guess either.
  if (r != SaveResult::saved && written && !(readable && restore_fields(old)) && r != SaveResult::part_written)
    pair = PairSave::fields_not_restored;
  return r;
}

}  // namespace

SaveResult save_channels(const char* path) { return platform::replace_file(path, channel_file_bytes(channels)); }

std::FILE* open_channel_file(const char* path) { return platform::open_regular_file_locked(path, "rb"); }

void forget_channel_file() {
  known = Known{};
  set_aside.clear();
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
  PairSave pair;
  const SaveResult saved = save_pair(bytes, lock.held() ? &lock : nullptr, &placed, pair);
  lock.release();
  if (pair == PairSave::fields_part_written) {
    Message("Fields file part-written");
    return;
  }
  if (pair == PairSave::fields_not_restored) {
    Message("Fields saved, list not");
    return;
  }
  switch (saved) {
    case SaveResult::saved:
      remember(placed, bytes);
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
      Message("File part-written");
      break;
  }
}

namespace {

// Opens the list for a load, its shared lock held, on the file its name
// leads to: a save renames its new file over the old one, and a load that
// waited for the old file's lock would read the old list beside the new
// fields file.
std::FILE* open_list_file() {
  constexpr int kTries = 8;
  for (int k = 0;; ++k) {
    std::FILE* in = open_channel_file(kFileName);
    if (!in) return nullptr;
    struct stat locked, named;
    if (k == kTries || (fstat(fileno(in), &locked) == 0 && stat(kFileName, &named) == 0 && same_file(locked, named)))
      return in;
    std::fclose(in);
  }
}

}  // namespace

void opensequence(int def) {
  if (def && !question("Open default file?")) return;
  errno = 0;
  std::FILE* in = open_list_file();
  if (!in) {
    // The file is there, but another program's save kept it.
    Message(errno == EWOULDBLOCK ? "File is in use" : "File not found");
    return;
  }
  // Loaded beside the table first: a read that fails part way (an I/O
  // error) leaves the table as it was, not half of it the file's, and so
  // leaves no step to undo either.  The fields file is read while the
  // list's lock is held, so both are of the same save.
  std::array<CHANNEL, model::kTableSize> loaded;
  std::copy(std::begin(channels), std::end(channels), loaded.begin());
  load_channels(in, loaded);
  bool fields_readable = true;
  const std::optional<std::string> fields = std::ferror(in) ? std::nullopt : read_fields_file(fields_readable);
  if (std::ferror(in) || !fields_readable) {
    // A list loaded without the fields it has would lose them at the
    // next save.
    std::fclose(in);
    Message("File not read");
    return;
  }
  model::FieldsRead read;
  if (fields) {
    read = model::read_fields(*fields, loaded);
  } else {
    // An older list, or one that never had fields: every channel as a new
    // scanner channel.
    for (CHANNEL& c : loaded) c.fields = model::Fields{};
  }
  struct stat st;
  const bool stated = fstat(fileno(in), &st) == 0;
  std::string bytes;
  if (stated) {
    std::rewind(in);
    bytes = read_bytes(in);
  }
  std::fclose(in);
  std::copy(loaded.begin(), loaded.end(), channels);
  set_aside = std::move(read.aside);
  if (stated) remember(st, std::move(bytes));
  refresh();
  if (!set_aside.empty()) {
    char text[32];
    std::snprintf(text, sizeof text, "Fields set aside: %zu", set_aside.size());
    Message(text);
  }
}
