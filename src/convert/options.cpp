/*
 * Describes the command line in tables and derives both the parsing and the help from them. A
 * command lists the options it takes by name with its own help text; the name leads to kOptions,
 * which holds the value's form and the function that stores it in Options. parse_options walks the
 * arguments through these tables, while synopsis, usage_text and help_lines print from them, so an
 * option added to a command's list shows up in all of these. An option needs an entry in both
 * tables to be accepted.
 */
#include "convert/options.h"

#include <cstdint>

#include "convert/commands.h"
#include "formats/csv.h"

namespace convert {

namespace {

constexpr std::string_view kProgram = "tunelog-convert ";
constexpr std::string_view kIndent = "       ";  // under "Usage: "
constexpr std::size_t kWidth = 79;               // the longest line a synopsis makes where it can
constexpr std::size_t kHelpColumn = 25;          // where the help's explanations start

// Serves every option without a value and tells them apart by name. --text and --escp set the same
// field, so the later one given wins. A new flag needs a line here as well as in the tables, or it
// is accepted and does nothing.
bool set_flag(std::string_view name, const std::string&, Options& o) {
  if (name == "--force") o.force = true;
  if (name == "--lossy") o.lossy = true;
  if (name == "--renumber") o.renumber = true;
  if (name == "--dry-run") o.dry_run = true;
  if (name == "--merge") o.merge = true;
  if (name == "--csv") o.csv = true;
  if (name == "--text" || name == "--escp") o.escp = name == "--escp";
  return true;
}

// A false from a setter makes parse_options answer with the option's `needs` text, and here leaves
// the bank as it was: "0", "11" and "x" are all refused this way.
bool set_bank(std::string_view, const std::string& value, Options& o) {
  std::int64_t b = 0;
  if (!formats::parse_whole(value, 2, false, b) || b < 1 || b > 10) return false;
  o.bank = static_cast<int>(b);
  return true;
}

bool set_name(std::string_view, const std::string& value, Options& o) { return formats::parse_rr_fields(value, o.name); }

bool set_bank_by(std::string_view, const std::string& value, Options& o) {
  if (value != "tag" && value != "agency") return false;
  o.bank_by = value == "tag" ? formats::BankBy::tag : formats::BankBy::agency;
  return true;
}

bool set_out(std::string_view, const std::string& value, Options& o) {
  o.out = value;
  // Records that -o was given at all, so a command can tell that from its default.
  o.has_out = true;
  return true;
}

bool set_into(std::string_view, const std::string& value, Options& o) {
  o.into = value;
  o.has_into = true;
  return true;
}

bool set_target(std::string_view, const std::string& value, Options& o) {
  if (value != "bc125at" && value != "cubicsdr" && value != "sdrpp") return false;
  o.target = value;
  o.has_target = true;
  return true;
}

bool set_port(std::string_view, const std::string& value, Options& o) {
  o.port = value;
  return true;
}

// Every option of every command.
constexpr Option kOptions[] = {
    {"--force", "", false, "", set_flag},
    {"--lossy", "", false, "", set_flag},
    {"--renumber", "", false, "", set_flag},
    {"--dry-run", "", false, "", set_flag},
    {"--merge", "", false, "", set_flag},
    {"--csv", "", false, "", set_flag},
    {"--text", "", false, "", set_flag},
    {"--escp", "", false, "", set_flag},
    {"--bank", "N", false, "a bank number, 1 to 10", set_bank},
    {"--name", "FIELD[+FIELD...]", false, "fields joined by +: alpha, description, agency, tag", set_name},
    {"--bank-by", "tag|agency", false, "tag or agency", set_bank_by},
    {"-o", "OUT", true, "a file name", set_out},
    {"--into", "BOOKMARKS", true, "a file name", set_into},
    {"--target", "bc125at|cubicsdr|sdrpp", false, "a format: bc125at, cubicsdr or sdrpp", set_target},
    {"--port", "DEV", true, "a device", set_port},
};

// Shared by the commands that read a list. For import and download --force means replacing OUT
// instead, which is why help texts stand with the command and not in kOptions.
constexpr const char* kReadAnyFile = "read a FILE that is not a channel file as F3 does";

// The line breaks in help texts are set by hand, as help_entry indents but does not wrap. Text
// starts after 25 columns, so a line of more than 54 characters runs past 79.
constexpr CommandOption kExportOptions[] = {
    {"--bank", "bank N (1 to 10) only"},
    {"--into",
     "gqrx, cubicsdr, sdrpp: merge into that bookmark file,\n"
     "replacing its tags, groups or lists Bank 1 to Bank 10\n"
     "(with a ~ backup); close the program first"},
    {"--force", kReadAnyFile},
};
constexpr CommandOption kImportOptions[] = {
    {"-o", "the channel file to write (default: default.frq;\n'-': standard output)"},
    {"--force", "replace an existing OUT"},
    {"--lossy", "put \"?\" for a character code page 437 lacks"},
    {"--bank", "fill bank N's channels 1 to 40 in the source's order,\nkeeping OUT's other banks"},
    {"--renumber", "fill channels 1, 2, ... in the source's order"},
    {"--merge",
     "keep OUT's channels and put the source's in OUT's free\n"
     "channels, passing over frequencies OUT already has"},
    {"--name",
     "radioreference: the name from alpha, description,\n"
     "agency, tag, joined by + (default: alpha, else\n"
     "description)"},
    {"--bank-by", "radioreference: a bank for each tag or agency"},
    {"--dry-run", "the messages and the summary, nothing written"},
};
constexpr CommandOption kCheckOptions[] = {
    {"--target",
     "bc125at: frequencies the BC125AT cannot receive,\n"
     "names it changes; cubicsdr, sdrpp: frequencies no\n"
     "export writes, names SDR++ makes unique"},
    {"--force", kReadAnyFile},
};
// The `true` joins --escp to the option before it, so the synopsis shows [--text | --escp]; the
// two must stay next to each other in this order.
constexpr CommandOption kReportOptions[] = {
    {"--text", "as plain UTF-8 text (the default)"},
    {"--escp", "as the bytes F1 sends to a dot-matrix printer", true},
    {"--force", kReadAnyFile},
};
constexpr CommandOption kDownloadOptions[] = {
    {"--port", "the scanner's serial port (default: the one found)"},
    {"-o", "the file to write (default: default.frq; '-': standard\noutput)"},
    {"--force", "replace an existing OUT"},
    {"--csv", "all 500 channels with every field as BC125AT CSV\n(to OUT, or standard output without -o)"},
};
constexpr CommandOption kUploadOptions[] = {
    {"--port", "the scanner's serial port (default: the one found)"},
    {"--csv", "FILE is a BC125AT CSV (a backup goes back this way)"},
    {"--dry-run", "list what would change, write nothing"},
};

// The two numbers are the least and the most arguments that are not options. A command whose least
// is 0 has a null too_few message, which is never reached; raising the number means writing the
// message too, since parse_options makes a string of it. The order here is the order in the usage
// and the help.
constexpr Command kCommands[] = {
    {"export", "FORMAT [FILE]", "FILE (default: default.frq) in FORMAT to standard\noutput", kExportOptions, 1, 2,
     "export needs a FORMAT", "export takes a FORMAT and at most one FILE", export_command},
    {"import", "FORMAT SOURCE", "SOURCE ('-': standard input) into a channel file", kImportOptions, 2, 2,
     "import takes a FORMAT and a SOURCE", "import takes a FORMAT and a SOURCE", import_command},
    {"check", "[FILE]",
     "list shared frequencies, names another program\n"
     "would cut or change, frequencies outside 25 to\n"
     "1300 MHz",
     kCheckOptions, 0, 1, nullptr, "check takes at most one FILE", check_command},
    {"report", "[FILE]", "the four-page report to standard output:", kReportOptions, 0, 1, nullptr,
     "report takes at most one FILE", report_command},
    {"download", "", "the BC125AT's channels into a channel file", kDownloadOptions, 0, 0, nullptr,
     "download takes no FILE (-o OUT names the file to write)", download_command},
    {"upload", "[FILE]",
     "FILE (default: default.frq) to the BC125AT, writing\n"
     "only the channels that differ; what the scanner held\n"
     "is saved first in a new bc125at-backup-DATE-TIME.csv",
     kUploadOptions, 0, 1, nullptr, "upload takes at most one FILE", upload_command},
};

// For "--bank" this gives "--bank N"; a flag, whose value form is empty, stays bare.
std::string with_value(const CommandOption& option) {
  const Option* o = find_option(option.name);
  std::string s(option.name);
  // Appended piece by piece: " " + std::string draws a false -Wrestrict
  // from g++ 12 at -O3.
  if (o && !o->value.empty()) {
    s += ' ';
    s += o->value;
  }
  return s;
}

// A help line: `head` padded to the help's column, then the text, its
// further lines under the first; a head too long for the column stands
// alone above.
std::string help_entry(const std::string& head, std::string_view text) {
  std::string out = head;
  // At least two spaces part head and text: a head of 23 characters is still padded to column 25,
  // one of 24 puts the text on the next line.
  if (out.size() + 2 > kHelpColumn) out += "\n" + std::string(kHelpColumn, ' ');
  else out += std::string(kHelpColumn - out.size(), ' ');
  for (char c : text) {
    out += c;
    if (c == '\n') out += std::string(kHelpColumn, ' ');
  }
  return out + "\n";
}

}  // namespace

std::span<const Command> commands() { return kCommands; }

// Names must match whole; no shortened form is taken. The pointer leads into a constant table, so
// it stays good for the whole run and is not to be freed.
const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands)
    if (command.name == name) return &command;
  return nullptr;
}

// Looks through the options of all commands, so finding one here does not mean that a given
// command takes it; parse_options checks the command's own list first.
const Option* find_option(std::string_view name) {
  for (const Option& option : kOptions)
    if (option.name == name) return &option;
  return nullptr;
}

// Returns an empty string on success, else the message for the user. Options are stored as they
// are met, so after an error `o` may be partly filled. An option given twice keeps its later
// value.
std::string parse_options(const Command& command, const std::vector<std::string>& args, Options& o) {
  bool options = true;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    // A lone "-" is shorter than two characters and so counts as an argument, which lets it stand
    // for standard input. After "--" everything does, even a name that begins with a dash.
    if (!options || a.size() < 2 || a[0] != '-') {
      o.pos.push_back(a);
      continue;
    }
    if (a == "--") {
      options = false;
      continue;
    }
    const Option* option = nullptr;
    // An option that exists but belongs to another command is found in no entry here and is
    // reported as unknown: "check --bank 1" ends that way.
    for (const CommandOption& taken : command.options)
      if (taken.name == a) option = find_option(taken.name);
    if (!option) return "unknown option \"" + a + "\" for " + std::string(command.name);
    std::string value;
    const std::string needs = std::string(option->name) + " needs " + std::string(option->needs);
    if (!option->value.empty()) {
      // needs_text refuses an empty value at once; for the other options an empty value goes on to
      // the setter, which judges it.
      if (k + 1 >= args.size() || (option->needs_text && args[k + 1].empty())) return needs;
      // The next argument is taken whatever it looks like, so "-o -" works, and "-o --force" names
      // a file "--force". The step of k keeps it from being read again as an option.
      value = args[++k];
    }
    if (!option->apply(option->name, value, o)) return needs;
  }
  // Counted after the loop, so a bad option is reported before a missing or surplus argument.
  if (o.pos.size() < command.least) return command.too_few;
  if (o.pos.size() > command.most) return command.too_many;
  return "";
}

std::string synopsis(const Command& command, std::string_view first_prefix) {
  std::vector<std::string> words{std::string(command.name)};
  if (!command.args.empty()) words.emplace_back(command.args);
  for (const CommandOption& option : command.options) {
    // Reopens the bracket of the word before and puts the option inside it. The tests make sure
    // there is such a bracket and that the command's name is not touched.
    if (option.or_previous && words.size() > 1 && words.back().back() == ']') {
      words.back().pop_back();
      words.back() += " | " + with_value(option) + "]";
    } else {
      std::string word(1, '[');
      word += with_value(option);
      words.push_back(word + "]");
    }
  }
  const std::string first = std::string(first_prefix) + std::string(kProgram);
  // Further lines start under the first option, as the import synopsis
  // always had them.
  const std::string under(first.size() + command.name.size() + 1, ' ');
  std::string out = first + words[0];
  std::size_t line_start = 0;
  for (std::size_t k = 1; k < words.size(); ++k) {
    // The 1 is the space before the word. Words are never split, so "[--bank-by tag|agency]" moves
    // down whole. The first word after the name stays beside it even when too long, hence k > 1.
    if (out.size() - line_start + 1 + words[k].size() > kWidth && k > 1) {
      out += "\n";
      line_start = out.size();
      out += under + words[k];
    } else {
      out += " " + words[k];
    }
  }
  return out + "\n";
}

std::string usage_text() {
  std::string out;
  // out is empty for the first command alone, which gets "Usage: "; the others get spaces of the
  // same width, so all program names line up.
  for (const Command& command : kCommands) out += synopsis(command, out.empty() ? "Usage: " : kIndent);
  return out + std::string(kIndent) + std::string(kProgram) + "--help | --version\n";
}

std::string help_lines() {
  std::string out;
  for (const Command& command : kCommands) {
    std::string head(2, ' ');
    head += command.name;
    if (!command.args.empty()) {
      head += ' ';
      head += command.args;
    }
    // "  export FORMAT [FILE]" is 22 characters, so its text starts on the same line, three spaces
    // on.
    out += help_entry(head, command.help);
    for (const CommandOption& option : command.options) {
      std::string line(6, ' ');
      line += with_value(option);
      out += help_entry(line, option.help);
    }
  }
  return out;
}

int usage(std::FILE* err, const std::string& why, std::string_view command) {
  // An empty or unknown command shows the usage of all commands, a known one just its own.
  const Command* own = command.empty() ? nullptr : find_command(command);
  const std::string lines = own ? synopsis(*own) : usage_text();
  // No newline stands before "Try", because both kinds of usage text end with their own.
  std::fprintf(err, "tunelog-convert: %s\n%sTry 'tunelog-convert --help'.\n", why.c_str(), lines.c_str());
  return 2;
}

}  // namespace convert
