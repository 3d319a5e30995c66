/*
 * Reads the companion's sources into memory or a channel table, compares and writes back what
 * stands beside a list, and words the failures. A channel file goes through open_channel_file or
 * fmemopen, then check_and_load, then load_fields, in that order because the fields are laid over
 * channels already loaded. The int results of the readers and writers are exit statuses, 0 for
 * success, passed up unchanged or swapped for the caller's `unreadable`. errno is the state they
 * share: it is cleared before a step that may fail and read or copied before another call can
 * overwrite it.
 */
#include "convert/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "model/chanfile.h"
#include "platform/regular_file.h"

namespace convert {

using formats::Note;
using formats::NoteList;
using formats::printable;
using formats::ChannelArray;

namespace {

// The first frequency line (2, 4, ..., 800) that is not a number alone (as
// the loader reads numbers); 0 when every one is, -1 when the file holds no
// whole record (no line 2).  Lines past 800 are never read.  Read as the
// loader reads lines, one character at a time.
int first_bad_frequency_line(std::FILE* f) {
  // Counts lines from 1 and collects the even ones, each judged at its newline. A read error ends
  // the loop just as the end of the file does, so the caller must ask ferror before it believes
  // the result.
  int line = 1;
  std::string text;
  int c;
  while (line <= 800 && (c = std::getc(f)) != EOF) {
    if (c != '\n') {
      // No frequency line is this long: a letter in place of the rest
      // keeps the check bounded and still fails it.
      if (line % 2 == 0) {
        if (text.size() < 64)
          text.push_back(static_cast<char>(c));
        else
          text.back() = 'x';
      }
      continue;
    }
    if (line % 2 == 0 && !frequency_line_is_number(text)) return line;
    text.clear();
    ++line;
  }
  if (line % 2 == 0 && line <= 800) {
    // The end of the file on a frequency line: it holds what came of it.
    if (text.empty()) return line == 2 ? -1 : line;
    if (!frequency_line_is_number(text)) return line;
    return 0;
  }
  // Here line is odd: 1 means that not even one line was ended, 801 that all 400 records passed.
  return line <= 2 ? -1 : 0;
}

}  // namespace

void print_notes(std::FILE* err, const std::string& file, const NoteList& notes) {
  for (const Note& n : notes) {
    if (n.line == 0)
      std::fprintf(err, "tunelog-convert: %s in %s\n", printable(n.text).c_str(), file.c_str());
    else
      std::fprintf(err, "%s:%d: %s: %s\n", file.c_str(), n.line, n.error ? "error" : "warning",
                   printable(n.text).c_str());
  }
  if (notes.more() > 0) std::fprintf(err, "%s: \u2026 and %zu more\n", file.c_str(), notes.more());
}

ReadResult read_stream(std::FILE* f, std::string& bytes) {
  char buf[65536];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
    // The room left is compared, not the sum, so nothing can wrap as long as bytes comes in no
    // longer than the limit. A source of exactly kMaxSource bytes passes; one byte more is
    // too_large, and bytes then keeps the blocks taken before.
    if (got > kMaxSource - bytes.size()) return ReadResult::too_large;
    bytes.append(buf, got);
  }
  // fread gives 0 both at the end and on an error; ferror tells them apart.
  return std::ferror(f) ? ReadResult::failed : ReadResult::ok;
}

int read_failure(std::FILE* err, const std::string& name, ReadResult r) {
  if (r == ReadResult::too_large) {
    std::fprintf(err, "tunelog-convert: %s: more than 16 MiB; nothing written\n", name.c_str());
    return 2;
  }
  std::fprintf(err, "tunelog-convert: %s: cannot read: %s\n", name.c_str(), open_failure(name, errno).c_str());
  return 1;
}

int read_source(std::FILE* in, std::FILE* err, const std::string& path, Source kind, std::string& bytes) {
  // For a locked source "-" is an ordinary file name, so `in` is not used and may be null, as
  // load_fields passes it.
  const bool standard_input = kind == Source::any && path == "-";
  const std::string name = standard_input ? "standard input" : path;
  std::FILE* f = in;
  // Cleared so that a failure which sets no errno is not explained by one left from earlier.
  errno = 0;
  if (!standard_input) {
    if (kind == Source::locked) {
      // Shared with the editor's lock, so a save rewriting the file in
      // place is never read half done.
      f = platform::open_regular_file_locked(path.c_str(), "rb");
    } else {
      f = std::fopen(path.c_str(), "rb");
      struct stat st;
      // fopen can open a directory for reading, and only the reads then fail, so it is refused
      // here. errno is set after fclose, which may change it.
      if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        f = nullptr;
        errno = EISDIR;
      }
    }
    if (!f) {
      std::fprintf(err, "tunelog-convert: %s: cannot read: %s\n", path.c_str(),
                   kind == Source::any ? std::strerror(errno) : open_failure(path, errno).c_str());
      return 1;
    }
  }
  errno = 0;
  const ReadResult r = read_stream(f, bytes);
  // Standard input belongs to the caller and stays open.
  if (!standard_input) std::fclose(f);
  return r == ReadResult::ok ? 0 : read_failure(err, name, r);
}

int write_stdout(std::FILE* out, std::FILE* err, const std::string& bytes) {
  // fwrite may leave bytes in the stream's buffer; the flush brings out a full disk or a closed
  // pipe while it can still be reported.
  if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fflush(out) != 0) {
    std::fprintf(err, "tunelog-convert: cannot write standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

// The reason comes in as a value, since the stat below may change errno itself.
std::string open_failure(const std::string& path, int why) {
  if (path.empty()) return "the file name is empty";
  // A FIFO, a device, a socket: open_regular_file refuses them with
  // EINVAL, but so may the system for other reasons (a lock or a read
  // refused), so the file itself is looked at.
  struct stat st;
  // stat follows links, so a link to a FIFO is called not a regular file too. A directory is left
  // to the system's own words for `why`.
  if (why == EINVAL && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return "not a regular file";
  if (why == EWOULDBLOCK) return "another program is saving it";
  // Callers clear errno first, so 0 means no reason was given; strerror(0) would speak of success.
  if (why == 0) return "cannot open it";
  return std::strerror(why);
}

int load_fields(std::FILE* err, const std::string& list_path, int unreadable, ChannelArray& table, FieldsFile* file) {
  const std::string path = model::fields_path(list_path);
  struct stat st;
  // lstat sees the link itself, so a link to nowhere is not taken for a missing file: it goes on
  // to read_source and is reported. So does a path that lstat cannot examine for a reason other
  // than ENOENT.
  if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
    for (CHANNEL& ch : table) ch.fields = model::Fields{};
    return 0;
  }
  std::string bytes;
  // Status 1, not readable, becomes the caller's own status; 2, over the size limit, is passed on
  // as it is.
  if (int status = read_source(nullptr, err, path, Source::locked, bytes)) return status == 1 ? unreadable : status;
  const model::FieldsRead read = model::read_fields(bytes, table);
  if (!read.header) {
    std::fprintf(err,
                 "tunelog-convert: %s: warning: not a fields file (its first line is not \"%.*s\"): "
                 "no line of it applied\n",
                 path.c_str(), static_cast<int>(model::kFieldsHeader.size() - 1), model::kFieldsHeader.data());
  } else {
    NoteList notes;
    for (const model::SetAside& a : read.aside) notes.push_back({a.line, false, "set aside: " + a.reason});
    print_notes(err, path, notes);
  }
  // Filled in even when the header was wrong, because `exists` makes save_fields write the file
  // again although no channel has fields.
  if (file) {
    file->exists = true;
    file->aside = read.aside;
  }
  return 0;
}

int save_fields(std::FILE* err, const std::string& list_path, const ChannelArray& table, const FieldsFile& file) {
  const std::string path = model::fields_path(list_path);
  struct stat st;
  // `exists` remembers a file seen at load time; lstat finds one the caller did not load, a link
  // to nowhere included.
  const bool there = file.exists || lstat(path.c_str(), &st) == 0;
  if (!there && file.aside.empty() && !model::any_fields(table)) return 0;
  errno = 0;
  const platform::SaveResult saved = platform::replace_file(path.c_str(), model::fields_bytes(table, file.aside));
  if (saved == platform::SaveResult::saved) return 0;
  // Copied at once: save_failure calls stat, which may overwrite errno.
  const int why = errno;
  std::fprintf(err, "tunelog-convert: %s is written, but its fields are not: %s: %s\n", list_path.c_str(), path.c_str(),
               save_failure(path, why).c_str());
  return 1;
}

void fields_not_written(std::FILE* err, const ChannelArray& table) {
  int n = 0;
  // Element 0 of the table is no channel; the count starts at 1.
  for (std::size_t k = 1; k < table.size(); ++k) n += table[k].fields.is_default() ? 0 : 1;
  if (n == 0) return;
  std::fprintf(err,
               "tunelog-convert: warning: the fields (mode, tone, delay, lockout, priority) of %d channel%s are not "
               "written to standard output; -o FILE writes them to FILE.fields\n",
               n, n == 1 ? "" : "s");
}

namespace {

// Opens the channel file for load_file: through the bytes read by the
// caller's lock (never a second descriptor of a locked file: closing one
// would let an emulated lock go, file_lock.h), else the file itself under a
// shared lock of its own.  Null (errno telling why) when it cannot be read.
std::FILE* open_channel_file(const std::string& path, const platform::WriteLock* lock, std::string& bytes,
                             ReadResult& read) {
  // Stays ok when the plain open fails, so load_file then explains the failure by errno and does
  // not report the size.
  read = ReadResult::ok;
  if (!lock) return platform::open_regular_file_locked(path.c_str(), "rb");
  if (!lock->read_all(bytes, kMaxSource)) {
    read = errno == EFBIG ? ReadResult::too_large : ReadResult::failed;
    return nullptr;
  }
  // The stream reads out of bytes without a copy, so bytes must outlive it and not change
  // meanwhile; load_file keeps it until the load is over.
  return fmemopen(bytes.data(), bytes.size(), "rb");
}

}  // namespace

namespace {

// The checks and the load of load_file, on the open file f, which it
// closes.
int check_and_load(std::FILE* err, const std::string& path, std::FILE* f, bool force, int unreadable,
                   ChannelArray& table, const char* remedy) {
  if (!force) {
    errno = 0;
    const int bad = first_bad_frequency_line(f);
    // Asked before `bad` is looked at: a read broken off early would otherwise pass for a file
    // without records, and end with 2 in place of `unreadable`.
    if (std::ferror(f)) {
      std::fprintf(err, "tunelog-convert: %s: cannot read: %s\n", path.c_str(), open_failure(path, errno).c_str());
      std::fclose(f);
      return unreadable;
    }
    if (bad < 0) {
      std::fprintf(err, "tunelog-convert: %s: not a channel file: it holds no channel record (%s)\n", path.c_str(),
                   remedy);
      std::fclose(f);
      return 2;
    }
    if (bad != 0) {
      std::fprintf(err, "tunelog-convert: %s:%d: not a channel file: this frequency line is not a number (%s)\n",
                   path.c_str(), bad, remedy);
      std::fclose(f);
      return 2;
    }
    std::rewind(f);
  }
  // Emptied only now, so a file refused above leaves the caller's table as it was.
  table = ChannelArray{};
  errno = 0;
  load_channels(f, table);
  bool bad = std::ferror(f);
  // Copied before fclose, which may set errno anew.
  int why = errno;
  std::fclose(f);
  if (bad) {
    std::fprintf(err, "tunelog-convert: %s: cannot read: %s\n", path.c_str(), open_failure(path, why).c_str());
    return unreadable;
  }
  return 0;
}

}  // namespace

int load_file(std::FILE* err, const std::string& path, bool force, int unreadable, ChannelArray& table,
              const char* remedy, const platform::WriteLock* lock, FieldsFile* fields) {
  errno = 0;
  std::string bytes;
  ReadResult read;
  std::FILE* f = open_channel_file(path, lock, bytes, read);
  if (!f) {
    if (read == ReadResult::too_large) return read_failure(err, path, read);
    std::fprintf(err, "tunelog-convert: %s: cannot read: %s\n", path.c_str(), open_failure(path, errno).c_str());
    return unreadable;
  }
  // A refused or unreadable list ends here, and its fields file is not opened. Even under the
  // caller's lock, load_fields opens that second file with a lock of its own.
  if (int status = check_and_load(err, path, f, force, unreadable, table, remedy)) return status;
  return load_fields(err, path, unreadable, table, fields);
}

int load_bytes(std::FILE* err, const std::string& path, std::string& bytes, int unreadable, ChannelArray& table,
               const char* remedy) {
  errno = 0;
  std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
  if (!f) {
    std::fprintf(err, "tunelog-convert: %s: cannot read: %s\n", path.c_str(), open_failure(path, errno).c_str());
    return unreadable;
  }
  if (int status = check_and_load(err, path, f, false, unreadable, table, remedy)) return status;
  // No FieldsFile is passed, so lines set aside are warned of but not kept for a later save.
  return load_fields(err, path, unreadable, table);
}

bool fields_file_holds(const std::string& list_path, const ChannelArray& table) {
  const std::string path = model::fields_path(list_path);
  struct stat st;
  // With no file there, nothing would change exactly when no channel has fields to write.
  if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return !model::any_fields(table);
  return file_holds(path, model::fields_bytes(table));
}

bool same_fields(const ChannelArray& a, const ChannelArray& b) {
  for (std::size_t n = 1; n < a.size(); ++n)
    if (!(a[n].fields == b[n].fields)) return false;
  return true;
}

// Holds at most one buffer more than bytes in memory, however long the file is: for 100 bytes
// expected and a file of 70000, the first read of 65536 already ends the loop. A file that cannot
// be opened or read counts as different.
bool file_holds(const std::string& path, const std::string& bytes) {
  std::FILE* f = platform::open_regular_file(path.c_str(), "rb");
  if (!f) return false;
  std::string held;
  char buf[65536];
  std::size_t got;
  // One read past the length tells a longer file.
  while (held.size() <= bytes.size() && (got = std::fread(buf, 1, sizeof buf, f)) > 0) held.append(buf, got);
  const bool same = !std::ferror(f) && held == bytes;
  std::fclose(f);
  return same;
}

// The path is looked at before `why`, since a directory or a device in the way explains more than
// the errno of the failed save. That errno must be copied by the caller right after the save.
std::string save_failure(const std::string& path, int why) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return "not a regular file";
  if (why == EWOULDBLOCK) return "another program is saving it";
  return why != 0 ? std::strerror(why) : "cannot write it";
}

int refuse_existing(std::FILE* err, const std::string& path) {
  std::fprintf(err, "tunelog-convert: %s exists; --force replaces it\n", path.c_str());
  return 1;
}

int report_unsaved(std::FILE* err, const std::string& path, platform::SaveResult result, int why, const char* what) {
  if (result == platform::SaveResult::exists) return refuse_existing(err, path);
  const std::string reason = save_failure(path, why);
  // Only part_written is told as a changed file, with the place of the earlier content; the
  // results left over are told as leaving the file untouched.
  if (result == platform::SaveResult::part_written)
    std::fprintf(err, "tunelog-convert: %s: cannot write it (%s); part-written; %s before is in %s~\n", path.c_str(),
                 reason.c_str(), what, platform::saved_path(path.c_str()).c_str());
  else
    std::fprintf(err, "tunelog-convert: %s: cannot write it (%s); it is as it was\n", path.c_str(), reason.c_str());
  return 1;
}

}  // namespace convert
