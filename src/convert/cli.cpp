#include "convert/cli.h"

#include <string>
#include <vector>

#include "convert/files.h"
#include "convert/options.h"

namespace convert {

namespace {

// TUNELOG_VERSION comes from the build, the one place the version is set.
constexpr const char* kVersion = "tunelog-convert " TUNELOG_VERSION "\n";

constexpr const char* kHelp =
    "\n"
    "Moves TUNELOG's channel file (default.frq) to and from other programs'\n"
    "files, and prints its report for ordinary printers.\n"
    "\n"
    "  export FORMAT [FILE]   FILE (default: default.frq) in FORMAT to standard output\n"
    "      --bank N           bank N (1 to 10) only\n"
    "      --into BOOKMARKS   gqrx, cubicsdr, sdrpp: merge into that bookmark file,\n"
    "                         replacing its tags, groups or lists Bank 1 to Bank 10\n"
    "                         (with a ~ backup); close the program first\n"
    "  import FORMAT SOURCE   SOURCE ('-': standard input) into a channel file\n"
    "      -o OUT             the channel file to write (default: default.frq;\n"
    "                         '-': standard output)\n"
    "      --force            replace an existing OUT\n"
    "      --lossy            put \"?\" for a character code page 437 lacks\n"
    "      --bank N           fill bank N's channels 1 to 40 in the source's order,\n"
    "                         keeping OUT's other banks\n"
    "      --renumber         fill channels 1, 2, ... in the source's order\n"
    "      --merge            keep OUT's channels and put the source's in OUT's free\n"
    "                         channels, passing over frequencies OUT already has\n"
    "      --name FIELDS      radioreference: the name from alpha, description,\n"
    "                         agency, tag, joined by + (default: alpha, else description)\n"
    "      --bank-by WHAT     radioreference: a bank for each tag or agency\n"
    "      --dry-run          the messages and the summary, nothing written\n"
    "  check [FILE]           list shared frequencies, names another program\n"
    "                         would cut or change, frequencies outside 25 to 1300 MHz\n"
    "      --target bc125at   frequencies the BC125AT cannot receive, names it changes\n"
    "      --target cubicsdr  (or sdrpp) what that program would not get as it is\n"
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
    "                         is saved first in a new bc125at-backup-DATE-TIME.csv\n"
    "      --csv              FILE is a BC125AT CSV (a backup goes back this way)\n"
    "      --dry-run          list what would change, write nothing\n"
    "      --port DEV         the scanner's serial port (default: the one found)\n"
    "  export, check and report refuse a FILE that is not a channel file (no\n"
    "  record, or a frequency line that is not a number alone); --force reads it\n"
    "  as F3 does.  upload refuses it always, and a list without a channel.\n"
    "\n"
    "FORMAT is chirp (CHIRP's generic CSV), gqrx (gqrx bookmarks.csv),\n"
    "bc125at (the bc125csv tool's BC125AT CSV), cubicsdr (CubicSDR's\n"
    "bookmarks.xml), sdrpp (SDR++'s frequency_manager_config.json; import also\n"
    "reads its bookmark export) or, for import only, radioreference (rr:\n"
    "RadioReference's frequency database CSV).\n"
    "\n"
    "Exit status: 0 done; 1 a file could not be read or written; 2 a usage\n"
    "error or bad input.  check: 0 nothing found, 1 findings, 2 trouble.\n";

}  // namespace

int run(int argc, const char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err,
        const scanner::ScannerSetup& setup) {
  const Streams s{in, out, err, setup};
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.empty()) return usage(s.err, "no command given");
  // --help and --version win wherever they stand before a "--".
  std::string name = args[0];
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h" || a == "--version") {
      name = a;
      break;
    }
  }
  args.erase(args.begin());
  if (name == "--help" || name == "-h") return write_stdout(s.out, s.err, usage_text() + kHelp);
  if (name == "--version") return write_stdout(s.out, s.err, kVersion);
  const Command* command = find_command(name);
  if (!command) return usage(s.err, "unknown command \"" + name + "\"");
  Options o;
  const std::string why = parse_options(*command, args, o);
  if (!why.empty()) return usage(s.err, why, command->scanner);
  return command->run(s, o);
}

}  // namespace convert
