// What the companion's commands share in reading files: the channel file
// as F3 reads it, and the notes a reader leaves, printed one way.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "model/fields.h"
#include "platform/file_lock.h"
#include "platform/replace_file.h"

namespace convert {

inline constexpr const char* kDefaultFile = "default.frq";

// The most a command reads of a source: 400 channels in any of the formats take a few
// tens of kilobytes, and a source without an end (/dev/zero, an endless
// pipe) must not take all memory.
inline constexpr std::size_t kMaxSource = 16u << 20;

// How reading a whole source ended.
enum class ReadResult { ok, failed, too_large };

// The rest of f into bytes, at most kMaxSource of them.
ReadResult read_stream(std::FILE* f, std::string& bytes);

// Reports a source that could not be read whole (errno as the read left
// it); the exit status: 2 for one over the limit (bad input), else 1.
int read_failure(std::FILE* err, const std::string& name, ReadResult r);

// How a source is opened: any file the user names but a directory (a
// FIFO, a device; "-" is standard input), or a regular file alone, read
// under the lock the editor's save takes (what goes to the scanner).
enum class Source { any, locked };

// The whole of path into bytes; 0, or the exit status (said on err) when it
// cannot be opened (1) or read whole (read_failure's).
int read_source(std::FILE* in, std::FILE* err, const std::string& path, Source kind, std::string& bytes);

// bytes to out, the standard output; 0, or 1 when they could not all be
// written (said on err).
int write_stdout(std::FILE* out, std::FILE* err, const std::string& bytes);

// The notes on file to err, control bytes shown as escapes, then how many
// more there were.
void print_notes(std::FILE* err, const std::string& file, const formats::NoteList& notes);

// Why the file at path could not be opened or read, from errno.
std::string open_failure(const std::string& path, int why);

// The fields file beside a list (the list's path with ".fields" after
// it): whether it was there, and the lines it had that no channel took,
// kept for the next one written.
struct FieldsFile {
  bool exists = false;
  std::vector<model::SetAside> aside;
};

// Reads the fields file beside list_path over the table, whose list is
// loaded: a missing one leaves every channel the defaults, silently; each
// line set aside is a warning on err ("LIST.fields:3: warning: set aside:
// channel 12 is now ..."), a file without the header one warning for the
// whole.  0, or `unreadable` when it is there and cannot be read.
int load_fields(std::FILE* err, const std::string& list_path, int unreadable, formats::ChannelArray& table,
                FieldsFile* file = nullptr);

// Writes the fields file beside list_path, which was just written, when
// the table has fields, when lines were set aside, or when one is there
// already (so that fields taken back do not come back from it).  0, or 1
// (said: the list is written, its fields are not).
int save_fields(std::FILE* err, const std::string& list_path, const formats::ChannelArray& table,
                const FieldsFile& file);

// With a list written to standard output, where no file can stand beside
// it: a warning when the table has fields, which are not written.
void fields_not_written(std::FILE* err, const formats::ChannelArray& table);

// Reads the channel file the way F3 does, under a shared lock; without
// force a file that is not a channel file (another program's file given by
// mistake) is refused: one with no whole record, or with a frequency line
// (2, 4, ..., 800) that is anything but a number alone, the first such line
// named.  0, or the exit status when
// it cannot be read (`unreadable`) or is refused (2); the refusal ends
// with `remedy`.  A caller that holds the file's WriteLock (a
// read-modify-write) passes it: the file is then read through the lock's
// descriptor and takes no lock of its own.  The fields file beside it is
// read too (load_fields), into `fields` where given.
int load_file(std::FILE* err, const std::string& path, bool force, int unreadable, formats::ChannelArray& table,
              const char* remedy = "--force reads it as F3 does", const platform::WriteLock* lock = nullptr,
              FieldsFile* fields = nullptr);

// The same checks and load for the bytes of a channel file already read
// whole (path names it in the messages); without force.  The fields file
// beside path is read too.
int load_bytes(std::FILE* err, const std::string& path, std::string& bytes, int unreadable,
               formats::ChannelArray& table, const char* remedy);

// Whether path is a regular file that holds exactly bytes: a save of them
// would change nothing.
bool file_holds(const std::string& path, const std::string& bytes);

// Whether the fields file beside list_path would stay as it is with the
// table's fields: there is none and no channel has fields, or it holds
// exactly what would be written.
bool fields_file_holds(const std::string& list_path, const formats::ChannelArray& table);

// Whether every channel of a and b has the same fields.
bool same_fields(const formats::ChannelArray& a, const formats::ChannelArray& b);

// Why a save failed, as well as it can be told afterwards.
std::string save_failure(const std::string& path, int why);

// A file the command would write is there and --force was not given:
// said on err; the exit status (1).
int refuse_existing(std::FILE* err, const std::string& path);

// Reports a save of path that did not end in `saved` (result, errno as the
// save left it; `exists`, a file that appeared meanwhile, as
// refuse_existing); `what` names the content before ("the list", "the
// bookmarks").  The exit status: 1.
int report_unsaved(std::FILE* err, const std::string& path, platform::SaveResult result, int why,
                   const char* what = "the list");

}  // namespace convert
