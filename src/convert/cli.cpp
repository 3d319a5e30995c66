#include "convert/cli.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "model/chanfile.h"
#include "model/report.h"
#include "platform/regular_file.h"
#include "platform/replace_file.h"

namespace convert {

namespace {

constexpr const char* kVersion = "tunelog-convert 1.0\n";

constexpr const char* kUsage =
    "Usage: tunelog-convert export FORMAT [FILE]\n"
    "       tunelog-convert import FORMAT SOURCE [-o OUT] [--force]\n"
    "       tunelog-convert check [FILE]\n"
    "       tunelog-convert report [--text | --escp] [FILE]\n"
    "       tunelog-convert --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "Moves TUNELOG's channel file (default.frq) to and from other programs'\n"
    "files, and prints its report for ordinary printers.\n"
    "\n"
    "  export FORMAT [FILE]   FILE (default: default.frq) in FORMAT to standard output\n"
    "  import FORMAT SOURCE   SOURCE ('-': standard input) into a channel file\n"
    "      -o OUT             the channel file to write (default: default.frq)\n"
    "      --force            replace an existing OUT; put \"?\" for a character\n"
    "                         code page 437 lacks\n"
    "  check [FILE]           list shared frequencies, names another program\n"
    "                         would cut or change, frequencies outside 25 to 1300 MHz\n"
    "  report [FILE]          the four-page report to standard output:\n"
    "      --text             as plain UTF-8 text (the default)\n"
    "      --escp             as the bytes F1 sends to a dot-matrix printer\n"
    "\n"
    "FORMAT is chirp (CHIRP's generic CSV), gqrx (gqrx bookmarks.csv) or\n"
    "bc125at (the bc125csv tool's BC125AT CSV).\n"
    "\n"
    "Exit status: 0 done; 1 a file could not be read or written, or check\n"
    "found something; 2 a usage error or bad input.\n";

constexpr const char* kDefaultFile = "default.frq";

struct Streams {
  std::FILE* in;
  std::FILE* out;
  std::FILE* err;
};

int usage(const Streams& s, const std::string& why) {
  std::fprintf(s.err, "tunelog-convert: %s\n%sTry 'tunelog-convert --help'.\n", why.c_str(), kUsage);
  return 2;
}

std::string shown_name(const std::string& path) { return path == "-" ? "standard input" : path; }

void print_notes(const Streams& s, const std::string& file, const std::vector<Note>& notes) {
  for (const Note& n : notes)
    std::fprintf(s.err, "%s:%d: %s: %s\n", file.c_str(), n.line, n.error ? "error" : "warning", n.text.c_str());
}

// Why a file could not be opened, from errno.
std::string open_failure(int why) {
  if (why == EINVAL) return "not a regular file";
  if (why == EWOULDBLOCK) return "another program is still writing it";
  if (why == 0) return "cannot open it";
  return std::strerror(why);
}

// Reads the channel file the way F3 does.  False (with the reason said)
// when it cannot be read.
bool load_file(const Streams& s, const std::string& path, Table& table) {
  errno = 0;
  std::FILE* f = platform::open_regular_file_locked(path.c_str(), "rb");
  if (!f) {
    std::fprintf(s.err, "tunelog-convert: %s: cannot read: %s\n", path.c_str(), open_failure(errno).c_str());
    return false;
  }
  table = Table{};
  load_channels(f, table);
  bool bad = std::ferror(f);
  std::fclose(f);
  if (bad) {
    std::fprintf(s.err, "tunelog-convert: %s: cannot read\n", path.c_str());
    return false;
  }
  return true;
}

// The most an import reads: 400 channels in any of the formats take a few
// tens of kilobytes, and a source without an end (/dev/zero, an endless
// pipe) must not take all memory.
constexpr std::size_t kMaxSource = 16u << 20;

enum class ReadResult { ok, failed, too_large };

ReadResult read_all(std::FILE* f, std::string& bytes) {
  char buf[65536];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (got > kMaxSource - bytes.size()) return ReadResult::too_large;
    bytes.append(buf, got);
  }
  return std::ferror(f) ? ReadResult::failed : ReadResult::ok;
}

// Reports a source that could not be read whole; the exit status.
int read_failure(const Streams& s, const std::string& name, ReadResult r) {
  if (r == ReadResult::too_large) {
    std::fprintf(s.err, "tunelog-convert: %s: more than 16 MiB; nothing written\n", name.c_str());
    return 2;
  }
  std::fprintf(s.err, "tunelog-convert: %s: cannot read\n", name.c_str());
  return 1;
}

int write_out(const Streams& s, const std::string& bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), s.out) != bytes.size() || std::fflush(s.out) != 0) {
    std::fprintf(s.err, "tunelog-convert: cannot write standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

int do_export(const Streams& s, const std::vector<std::string>& args) {
  if (args.empty()) return usage(s, "export needs a FORMAT");
  if (args.size() > 2) return usage(s, "export takes a FORMAT and at most one FILE");
  Format format;
  if (!parse_format(args[0], format)) return usage(s, "unknown format \"" + args[0] + "\" (chirp, gqrx or bc125at)");
  const std::string file = args.size() > 1 ? args[1] : kDefaultFile;
  Table table;
  if (!load_file(s, file, table)) return 1;
  Exported e = export_table(format, table);
  print_notes(s, file, e.notes);
  return write_out(s, e.bytes);
}

int do_import(const Streams& s, const std::vector<std::string>& args) {
  std::vector<std::string> pos;
  std::string out_path = kDefaultFile;
  bool force = false;
  bool options = true;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--force") {
      force = true;
    } else if (options && a == "-o") {
      if (k + 1 >= args.size()) return usage(s, "-o needs a file name");
      out_path = args[++k];
    } else if (options && a.size() > 1 && a[0] == '-') {
      return usage(s, "unknown option \"" + a + "\" for import");
    } else {
      pos.push_back(a);
    }
  }
  if (pos.size() != 2) return usage(s, "import takes a FORMAT and a SOURCE");
  Format format;
  if (!parse_format(pos[0], format)) return usage(s, "unknown format \"" + pos[0] + "\" (chirp, gqrx or bc125at)");
  if (out_path.empty()) return usage(s, "-o needs a file name");
  struct stat st;
  if (!force && lstat(out_path.c_str(), &st) == 0) {
    std::fprintf(s.err, "tunelog-convert: %s exists; --force replaces it\n", out_path.c_str());
    return 1;
  }
  const std::string source = pos[1];
  const std::string source_name = shown_name(source);
  std::string bytes;
  if (source == "-") {
    ReadResult r = read_all(s.in, bytes);
    if (r != ReadResult::ok) return read_failure(s, source_name, r);
  } else {
    errno = 0;
    std::FILE* f = std::fopen(source.c_str(), "rb");
    struct stat sst;
    if (f && fstat(fileno(f), &sst) == 0 && S_ISDIR(sst.st_mode)) {
      std::fclose(f);
      f = nullptr;
      errno = EISDIR;
    }
    if (!f) {
      std::fprintf(s.err, "tunelog-convert: %s: cannot read: %s\n", source.c_str(), std::strerror(errno));
      return 1;
    }
    ReadResult r = read_all(f, bytes);
    std::fclose(f);
    if (r != ReadResult::ok) return read_failure(s, source_name, r);
  }
  Imported imported = import_bytes(format, bytes, force);
  print_notes(s, source_name, imported.notes);
  if (imported.failed()) {
    std::fprintf(s.err, "tunelog-convert: %s: nothing written\n", out_path.c_str());
    return 2;
  }
  // Without --force an OUT that appeared while the source was still being
  // read (a pipe, a FIFO) is not replaced either.
  const platform::SaveResult saved = platform::replace_file(out_path.c_str(), channel_file_bytes(imported.table),
                                                            force ? platform::Replace::allowed : platform::Replace::never);
  if (saved == platform::SaveResult::exists) {
    std::fprintf(s.err, "tunelog-convert: %s exists; --force replaces it\n", out_path.c_str());
    return 1;
  }
  if (saved != platform::SaveResult::saved) {
    std::fprintf(s.err, "tunelog-convert: %s: cannot write it; it is as it was\n", out_path.c_str());
    return 1;
  }
  return 0;
}

int do_check(const Streams& s, const std::vector<std::string>& args) {
  if (args.size() > 1) return usage(s, "check takes at most one FILE");
  const std::string file = args.empty() ? kDefaultFile : args[0];
  Table table;
  if (!load_file(s, file, table)) return 1;
  std::string text;
  std::vector<std::string> found = check_table(table);
  for (const std::string& line : found) text += line + "\n";
  if (write_out(s, text) != 0) return 1;
  return found.empty() ? 0 : 1;
}

int do_report(const Streams& s, const std::vector<std::string>& args) {
  bool escp = false;
  std::vector<std::string> pos;
  for (const std::string& a : args) {
    if (a == "--text")
      escp = false;
    else if (a == "--escp")
      escp = true;
    else if (a.size() > 1 && a[0] == '-')
      return usage(s, "unknown option \"" + a + "\" for report");
    else
      pos.push_back(a);
  }
  if (pos.size() > 1) return usage(s, "report takes at most one FILE");
  const std::string file = pos.empty() ? kDefaultFile : pos[0];
  Table table;
  if (!load_file(s, file, table)) return 1;
  // Dated at the run, as F1 dates its pages.
  std::time_t now = std::time(nullptr);
  std::tm when{};
  if (!localtime_r(&now, &when)) gmtime_r(&now, &when);
  return write_out(s, escp ? report_stream(table, when) : report_text(table, when));
}

}  // namespace

int run(int argc, const char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err) {
  const Streams s{in, out, err};
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.empty()) return usage(s, "no command given");
  // --help and --version win wherever they stand before a "--".
  std::string command = args[0];
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h" || a == "--version") {
      command = a;
      break;
    }
  }
  args.erase(args.begin());
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, out);
    std::fputs(kHelp, out);
    return std::fflush(out) == 0 ? 0 : 1;
  }
  if (command == "--version") {
    std::fputs(kVersion, out);
    return std::fflush(out) == 0 ? 0 : 1;
  }
  if (command == "export") return do_export(s, args);
  if (command == "import") return do_import(s, args);
  if (command == "check") return do_check(s, args);
  if (command == "report") return do_report(s, args);
  return usage(s, "unknown command \"" + command + "\"");
}

}  // namespace convert
