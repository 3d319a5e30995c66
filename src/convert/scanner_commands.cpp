// upload and download: the command's side of them (the files read and
// written); the sessions with the scanner are the scanner library's.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "convert/commands.h"
#include "convert/files.h"
#include "formats/formats.h"
#include "model/chanfile.h"
#include "platform/replace_file.h"
#include "scanner/memory.h"
#include "scanner/transfer.h"

namespace convert {

namespace {

// Another program's file given as the channel file would clear the
// scanner's channels; there is no --force past that.
constexpr const char* kNoForce = "read into TUNELOG with F3 and saved with F2, it can go to the scanner";

// A file that is not to be replaced without --force; 0 when it may be.
int refuse_existing(std::FILE* err, const std::string& path, bool force) {
  struct stat st;
  if (!force && lstat(path.c_str(), &st) == 0) {
    std::fprintf(err, "tunelog-convert: %s exists; --force replaces it\n", path.c_str());
    return 1;
  }
  return 0;
}

// The list an upload sends, read whole before the port is opened (a
// backup given as FILE is about to be replaced): the channel file, or with
// --csv a BC125AT CSV.  0, or the exit status.
int read_upload(std::FILE* err, const std::string& file, scanner::UploadList& list) {
  if (list.csv) {
    std::string bytes;
    if (int status = read_source(nullptr, err, file, Source::locked, bytes)) return status;
    formats::NoteList notes;
    list.rows = scanner::read_scanner_csv(bytes, notes);
    print_notes(err, file, notes);
    const bool failed = notes.any_error();
    if (failed || list.rows.empty()) {
      if (!failed) std::fprintf(err, "tunelog-convert: no channels found in %s\n", file.c_str());
      std::fprintf(err, "tunelog-convert: nothing sent to the scanner\n");
      return 2;
    }
  } else if (int status = load_file(err, file, false, 1, list.table, kNoForce)) {
    return status;
  }
  if (!scanner::holds_a_channel(list)) {
    std::fprintf(err, "tunelog-convert: %s holds no channel: it would empty the scanner; nothing sent\n",
                 file.c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int download_command(const Streams& s, const Options& o) {
  std::FILE* err = s.err;
  // "-o -" is standard output, as for import.
  const std::string path =
      o.has_out ? (o.out == "-" ? std::string() : o.out) : (o.csv ? std::string() : kDefaultFile);
  if (!path.empty()) {
    if (int r = refuse_existing(err, path, o.force)) return r;
  }
  scanner::ScannerMemory memory;
  // Lives until the file is written: a signal that comes in meanwhile ends
  // the process once the file is whole.
  scanner::Session session(err, s.setup);
  if (int r = scanner::download(session, o.port, memory)) return r;

  std::string bytes;
  formats::ChannelArray channels{};
  if (o.csv) {
    bytes = scanner::scanner_csv(memory);
  } else {
    std::vector<std::string> not_kept;
    channels = scanner::tunelog_channels(memory, not_kept);
    for (const std::string& line : not_kept) session.say("tunelog-convert: " + line);
    bytes = channel_file_bytes(channels);
  }
  if (path.empty()) {
    fields_not_written(err, channels);
    return write_stdout(s.out, err, bytes);
  }
  // Without --force a file that appeared while the scanner was read is not
  // replaced either.  The save takes OUT's lock, so it waits for another
  // writer of OUT (F2, an import) to finish rather than mixing with it.
  errno = 0;
  const platform::SaveResult saved =
      platform::replace_file(path.c_str(), bytes, o.force ? platform::Replace::allowed : platform::Replace::never);
  const int why = errno;
  if (saved == platform::SaveResult::exists) {
    std::fprintf(err, "tunelog-convert: %s exists; --force replaces it\n", path.c_str());
    return 1;
  }
  if (saved != platform::SaveResult::saved) return report_unsaved(err, path, saved, why);
  return o.csv ? 0 : save_fields(err, path, channels, FieldsFile{});
}

int upload_command(const Streams& s, const Options& o) {
  const std::string file = o.pos.empty() ? kDefaultFile : o.pos[0];
  scanner::UploadList list;
  list.csv = o.csv;
  if (int status = read_upload(s.err, file, list)) return status;
  return scanner::upload(s.err, s.setup, o.port, list, o.dry_run);
}

}  // namespace convert
