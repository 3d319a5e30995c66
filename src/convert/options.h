// tunelog-convert's command line: one table of the commands (the options
// each takes, how many other arguments, the function that does it), one
// parser of it and one usage text made from it.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/formats.h"
#include "scanner/setup.h"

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

// One option: its name, whether it takes the next argument as its value,
// and what it does with that value: the usage error's text, or empty.
struct Option {
  std::string_view name;
  bool takes_value = false;
  bool needs_text = false;        // an empty value counts as none
  const char* missing = nullptr;  // the usage error when the value is not there
  std::string (*apply)(std::string_view name, const std::string& value, Options& o) = nullptr;
};

// Where a command reads and writes, and where it looks for the scanner.
struct Streams {
  std::FILE* in;
  std::FILE* out;
  std::FILE* err;
  scanner::ScannerSetup setup;
};

// One command: its name, its synopsis for the usage (the text after
// "tunelog-convert ", a line end closing each line), the options it takes,
// whether it talks to the scanner (its usage errors then list the
// scanner's commands alone), how many arguments it takes besides the
// options and the usage error for fewer or more, and what runs it once
// they are right (the exit status).
struct Command {
  std::string_view name;
  std::string_view synopsis;
  std::span<const std::string_view> options;
  bool scanner;
  std::size_t least, most;
  const char* too_few;
  const char* too_many;
  int (*run)(const Streams& s, const Options& o);
};

// Every command, in the order the usage lists them; nullptr for a name
// that is none of them.
std::span<const Command> commands();
const Command* find_command(std::string_view name);

// Parses args (the arguments after the command's name) into o and checks
// their number; the usage error's text, or empty.  An argument that starts
// with "-" and is more than that is an option until a "--".
std::string parse_options(const Command& command, const std::vector<std::string>& args, Options& o);

// The usage lines of every command (the first after "Usage: "), or of the
// scanner's commands alone (under a line of its own "Usage:").
std::string usage_text(bool scanner_only = false);

// A usage error to err: why, the usage lines, where to read more; the exit
// status (2).
int usage(std::FILE* err, const std::string& why, bool scanner_only = false);

}  // namespace convert
