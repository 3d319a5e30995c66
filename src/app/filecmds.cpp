#include "app/filecmds.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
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
// Its bytes, not its identity, size and times: on a disk with one-second
// times (ext4 with 128-byte inodes, FAT) a rewrite in place within the
// same second, with names of the same length, leaves all of those as they
// were.  The directory is part of it: the same name elsewhere is another
// file.  The fields file beside it is part of it too: a download that
// changed only the tones is a change.
struct Known {
  bool valid = false;
  struct stat dir {};
  std::string bytes;
  std::optional<std::string> fields;  // nothing: there was no fields file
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

void remember(std::string bytes, std::optional<std::string> fields) {
  struct stat dir;
  if (stat(".", &dir) != 0) {
    known.valid = false;
    return;
  }
  known.valid = true;
  known.dir = dir;
  known.bytes = std::move(bytes);
  known.fields = std::move(fields);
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

// The table as this run last loaded or saved it, as a save writes it, for
// the quit question; empty for the empty table the run starts with.  After
// a save that left the file part-written no table matches it.
struct KeptTable {
  bool lost = false;
  std::string bytes;
};
KeptTable kept;

void keep_table(std::string bytes) { kept = KeptTable{false, std::move(bytes)}; }

// A table as the pair of files holds it: the list's bytes and its fields'
// (a tone changed in the box is a change the quit question asks about).
std::string table_bytes(model::ConstTable table) { return channel_file_bytes(table) + model::fields_bytes(table); }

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
const char* overwrite_question(const std::string& on_disk, const std::optional<std::string>& fields) {
  if (known_here())
    return on_disk == known.bytes && fields == known.fields ? nullptr
                                                             : "default.frq changed since it was loaded. Save anyway?";
  return holds_channels_not_in_table(on_disk) ? "default.frq holds channels not loaded. Overwrite them?" : nullptr;
}

// The save's turn at the file: its lock (file_lock.h), taken on the file
// the name leads to, and the file's bytes read through it (empty where
// they cannot be read), and the fields file's beside it.
enum class Turn { locked, missing, busy, unlocked };
Turn take_turn(platform::WriteLock& lock, std::string& on_disk, std::optional<std::string>& fields) {
  on_disk.clear();
  fields.reset();
  bool readable;
  switch (lock.take(platform::saved_path(kFileName).c_str())) {
    case platform::WriteLock::Result::locked:
      if (!lock.read_all(on_disk, kMaxKept + 1) && errno != EFBIG) on_disk.clear();
      fields = read_fields_file(readable);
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
// new or both as it was, or the outcome says which one is new.  errno as
// the list's save left it.
SaveResult save_pair(const std::string& bytes, platform::WriteLock* held, PairSave& pair) {
  pair = PairSave::list;
  bool readable = true;
  const std::optional<std::string> old = read_fields_file(readable);
  struct stat st;
  const bool there = old || lstat(fields_name().c_str(), &st) == 0;
  bool written = false;
  if (model::any_fields(channels) || there || !set_aside.empty()) {
    const std::string fields = model::fields_bytes(channels, set_aside);
    if (!old || *old != fields) {
      errno = 0;
      const SaveResult r = platform::replace_file(fields_name().c_str(), fields);
      if (r == SaveResult::part_written) pair = PairSave::fields_part_written;
      if (r != SaveResult::saved) return r;
      written = true;
    }
  }
  errno = 0;
  const SaveResult r = platform::replace_file(kFileName, bytes, platform::Replace::allowed, held);
  const int why = errno;
  // An unreadable old fields file cannot be put back; it is not taken back
  // over by a guess either.
  if (r != SaveResult::saved && written && !(readable && restore_fields(old)) && r != SaveResult::part_written)
    pair = PairSave::fields_not_restored;
  errno = why;
  return r;
}

// The notice for a pair's save.
const char* pair_notice(SaveResult result, PairSave pair) {
  if (pair == PairSave::fields_part_written) return "Fields file part-written";
  if (pair == PairSave::fields_not_restored) return "Fields saved, list not";
  return save_notice(result);
}

}  // namespace

SaveResult save_channels(const char* path) { return platform::replace_file(path, channel_file_bytes(channels)); }

std::FILE* open_channel_file(const char* path) { return platform::open_regular_file_locked(path, "rb"); }

void forget_channel_file() {
  known = Known{};
  set_aside.clear();
  kept = KeptTable{};
}

bool table_changed() {
  if (kept.lost) return true;
  const std::string now = table_bytes(channels);
  if (!kept.bytes.empty()) return now != kept.bytes;
  static const std::string empty = table_bytes(std::array<CHANNEL, model::kTableSize>{});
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
  std::optional<std::string> accepted_fields;
  for (;;) {
    std::string on_disk;
    std::optional<std::string> fields;
    const Turn turn = take_turn(lock, on_disk, fields);
    if (turn == Turn::busy) {
      Message("File is in use");
      return;
    }
    if (turn != Turn::locked) break;
    // What the user saw is what may be overwritten; a change after the
    // answer is asked about again.
    const char* ask = answered && on_disk == accepted && fields == accepted_fields
                          ? nullptr
                          : overwrite_question(on_disk, fields);
    if (!ask) break;
    lock.release();
    if (!question(ask)) return;
    accepted = std::move(on_disk);
    accepted_fields = std::move(fields);
    answered = true;
  }
  PairSave pair;
  const SaveResult result = save_pair(bytes, lock.held() ? &lock : nullptr, pair);
  const int why = errno;
  bool readable;
  const std::optional<std::string> fields_now = result == SaveResult::saved ? read_fields_file(readable) : std::nullopt;
  lock.release();
  if (result == SaveResult::saved) {
    remember(bytes, fields_now);
    keep_table(table_bytes(channels));
  }
  if (result == SaveResult::part_written) {
    // The lines set aside stay: the next save keeps them still.
    known = Known{};
    kept = KeptTable{};
    kept.lost = true;
  }
  errno = why;
  Message(pair_notice(result, pair));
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
    // The file is there, but another program's save kept it, or this
    // process could not open it.
    const char* own = own_failure(errno);
    Message(errno == EWOULDBLOCK ? "File is in use" : own ? own : "File not found");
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
  std::rewind(in);
  std::string bytes = read_bytes(in);
  std::fclose(in);
  std::copy(loaded.begin(), loaded.end(), channels);
  keep_table(table_bytes(channels));
  set_aside = std::move(read.aside);
  remember(std::move(bytes), fields);
  refresh();
  if (!set_aside.empty()) {
    char text[32];
    std::snprintf(text, sizeof text, "Fields set aside: %zu", set_aside.size());
    Message(text);
  }
}
