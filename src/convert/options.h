// tunelog-convert's command line: one table of the commands (the options
// each takes with its line of the help, how many other arguments, the
// function that does it), one parser of it, and the synopses and the
// help's option lines made from it.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/formats.h"
#include "scanner/session.h"

namespace convert {

// What the arguments of one command gave; an option it does not take
// leaves its field as it is here.
struct Options {
  std::vector<std::string> pos;  // everything that is not an option, and all after "--"
  bool force = false, lossy = false, renumber = false, dry_run = false, escp = false, merge = false, csv = false;
  int bank = 0;
  std::vector<formats::RrField> name;
  formats::BankBy bank_by = formats::BankBy::none;
  std::string out, into, target, port;
  bool has_out = false, has_into = false, has_target = false;
};

// One option as the parser knows it, the same for every command that
// takes it: its name; the name of its value in the synopses and the help
// ("N", "OUT"), empty for a flag; whether an empty value counts as none;
// what the value must be, which makes the usage error "NAME needs NEEDS"
// for a value that is missing or wrong; and what it does with the value
// (false: not one it takes).
struct Option {
  std::string_view name;
  std::string_view value;
  bool needs_text = false;
  std::string_view needs;
  bool (*apply)(std::string_view name, const std::string& value, Options& o) = nullptr;
};

// One option of one command: its line in the help (line ends between the
// lines of a longer one), and whether it shares the brackets of the one
// before as the other choice ("[--text | --escp]").
struct CommandOption {
  std::string_view name;
  std::string_view help;
  bool or_previous = false;
};

// Where a command reads and writes, and where it looks for the scanner.
struct Streams {
  std::FILE* in;
  std::FILE* out;
  std::FILE* err;
  scanner::ScannerSetup setup;
};

// One command: its name, its other arguments as the synopsis shows them
// ("FORMAT [FILE]"), its line in the help, the options it takes in the
// order the synopsis and the help show them, how many arguments it takes
// besides the options and the usage error for fewer or more, and what
// runs it once they are right (the exit status).
struct Command {
  std::string_view name;
  std::string_view args;
  std::string_view help;
  std::span<const CommandOption> options;
  std::size_t least, most;
  const char* too_few;
  const char* too_many;
  int (*run)(const Streams& s, const Options& o);
};

// Every command, in the order the usage lists them; nullptr for a name
// that is none of them.
std::span<const Command> commands();
const Command* find_command(std::string_view name);

// The option of that name, whichever command takes it; nullptr for none.
const Option* find_option(std::string_view name);

// Parses args (the arguments after the command's name) into o and checks
// their number; the usage error's text, or empty.  An argument that starts
// with "-" and is more than that is an option until a "--".
std::string parse_options(const Command& command, const std::vector<std::string>& args, Options& o);

// One command's synopsis, as lines that each end with a line end: the
// first after `first_prefix` and "tunelog-convert ", the others under its
// first option, none longer than 79 characters where a word allows.
std::string synopsis(const Command& command, std::string_view first_prefix = "Usage: ");

// The synopses of every command (the first after "Usage: "), then the
// line of --help and --version.
std::string usage_text();

// The help's lines of every command and its options: "  NAME ARGS" with
// the command's help, each option under it with its own.
std::string help_lines();

// A usage error to err: why, the synopsis of the command named (of every
// command where none is), where to read more; the exit status (2).
int usage(std::FILE* err, const std::string& why, std::string_view command = {});

}  // namespace convert
