// upload and download: the command's side of them (the files read and
// written); the sessions with the scanner are the scanner library's.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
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

// The line of bytes that starts at pos (its line feed, and a carriage
// return before it, not included); pos moves past it.
std::string_view next_line(std::string_view bytes, std::size_t& pos) {
  const std::size_t end = std::min(bytes.find('\n', pos), bytes.size());
  std::string_view line = bytes.substr(pos, end - pos);
  pos = end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Where a channel file ends short of its 400 records, each line ended by
// its line feed: 0 when it holds them all, else the channel whose record
// it ends before (or, `inside`, in); `whole` gets the length of the
// records before it.  The editor and every writer here write all 800
// lines; a file cut short (a copy broken off) read as F3 reads it would
// empty every channel after its end.
int cut_short_at(std::string_view bytes, bool& inside, std::size_t& whole) {
  int lines = 0;
  std::size_t pos = 0;
  whole = 0;
  for (; lines < 2 * model::kChannels; ++lines) {
    const std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) break;
    pos = end + 1;
    if (lines % 2 == 1) whole = pos;
  }
  if (lines >= 2 * model::kChannels) return 0;
  inside = lines % 2 == 1 || pos < bytes.size();
  return lines / 2 + 1;
}

// Whether a frequency line (a number alone) says 0, rather than giving a
// number the loader could not hold (1e39, 1e-400, forty nines: loaded as
// 0 all the same).
bool says_zero(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  line.remove_prefix(first);
  line = line.substr(0, line.find_last_not_of(" \t") + 1);
  if (!line.empty() && line[0] == '+') line.remove_prefix(1);
  double value = 1;
  const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
  return ec == std::errc() && end == line.data() + line.size() && value == 0;
}

// The channels whose frequency line loaded as 0 without saying 0.
std::map<int, std::string> unread_frequencies(std::string_view bytes, const formats::ChannelArray& table) {
  std::map<int, std::string> unread;
  std::size_t pos = 0;
  for (int n = 1; n <= model::kChannels && pos < bytes.size(); ++n) {
    next_line(bytes, pos);
    const std::string_view freq = next_line(bytes, pos);
    if (table[static_cast<std::size_t>(n)].freq == 0 && !says_zero(freq)) unread[n] = formats::printable(freq);
  }
  return unread;
}

// The channel file an upload sends: refused (2) unless it is a channel
// file and whole.  0, or the exit status.
int read_upload_list(std::FILE* err, const std::string& file, scanner::UploadList& list) {
  std::string bytes;
  if (int status = read_source(nullptr, err, file, Source::locked, bytes)) return status;
  bool inside = false;
  std::size_t whole = 0;
  const int at = cut_short_at(bytes, inside, whole);
  // Another program's file is named as that first; a channel file cut
  // short is one up to its last whole record.
  std::string records = at ? bytes.substr(0, whole) : bytes;
  if (int status = load_bytes(err, file, records, 1, list.table, kNoForce)) return status;
  if (at) {
    std::fprintf(err,
                 "tunelog-convert: %s is cut short: it ends %s channel %d (a channel file holds all 400); nothing "
                 "sent\n",
                 file.c_str(), inside ? "inside" : "before", at);
    return 2;
  }
  list.unread = unread_frequencies(bytes, list.table);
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
  } else if (int status = read_upload_list(err, file, list)) {
    return status;
  }
  if (!scanner::holds_a_channel(list) && list.unread.empty()) {
    std::fprintf(err, "tunelog-convert: %s holds no channel: it would empty the scanner; nothing sent\n", file.c_str());
    return 2;
  }
  // Every channel not sent, the others deleted: as good as empty.
  if (!scanner::holds_a_channel_it_takes(list)) {
    std::fprintf(err,
                 "tunelog-convert: %s holds no channel the scanner can take (none in its bands): it would empty "
                 "the scanner; nothing sent\n",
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
  struct stat st;
  if (!path.empty() && !o.force && lstat(path.c_str(), &st) == 0) return refuse_existing(err, path);
  scanner::ScannerMemory memory;
  // Lives until the file is written: a signal that comes in meanwhile ends
  // the process once the file is whole.
  scanner::Session session(err, s.setup);
  bool left = true;
  if (int r = scanner::download(session, o.port, memory, left)) return r;
  // What was read is whole and is written; a scanner that may still be in
  // program mode fails the command all the same, as for upload.
  const int status = left ? 0 : 1;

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
    return std::max(write_stdout(s.out, err, bytes), status);
  }
  // A second download of the same channels leaves OUT and its ~ backup
  // as they are, and its fields file where the fields are the same too.
  const bool list_same = o.force && file_holds(path, bytes);
  if (list_same && (o.csv || fields_file_holds(path, channels))) {
    session.say("tunelog-convert: " + path + " is unchanged; nothing written");
    return status;
  }
  // Without --force a file that appeared while the scanner was read is not
  // replaced either.  The save takes OUT's lock, so it waits for another
  // writer of OUT (F2, an import) to finish rather than mixing with it.
  if (!list_same) {
    errno = 0;
    const platform::SaveResult saved =
        platform::replace_file(path.c_str(), bytes, o.force ? platform::Replace::allowed : platform::Replace::never);
    const int why = errno;
    if (saved != platform::SaveResult::saved) return report_unsaved(err, path, saved, why);
  }
  if (!o.csv)
    if (int r = save_fields(err, path, channels, FieldsFile{})) return r;
  return status;
}

int upload_command(const Streams& s, const Options& o) {
  const std::string file = o.pos.empty() ? kDefaultFile : o.pos[0];
  // What a restore's "$(ls -tr bc125at-backup-*.csv | head -n 1)" gives
  // where there is no backup yet.
  if (file.empty()) {
    std::fprintf(s.err, "tunelog-convert: upload: the file name is empty (%s); nothing sent\n",
                 o.csv ? "no backup bc125at-backup-*.csv here?" : "a name that matched nothing?");
    return 1;
  }
  scanner::UploadList list;
  list.csv = o.csv;
  if (int status = read_upload(s.err, file, list)) return status;
  return scanner::upload(s.err, s.setup, o.port, list, o.dry_run);
}

}  // namespace convert
