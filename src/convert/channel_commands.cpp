// export, import, check and report: the commands on a channel file and
// another program's files.
#include "convert/commands.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "formats/check.h"
#include "formats/csv.h"
#include "formats/formats.h"
#include "convert/files.h"
#include "model/chanfile.h"
#include "model/report.h"
#include "platform/file_lock.h"
#include "platform/in_use.h"
#include "platform/regular_file.h"
#include "platform/replace_file.h"

namespace convert {

using formats::BankBy;
using formats::check_table;
using formats::export_table;
using formats::Exported;
using formats::Format;
using formats::import_bytes;
using formats::Imported;
using formats::ImportOptions;
using formats::merge_gqrx;
using formats::parse_format;
using formats::summary_line;
using formats::ChannelArray;
using formats::Target;
using formats::trim;

namespace {

std::string shown_name(const std::string& path) { return path == "-" ? "standard input" : path; }

// A gqrx bookmark file as gqrx writes it: a block of tag lines (a comment
// or two ";"-separated fields), an empty line, then comments and bookmark
// lines.  A channel file or a CHIRP CSV has no such tag block.
bool gqrx_bookmarks(std::string_view bytes) {
  if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) return true;  // empty: nothing to lose
  std::size_t pos = 0;
  bool tags_ended = false;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string t = trim(line);
    if (t.empty()) {
      tags_ended = true;
      break;
    }
    if (t[0] == '#') continue;
    if (std::count(t.begin(), t.end(), ';') != 1) return false;
  }
  return tags_ended;
}

// The programs whose bookmark files --into merges into: how to tell their
// file, how to merge, and how to find the program running with it.
struct IntoFormat {
  const char* program;    // for messages
  const char* file_kind;  // "a gqrx bookmark file (tag lines, ...)"
  bool (*is_kind)(std::string_view bytes, std::string& why);
  Exported (*merge)(std::string_view existing, const ChannelArray& table, int bank);
  // gqrx's file is lines, each ended, and one cut short ends without a line
  // end.  XML and JSON need none at the end (whether SDR++ writes one is
  // not known), and one of those cut short does not parse.
  bool ends_lines;
  // The program's command name and its file under its HOME, for one that
  // keeps the bookmarks in memory and writes them when it closes; nullptr
  // for gqrx, which saves on every change.
  const char* command;
  const char* home_file;
};

bool gqrx_kind(std::string_view bytes, std::string&) { return gqrx_bookmarks(bytes); }

const IntoFormat* into_format(Format format) {
  static const IntoFormat kGqrx{"gqrx", "a gqrx bookmark file (tag lines, an empty line, then bookmarks)", gqrx_kind,
                                merge_gqrx, true, nullptr, nullptr};
  static const IntoFormat kCubicSdr{"CubicSDR", "a CubicSDR bookmarks.xml", formats::cubicsdr_file,
                                    formats::merge_cubicsdr, false, "CubicSDR", ".CubicSDR/bookmarks.xml"};
  static const IntoFormat kSdrpp{"SDR++", "an SDR++ frequency_manager_config.json that SDR++ loads",
                                 formats::sdrpp_file, formats::merge_sdrpp, false, "sdrpp",
                                 ".config/sdrpp/frequency_manager_config.json"};
  switch (format) {
    case Format::gqrx: return &kGqrx;
    case Format::cubicsdr: return &kCubicSdr;
    case Format::sdrpp: return &kSdrpp;
    default: return nullptr;
  }
}

// CubicSDR and SDR++ write their bookmarks back when they close (SDR++
// also a second after a change), over whatever was merged meanwhile; any
// program that holds the file open may be writing it.  0, or the exit
// status.
int refuse_in_use(const Streams& s, const IntoFormat& into, const std::string& path) {
  pid_t pid = into.command ? platform::program_using(path.c_str(), into.command, into.home_file) : 0;
  if (pid != 0) {
    std::fprintf(s.err,
                 "tunelog-convert: %s: %s is running (process %d) and writes this file when it closes; "
                 "close it and try again; nothing written\n",
                 path.c_str(), into.program, static_cast<int>(pid));
    return 1;
  }
  pid = into.command ? platform::process_holding(path.c_str()) : 0;
  if (pid != 0) {
    std::fprintf(s.err, "tunelog-convert: %s: process %d (%s) has it open; close it and try again; nothing written\n",
                 path.c_str(), static_cast<int>(pid), platform::process_name(pid).c_str());
    return 1;
  }
  return 0;
}

// How long a bookmark file must have stood unchanged before it is read.
constexpr long long kSettledMs = 1000;

// Waits until the bookmark file (open on fd) has stood unchanged for
// kSettledMs: the programs take no lock and save by truncating the file
// and writing it again, so while one holds it open for writing, or while
// it changed within the last second, it may stand between two of their
// writes (empty, or whole lines short).  0, or the exit status (said).
int wait_for_settled_bookmarks(const Streams& s, const IntoFormat& into, const std::string& path, int fd) {
  struct stat before {};
  for (int tries = 0; tries < 3; ++tries) {
    struct stat st;
    if (fstat(fd, &st) != 0) return read_failure(s.err, path, ReadResult::failed);
    if (platform::process_holding(path.c_str(), true) != 0) {
      std::fprintf(s.err,
                   "tunelog-convert: %s is open for writing in another program (%s saving it?); close %s and "
                   "try again\n",
                   path.c_str(), into.program, into.program);
      return 1;
    }
    // Seen unchanged across a whole wait: settled, whatever its times say
    // (a clock ahead of this one on a network file system).
    if (tries > 0 && st.st_size == before.st_size && st.st_mtim.tv_sec == before.st_mtim.tv_sec &&
        st.st_mtim.tv_nsec == before.st_mtim.tv_nsec && st.st_ctim.tv_sec == before.st_ctim.tv_sec &&
        st.st_ctim.tv_nsec == before.st_ctim.tv_nsec)
      return 0;
    before = st;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    auto ms = [](const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000; };
    const long long age = ms(now) - std::max(ms(st.st_mtim), ms(st.st_ctim));
    if (age >= kSettledMs) return 0;
    const long long wait = std::min(kSettledMs - std::max(age, 0LL), kSettledMs) + 10;
    struct timespec pause = {static_cast<time_t>(wait / 1000), static_cast<long>(wait % 1000) * 1'000'000};
    nanosleep(&pause, nullptr);
  }
  std::fprintf(s.err, "tunelog-convert: %s changed while it was read; close %s and try again\n", path.c_str(),
               into.program);
  return 1;
}

// Reads the bookmark file FILE for --into through the lock the caller
// holds on it, once it has settled (wait_for_settled_bookmarks); one whose
// size or time changed while it was read is a save half done.  0, or the
// exit status.
int read_bookmarks(const Streams& s, const IntoFormat& into, const std::string& path, const platform::WriteLock& lock,
                   std::string& bytes) {
  if (int status = wait_for_settled_bookmarks(s, into, path, lock.fd())) return status;
  struct stat before, after, named;
  const bool looked = fstat(lock.fd(), &before) == 0;
  errno = 0;
  if (!lock.read_all(bytes, kMaxSource))
    return read_failure(s.err, path, errno == EFBIG ? ReadResult::too_large : ReadResult::failed);
  const bool same = looked && fstat(lock.fd(), &after) == 0 && stat(path.c_str(), &named) == 0 &&
                    after.st_size == before.st_size && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                    after.st_mtim.tv_nsec == before.st_mtim.tv_nsec && named.st_ino == before.st_ino &&
                    named.st_dev == before.st_dev && static_cast<std::size_t>(after.st_size) == bytes.size();
  if (!same) {
    std::fprintf(s.err, "tunelog-convert: %s changed while it was read; close %s and try again\n", path.c_str(),
                 into.program);
    return 1;
  }
  // Settled, and so not being saved: gqrx ends every line.
  if (into.ends_lines && !bytes.empty() && bytes.back() != '\n') {
    std::fprintf(s.err,
                 "tunelog-convert: %s: its last line has no line end, as %s ends every line (cut short, or "
                 "edited by hand?); nothing written\n",
                 path.c_str(), into.program);
    return 2;
  }
  std::string why;
  if (!into.is_kind(bytes, why)) {
    std::fprintf(s.err, "tunelog-convert: %s: not %s%s%s; nothing written\n", path.c_str(), into.file_kind,
                 why.empty() ? "" : ": ", why.c_str());
    return 2;
  }
  return 0;
}

// Why a save to path would fail before it writes a byte, as replace_file
// finds it: a folder that is not there or not writable, a directory or
// another file that is not a regular one at path; empty when it would go
// ahead.  What only the write itself finds (a full disk) stays unknown.
std::string unwritable(const std::string& path) {
  std::string target = path;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return save_failure(target, 0);
  const std::string::size_type slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  errno = 0;
  if (stat(folder.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  if (access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return "";
}

}  // namespace

int export_command(const Streams& s, const Options& o) {
  Format format;
  if (!parse_format(o.pos[0], format) || format == Format::radioreference)
    return usage(s.err, "unknown format \"" + o.pos[0] + "\" for export (chirp, gqrx, bc125at, cubicsdr or sdrpp)",
                 "export");
  const IntoFormat* into = into_format(format);
  if (o.has_into && !into)
    return usage(s.err,
                 "--into is for gqrx's bookmarks.csv, CubicSDR's bookmarks.xml and SDR++'s "
                 "frequency_manager_config.json",
                 "export");
  const std::string file = o.pos.size() > 1 ? o.pos[1] : kDefaultFile;
  ChannelArray table;
  if (int status = load_file(s.err, file, o.force, 1, table)) return status;
  if (!o.has_into) {
    Exported e = export_table(format, table, o.bank);
    print_notes(s.err, file, e.notes);
    return write_stdout(s.out, s.err, e.bytes);
  }
  // The file's lock from its read to its rename: another --into, or any
  // other save of it, waits and then merges into what this one wrote.
  std::string existing;
  platform::WriteLock lock;
  switch (lock.take(platform::saved_path(o.into.c_str()).c_str())) {
    case platform::WriteLock::Result::locked:
      if (int status = refuse_in_use(s, *into, o.into)) return status;
      if (int status = read_bookmarks(s, *into, o.into, lock, existing)) return status;
      break;
    case platform::WriteLock::Result::missing:
      if (int status = refuse_in_use(s, *into, o.into)) return status;
      break;
    case platform::WriteLock::Result::busy:
      std::fprintf(s.err, "tunelog-convert: %s: another program is saving it; nothing written\n", o.into.c_str());
      return 1;
    case platform::WriteLock::Result::not_regular:
      std::fprintf(s.err, "tunelog-convert: %s: cannot read: not a regular file\n", o.into.c_str());
      return 1;
    case platform::WriteLock::Result::failed:
      std::fprintf(s.err, "tunelog-convert: %s: cannot read: %s\n", o.into.c_str(), open_failure(o.into, errno).c_str());
      return 1;
  }
  Exported e = into->merge(existing, table, o.bank);
  print_notes(s.err, file, e.notes);
  if (lock.held() && e.bytes == existing) {
    std::fprintf(s.err, "tunelog-convert: %s is unchanged; nothing written\n", o.into.c_str());
    return 0;
  }
  errno = 0;
  const platform::SaveResult saved =
      platform::replace_file(o.into.c_str(), e.bytes,
                             lock.held() ? platform::Replace::allowed : platform::Replace::never, &lock);
  if (saved == platform::SaveResult::exists) {
    std::fprintf(s.err, "tunelog-convert: %s appeared while it was merged; nothing written, try again\n",
                 o.into.c_str());
    return 1;
  }
  if (saved != platform::SaveResult::saved) return report_unsaved(s.err, o.into, saved, errno, "the bookmarks");
  return 0;
}

// The format import reads and whether the options go together; 0, or the
// usage error's status.
int import_format(const Streams& s, const Options& o, Format& format) {
  if (!parse_format(o.pos[0], format))
    return usage(s.err,
                 "unknown format \"" + o.pos[0] + "\" (chirp, gqrx, bc125at, radioreference, cubicsdr or sdrpp)",
                 "import");
  if ((!o.name.empty() || o.bank_by != BankBy::none) && format != Format::radioreference)
    return usage(s.err, std::string(o.name.empty() ? "--bank-by" : "--name") + " is for radioreference", "import");
  if (o.bank_by != BankBy::none && (o.bank > 0 || o.renumber || o.merge))
    return usage(s.err, "--bank-by makes the banks itself; it takes no --bank, --renumber or --merge", "import");
  if (o.merge && o.renumber) return usage(s.err, "--merge fills OUT's free channels; it takes no --renumber", "import");
  // Standard output has no list to keep: the merge would go into an empty
  // one, which is the import without --merge.
  if (o.merge && o.has_out && o.out == "-")
    return usage(s.err, "--merge fills OUT's free channels; standard output (-o -) has none", "import");
  return 0;
}

// Where an import writes: the file, or standard output for "-".
struct ImportOut {
  std::string path;
  bool to_stdout = false;
  bool exists = false;
  bool keeps = false;  // --bank and --merge: OUT's other channels stay
  bool read = false;   // OUT was read under its lock, which is held
  ChannelArray base{};
  FieldsFile fields;  // OUT's fields file, whose lines set aside --bank and --merge keep
  platform::WriteLock lock;
};

// Reads the OUT that --bank and --merge keep into out.base.  OUT's lock is
// held from that read to the rename, so another writer (a second import,
// F2) waits and then works on what this one wrote, and none is lost.  0, or
// the exit status.
int read_kept_out(const Streams& s, const Options& o, ImportOut& out) {
  if (out.to_stdout) return 0;
  switch (out.lock.take(platform::saved_path(out.path.c_str()).c_str())) {
    case platform::WriteLock::Result::locked:
      if (int status =
              load_file(s.err, out.path, o.force, 1, out.base, "--force reads it as F3 does", &out.lock, &out.fields))
        return status;
      out.read = true;
      return 0;
    case platform::WriteLock::Result::missing:
      return 0;
    case platform::WriteLock::Result::busy:
      std::fprintf(s.err, "tunelog-convert: %s: another program is saving it; nothing written\n", out.path.c_str());
      return 1;
    case platform::WriteLock::Result::not_regular:
    case platform::WriteLock::Result::failed:
      break;
  }
  return load_file(s.err, out.path, o.force, 1, out.base, "--force reads it as F3 does", nullptr, &out.fields);
}

// Saves what the import made to OUT (errno as the save left it).  --bank
// and --merge change the OUT they read under its lock; into an OUT that
// did not exist they write only where none has appeared meanwhile, so that
// a second writer's OUT is read and kept, not replaced (import_command).
// Otherwise, without --force an OUT that appeared while the source was
// still being read (a pipe, a FIFO) is not replaced either.
platform::SaveResult save_imported(const Options& o, ImportOut& out, const ChannelArray& table) {
  const bool replace = out.keeps ? out.read : o.force;
  errno = 0;
  return platform::replace_file(out.path.c_str(), channel_file_bytes(table),
                                replace ? platform::Replace::allowed : platform::Replace::never,
                                out.keeps ? &out.lock : nullptr);
}

// How an import's save ended, said on err; 0, or the exit status.
int report_saved(const Streams& s, const ImportOut& out, platform::SaveResult saved, int why) {
  if (saved != platform::SaveResult::saved) return report_unsaved(s.err, out.path, saved, why);
  return 0;
}

// The import's notes and its summary line, said on err before it is
// written, and whether it is: -1 to write it, else the exit status, with
// nothing written and said why (the outcome's status, or 0 for a list
// that would not change: a merge run twice leaves OUT and its ~ backup,
// the list before the first run, as they are).
int report_import(const Streams& s, const Options& o, const ImportOut& out, const std::string& source_name,
                  const Imported& imported) {
  print_notes(s.err, source_name, imported.notes);
  const std::string out_name = out.to_stdout ? "standard output" : out.path;
  const formats::Outcome outcome = imported.outcome();
  if (outcome == formats::Outcome::error) {
    std::fprintf(s.err, "tunelog-convert: %s: nothing written\n", out_name.c_str());
    return formats::exit_status(outcome);
  }
  const std::string new_bytes = channel_file_bytes(imported.table);
  const bool unchanged =
      outcome == formats::Outcome::placed && !out.to_stdout &&
      (out.read ? new_bytes == channel_file_bytes(out.base) && same_fields(imported.table, out.base)
                : out.exists && o.force && file_holds(out.path, new_bytes) && fields_file_holds(out.path, imported.table));
  const bool writes = outcome == formats::Outcome::placed && !unchanged;
  std::fprintf(s.err, "tunelog-convert: %s: %s%s\n", source_name.c_str(), summary_line(imported.summary).c_str(),
               o.dry_run && writes ? " (--dry-run: nothing written)" : "");
  if (unchanged) {
    std::fprintf(s.err, "tunelog-convert: %s is unchanged; nothing written\n", out_name.c_str());
    return 0;
  }
  if (!writes) {
    std::fprintf(s.err, "tunelog-convert: %s: nothing written\n", out_name.c_str());
    return formats::exit_status(outcome);
  }
  return -1;
}

int import_command(const Streams& s, const Options& o) {
  Format format;
  if (int status = import_format(s, o, format)) return status;
  ImportOut out;
  out.path = o.has_out ? o.out : kDefaultFile;
  out.to_stdout = out.path == "-";
  struct stat st;
  out.exists = !out.to_stdout && lstat(out.path.c_str(), &st) == 0;
  out.keeps = o.bank > 0 || o.merge;
  // --bank and --merge are made to change an existing OUT: they keep what
  // they do not fill, and the save keeps the old file as its ~ backup.  A
  // dry run refuses what the real one refuses, with the same status.
  if (!o.force && !out.keeps && out.exists) return refuse_existing(s.err, out.path);
  const std::string source_name = shown_name(o.pos[1]);
  std::string bytes;
  if (int status = read_source(s.in, s.err, o.pos[1], Source::any, bytes)) return status;
  // OUT is read after the source: a source that is slow to arrive (a pipe)
  // keeps no one waiting for OUT's lock.
  if (out.keeps)
    if (int status = read_kept_out(s, o, out)) return status;
  ImportOptions options;
  options.lossy = o.lossy;
  options.bank = o.bank;
  options.renumber = o.renumber;
  options.merge = o.merge;
  options.name = o.name;
  options.bank_by = o.bank_by;
  Imported imported = import_bytes(format, bytes, options, &out.base);
  if (int status = report_import(s, o, out, source_name, imported); status >= 0) return status;
  if (out.to_stdout) {
    fields_not_written(s.err, imported.table);
    return write_stdout(s.out, s.err, channel_file_bytes(imported.table));
  }
  if (o.dry_run) {
    const std::string why_not = unwritable(out.path);
    if (why_not.empty()) return 0;
    std::fprintf(s.err, "tunelog-convert: %s: cannot write it (%s); it is as it was\n", out.path.c_str(),
                 why_not.c_str());
    return 1;
  }
  // An OUT that --bank or --merge found missing may be made by another
  // writer before this one saves: then it is read under its lock, as an
  // existing OUT is, and the import made again on it, so that both land.
  // Each retry follows another writer's save; the bound only guards
  // against a file that keeps coming and going.
  for (int tries = 0;; ++tries) {
    const platform::SaveResult saved = save_imported(o, out, imported.table);
    const int why = errno;
    if (saved != platform::SaveResult::exists || !out.keeps || out.read || tries >= 100) {
      if (int status = report_saved(s, out, saved, why)) return status;
      // The fields after the list, under the list's lock where it is held:
      // a list read meanwhile finds lines only for channels it has, and a
      // line for a channel the list no longer has is set aside, not
      // misapplied.
      return save_fields(s.err, out.path, imported.table, out.fields);
    }
    if (int status = read_kept_out(s, o, out)) return status;
    std::fprintf(s.err, "tunelog-convert: %s was made by another program meanwhile; imported again into it\n",
                 out.path.c_str());
    imported = import_bytes(format, bytes, options, &out.base);
    if (int status = report_import(s, o, out, source_name, imported); status >= 0) return status;
  }
}

// check's statuses are diff's and cmp's: 0 nothing found, 1 findings,
// 2 trouble.
int check_command(const Streams& s, const Options& o) {
  const std::string file = o.pos.empty() ? kDefaultFile : o.pos[0];
  ChannelArray table;
  if (int status = load_file(s.err, file, o.force, 2, table)) return status;
  std::string text;
  const Target target = !o.has_target          ? Target::any
                        : o.target == "cubicsdr" ? Target::cubicsdr
                        : o.target == "sdrpp"    ? Target::sdrpp
                                                 : Target::bc125at;
  std::vector<std::string> found = check_table(table, target);
  for (const std::string& line : found) text += line + "\n";
  if (write_stdout(s.out, s.err, text) != 0) return 2;
  return found.empty() ? 0 : 1;
}

int report_command(const Streams& s, const Options& o) {
  const std::string file = o.pos.empty() ? kDefaultFile : o.pos[0];
  ChannelArray table;
  if (int status = load_file(s.err, file, o.force, 1, table)) return status;
  // Dated at the run, as F1 dates its pages.
  std::time_t now = std::time(nullptr);
  std::tm when{};
  if (!localtime_r(&now, &when)) gmtime_r(&now, &when);
  return write_stdout(s.out, s.err, o.escp ? report_stream(table, when) : report_text(table, when));
}

}  // namespace convert
