// tunelog-convert's command line: one table of the commands, the options
// each takes and how many arguments each option uses, one parser of it and
// one usage text made from it.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/formats.h"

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

// One command: its name, its synopsis for the usage (the text after
// "tunelog-convert ", a line end closing each line), the options it takes,
// and whether it talks to the scanner.
struct Command {
  std::string_view name;
  std::string_view synopsis;
  std::span<const std::string_view> options;
  bool scanner = false;
};

// Every command, in the order the usage lists them; nullptr for a name
// that is none of them.
std::span<const Command> commands();
const Command* find_command(std::string_view name);

// Parses args (the arguments after the command's name) into o; the usage
// error's text, or empty.  An argument that starts with "-" and is more
// than that is an option until a "--".
std::string parse_options(const Command& command, const std::vector<std::string>& args, Options& o);

// The usage lines of every command (the first after "Usage: "), or of the
// scanner's commands alone (under a line of its own "Usage:").
std::string usage_text(bool scanner_only = false);

// A usage error to err: why, the usage lines, where to read more; the exit
// status (2).
int usage(std::FILE* err, const std::string& why, bool scanner_only = false);

}  // namespace convert
