#include "convert/cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/files.h"
#include "convert/scanner_cli.h"
#include "model/chanfile.h"
#include "model/report.h"
#include "platform/replace_file.h"

namespace convert {

namespace {

// TUNELOG_VERSION comes from the build, the one place the version is set.
constexpr const char* kVersion = "tunelog-convert " TUNELOG_VERSION "\n";

constexpr const char* kUsage =
    "Usage: tunelog-convert export FORMAT [FILE] [--bank N] [--into BOOKMARKS] [--force]\n"
    "       tunelog-convert import FORMAT SOURCE [-o OUT] [--force] [--lossy] [--bank N] [--renumber] [--dry-run]\n"
    "       tunelog-convert check [FILE] [--target bc125at] [--force]\n"
    "       tunelog-convert report [--text | --escp] [FILE] [--force]\n"
    "       tunelog-convert download [--port DEV] [-o OUT] [--force] [--csv]\n"
    "       tunelog-convert upload [FILE] [--port DEV] [--csv] [--dry-run]\n"
    "       tunelog-convert --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "Moves TUNELOG's channel file (default.frq) to and from other programs'\n"
    "files, and prints its report for ordinary printers.\n"
    "\n"
    "  export FORMAT [FILE]   FILE (default: default.frq) in FORMAT to standard output\n"
    "      --bank N           bank N (1 to 10) only\n"
    "      --into BOOKMARKS   gqrx: merge into that bookmarks.csv, replacing its\n"
    "                         bookmarks tagged Bank 1 to Bank 10 (with a ~ backup)\n"
    "  import FORMAT SOURCE   SOURCE ('-': standard input) into a channel file\n"
    "      -o OUT             the channel file to write (default: default.frq;\n"
    "                         '-': standard output)\n"
    "      --force            replace an existing OUT\n"
    "      --lossy            put \"?\" for a character code page 437 lacks\n"
    "      --bank N           fill bank N's channels 1 to 40 in the source's order,\n"
    "                         keeping OUT's other banks\n"
    "      --renumber         fill channels 1, 2, ... in the source's order\n"
    "      --dry-run          the messages and the summary, nothing written\n"
    "  check [FILE]           list shared frequencies, names another program\n"
    "                         would cut or change, frequencies outside 25 to 1300 MHz\n"
    "      --target bc125at   frequencies the BC125AT cannot receive, names it changes\n"
    "  report [FILE]          the four-page report to standard output:\n"
    "      --text             as plain UTF-8 text (the default)\n"
    "      --escp             as the bytes F1 sends to a dot-matrix printer\n"
    "  download               the BC125AT's channels into a channel file\n"
    "      -o OUT             the file to write (default: default.frq)\n"
    "      --force            replace an existing OUT\n"
    "      --csv              all 500 channels with every field as BC125AT CSV\n"
    "                         (to OUT, or standard output without -o)\n"
    "  upload [FILE]          FILE (default: default.frq) to the BC125AT, writing\n"
    "                         only the channels that differ; what the scanner held\n"
    "                         is saved first in bc125at-backup.csv\n"
    "      --csv              FILE is a BC125AT CSV (a backup goes back this way)\n"
    "      --dry-run          list what would change, write nothing\n"
    "      --port DEV         the scanner's serial port (default: the one found)\n"
    "  export, check and report refuse a FILE whose frequency lines do not start\n"
    "  with a number; --force reads it as F3 does.  upload refuses it always.\n"
    "\n"
    "FORMAT is chirp (CHIRP's generic CSV), gqrx (gqrx bookmarks.csv) or\n"
    "bc125at (the bc125csv tool's BC125AT CSV).\n"
    "\n"
    "Exit status: 0 done; 1 a file could not be read or written; 2 a usage\n"
    "error or bad input.  check: 0 nothing found, 1 findings, 2 trouble.\n";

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
  std::fprintf(s.err, "tunelog-convert: %s: cannot read: %s\n", name.c_str(), open_failure(errno).c_str());
  return 1;
}

// A whole file into bytes (a regular file, or standard input for "-").
// 0, or the exit status when it cannot be read; `missing` set instead when
// it does not exist and that is allowed.
int read_source(const Streams& s, const std::string& path, std::string& bytes, bool* missing = nullptr) {
  if (path == "-") {
    ReadResult r = read_all(s.in, bytes);
    return r == ReadResult::ok ? 0 : read_failure(s, shown_name(path), r);
  }
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  struct stat sst;
  if (f && fstat(fileno(f), &sst) == 0 && S_ISDIR(sst.st_mode)) {
    std::fclose(f);
    f = nullptr;
    errno = EISDIR;
  }
  if (!f) {
    if (missing && errno == ENOENT) {
      *missing = true;
      return 0;
    }
    std::fprintf(s.err, "tunelog-convert: %s: cannot read: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  errno = 0;
  ReadResult r = read_all(f, bytes);
  std::fclose(f);
  return r == ReadResult::ok ? 0 : read_failure(s, shown_name(path), r);
}

int write_out(const Streams& s, const std::string& bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), s.out) != bytes.size() || std::fflush(s.out) != 0) {
    std::fprintf(s.err, "tunelog-convert: cannot write standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

// Why a save failed, as well as it can be told afterwards.
std::string save_failure(const std::string& path, int why) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return "not a regular file";
  return why != 0 ? std::strerror(why) : "cannot write it";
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

bool parse_bank(const std::string& text, int& bank) {
  std::int64_t b = 0;
  if (!parse_whole(text, 2, false, b) || b < 1 || b > 10) return false;
  bank = static_cast<int>(b);
  return true;
}

// The options of a command: each takes its value from the next argument;
// everything else (and all after "--") is positional.
struct Options {
  std::vector<std::string> pos;
  bool force = false, lossy = false, renumber = false, dry_run = false, escp = false;
  int bank = 0;
  std::string out, into, target;
  bool has_out = false, has_into = false, has_target = false;
};

// Parses args for the command; the usage error's text, or empty.
std::string parse_options(const std::string& command, const std::vector<std::string>& args, Options& o) {
  bool options = true;
  auto allowed = [&](const char* which) { return std::strstr(which, command.c_str()) != nullptr; };
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    auto value = [&](std::string& into) {
      if (k + 1 >= args.size()) return false;
      into = args[++k];
      return true;
    };
    if (!options || a == "-" || a.empty() || a[0] != '-') {
      o.pos.push_back(a);
    } else if (a == "--") {
      options = false;
    } else if (a == "--force") {
      o.force = true;
    } else if (a == "--lossy" && allowed("import")) {
      o.lossy = true;
    } else if (a == "--renumber" && allowed("import")) {
      o.renumber = true;
    } else if (a == "--dry-run" && allowed("import")) {
      o.dry_run = true;
    } else if (a == "-o" && allowed("import")) {
      if (!value(o.out) || o.out.empty()) return "-o needs a file name";
      o.has_out = true;
    } else if (a == "--bank" && allowed("export import")) {
      std::string b;
      if (!value(b) || !parse_bank(b, o.bank)) return "--bank needs a bank number, 1 to 10";
    } else if (a == "--into" && allowed("export")) {
      if (!value(o.into) || o.into.empty()) return "--into needs a file name";
      o.has_into = true;
    } else if (a == "--target" && allowed("check")) {
      if (!value(o.target)) return "--target needs a format";
      if (o.target != "bc125at") return "check --target knows only bc125at";
      o.has_target = true;
    } else if ((a == "--text" || a == "--escp") && allowed("report")) {
      o.escp = a == "--escp";
    } else {
      return "unknown option \"" + a + "\" for " + command;
    }
  }
  return "";
}

int do_export(const Streams& s, const std::vector<std::string>& args) {
  Options o;
  std::string why = parse_options("export", args, o);
  if (!why.empty()) return usage(s, why);
  if (o.pos.empty()) return usage(s, "export needs a FORMAT");
  if (o.pos.size() > 2) return usage(s, "export takes a FORMAT and at most one FILE");
  Format format;
  if (!parse_format(o.pos[0], format)) return usage(s, "unknown format \"" + o.pos[0] + "\" (chirp, gqrx or bc125at)");
  if (o.has_into && format != Format::gqrx) return usage(s, "--into is for gqrx's bookmarks.csv");
  const std::string file = o.pos.size() > 1 ? o.pos[1] : kDefaultFile;
  Table table;
  if (int status = load_file(s.err, file, o.force, 1, table)) return status;
  if (!o.has_into) {
    Exported e = export_table(format, table, o.bank);
    print_notes(s.err, file, e.notes);
    return write_out(s, e.bytes);
  }
  std::string existing;
  bool missing = false;
  if (int status = read_source(s, o.into, existing, &missing)) return status;
  Exported e = merge_gqrx(existing, table, o.bank);
  print_notes(s.err, file, e.notes);
  errno = 0;
  if (platform::replace_file(o.into.c_str(), e.bytes) != platform::SaveResult::saved) {
    const int err = errno;
    std::fprintf(s.err, "tunelog-convert: %s: cannot write it (%s); it is as it was\n", o.into.c_str(),
                 save_failure(o.into, err).c_str());
    return 1;
  }
  return 0;
}

int do_import(const Streams& s, const std::vector<std::string>& args) {
  Options o;
  std::string why = parse_options("import", args, o);
  if (!why.empty()) return usage(s, why);
  if (o.pos.size() != 2) return usage(s, "import takes a FORMAT and a SOURCE");
  Format format;
  if (!parse_format(o.pos[0], format)) return usage(s, "unknown format \"" + o.pos[0] + "\" (chirp, gqrx or bc125at)");
  const std::string out_path = o.has_out ? o.out : kDefaultFile;
  const bool to_stdout = out_path == "-";
  struct stat st;
  const bool out_exists = !to_stdout && lstat(out_path.c_str(), &st) == 0;
  // --bank is made to change one bank of an existing OUT: it keeps the
  // others, and the save keeps the old file as its ~ backup.  A dry run
  // refuses what the real one refuses, with the same status.
  if (!o.force && o.bank == 0 && out_exists) {
    std::fprintf(s.err, "tunelog-convert: %s exists; --force replaces it\n", out_path.c_str());
    return 1;
  }
  Table base{};
  if (o.bank > 0 && out_exists) {
    if (int status = load_file(s.err, out_path, o.force, 1, base)) return status;
  }
  const std::string source_name = shown_name(o.pos[1]);
  std::string bytes;
  if (int status = read_source(s, o.pos[1], bytes)) return status;
  ImportOptions options;
  options.lossy = o.lossy;
  options.bank = o.bank;
  options.renumber = o.renumber;
  Imported imported = import_bytes(format, bytes, options, &base);
  bytes.clear();
  bytes.shrink_to_fit();
  print_notes(s.err, source_name, imported.notes);
  if (imported.failed()) {
    std::fprintf(s.err, "tunelog-convert: %s: nothing written\n", to_stdout ? "standard output" : out_path.c_str());
    return 2;
  }
  std::fprintf(s.err, "tunelog-convert: %s: %s%s\n", source_name.c_str(), summary_line(imported.summary).c_str(),
               o.dry_run ? " (--dry-run: nothing written)" : "");
  if (o.dry_run) {
    const std::string why_not = to_stdout ? "" : unwritable(out_path);
    if (why_not.empty()) return 0;
    std::fprintf(s.err, "tunelog-convert: %s: cannot write it (%s); it is as it was\n", out_path.c_str(),
                 why_not.c_str());
    return 1;
  }
  if (to_stdout) {
    if (!write_channels(s.out, imported.table) || std::fflush(s.out) != 0) {
      std::fprintf(s.err, "tunelog-convert: cannot write standard output: %s\n", std::strerror(errno));
      return 1;
    }
    return 0;
  }
  errno = 0;
  // Without --force an OUT that appeared while the source was still being
  // read (a pipe, a FIFO) is not replaced either; --bank changes the OUT it
  // read its other banks from.
  const bool replace = o.force || (o.bank > 0 && out_exists);
  const platform::SaveResult saved =
      platform::replace_file(out_path.c_str(), channel_file_bytes(imported.table),
                             replace ? platform::Replace::allowed : platform::Replace::never);
  if (saved == platform::SaveResult::exists) {
    std::fprintf(s.err, "tunelog-convert: %s exists; --force replaces it\n", out_path.c_str());
    return 1;
  }
  if (saved != platform::SaveResult::saved) {
    const int err = errno;
    std::fprintf(s.err, "tunelog-convert: %s: cannot write it (%s); it is as it was\n", out_path.c_str(),
                 save_failure(out_path, err).c_str());
    return 1;
  }
  return 0;
}

// check's statuses are diff's and cmp's: 0 nothing found, 1 findings,
// 2 trouble.
int do_check(const Streams& s, const std::vector<std::string>& args) {
  Options o;
  std::string why = parse_options("check", args, o);
  if (!why.empty()) return usage(s, why);
  if (o.pos.size() > 1) return usage(s, "check takes at most one FILE");
  const std::string file = o.pos.empty() ? kDefaultFile : o.pos[0];
  Table table;
  if (int status = load_file(s.err, file, o.force, 2, table)) return status;
  std::string text;
  std::vector<std::string> found = check_table(table, o.has_target ? Target::bc125at : Target::any);
  for (const std::string& line : found) text += line + "\n";
  if (write_out(s, text) != 0) return 2;
  return found.empty() ? 0 : 1;
}

int do_report(const Streams& s, const std::vector<std::string>& args) {
  Options o;
  std::string why = parse_options("report", args, o);
  if (!why.empty()) return usage(s, why);
  if (o.pos.size() > 1) return usage(s, "report takes at most one FILE");
  const std::string file = o.pos.empty() ? kDefaultFile : o.pos[0];
  Table table;
  if (int status = load_file(s.err, file, o.force, 1, table)) return status;
  // Dated at the run, as F1 dates its pages.
  std::time_t now = std::time(nullptr);
  std::tm when{};
  if (!localtime_r(&now, &when)) gmtime_r(&now, &when);
  return write_out(s, o.escp ? report_stream(table, when) : report_text(table, when));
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
  if (command == "--help" || command == "-h") return write_out(s, std::string(kUsage) + kHelp);
  if (command == "--version") return write_out(s, kVersion);
  if (command == "export") return do_export(s, args);
  if (command == "import") return do_import(s, args);
  if (command == "check") return do_check(s, args);
  if (command == "report") return do_report(s, args);
  if (command == "upload" || command == "download") return scanner_command(command, args, out, err);
  return usage(s, "unknown command \"" + command + "\"");
}

}  // namespace convert
