/*
 * Turns an argument vector into one command's exit status. The arguments are copied to strings, a
 * request for help or the version is answered first, and otherwise the first argument is looked up
 * in the command table and the rest parsed into options for that command. A failed step returns
 * through usage() before the command has run. The record of missing locks is cleared just before
 * the command and read just after it, so that order has to stay.
 */
#include "convert/cli.h"

#include <string>
#include <vector>

#include "convert/files.h"
#include "convert/options.h"
#include "platform/file_lock.h"

namespace convert {

namespace {

// TUNELOG_VERSION comes from the build, the one place the version is set.
constexpr const char* kVersion = "tunelog-convert " TUNELOG_VERSION "\n";

// Printed between usage_text() and help_lines(), hence the blank line at each end.
constexpr const char* kIntro =
    "\n"
    "Moves TUNELOG's channel file (default.frq) to and from other programs'\n"
    "files, and prints its report for ordinary printers.\n"
    "\n";

// What the table's lines leave out; each command's options and their words
// come from the table (convert/options.cpp).
constexpr const char* kAfter =
    "  export, check and report refuse a FILE that is not a channel file (no\n"
    "  record, or a frequency line that is not a number alone); --force reads it\n"
    "  as F3 does.  upload refuses it always, a list without a channel the\n"
    "  scanner can take, and a channel file cut short.\n"
    "\n"
    "FORMAT is chirp (CHIRP's generic CSV), gqrx (gqrx bookmarks.csv),\n"
    "bc125at (the bc125csv tool's BC125AT CSV), cubicsdr (CubicSDR's\n"
    "bookmarks.xml), sdrpp (SDR++'s frequency_manager_config.json; import also\n"
    "reads its bookmark export) or, for import only, radioreference (rr:\n"
    "RadioReference's frequency database CSV).\n"
    "\n"
    "Exit status: 0 done; 1 no room in the list for what was found, or a file,\n"
    "port or scanner problem; 2 a usage error or input with nothing usable\n"
    "(man tunelog-convert has the rule).  check: 0 nothing found, 1 findings,\n"
    "2 trouble.\n";

}  // namespace

int run(int argc, const char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err,
        const scanner::ScannerSetup& setup) {
  const Streams s{in, out, err, setup};
  // With argc 0 the range is empty instead of starting past its end; with argc 3 it holds two
  // arguments.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.empty()) return usage(s.err, "no command given");
  // --help and --version win wherever they stand before a "--".
  std::string name = args[0];
  // "export --help" asks for help, while "export -- --help" leaves the word to the command.
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h" || a == "--version") {
      name = a;
      break;
    }
  }
  // From here on args holds only what follows the command's name.
  args.erase(args.begin());
  if (name == "--help" || name == "-h") return write_stdout(s.out, s.err, usage_text() + kIntro + help_lines() + kAfter);
  if (name == "--version") return write_stdout(s.out, s.err, kVersion);
  const Command* command = find_command(name);
  if (!command) return usage(s.err, "unknown command \"" + name + "\"");
  Options o;
  // An empty string means the options were parsed.
  const std::string why = parse_options(*command, args, o);
  if (!why.empty()) return usage(s.err, why, command->name);
  platform::forget_no_locks();
  // Kept in a variable so that the warning below follows the command's own output and leaves its
  // status unchanged.
  const int status = command->run(s, o);
  // Said once, however many files went unlocked.
  if (platform::no_locks_seen())
    std::fprintf(s.err, "tunelog-convert: this file system keeps no locks: another program's change could be lost\n");
  return status;
}

}  // namespace convert
