// tunelog-convert's one table of commands and options against what is
// made of it and what is written beside it: the help's option lines, the
// synopses of the usage, the man page and the README, and each usage
// error's words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "convert/cli.h"
#include "convert/options.h"
#include "harness/command_output.h"
#include "harness/scratch.h"

namespace {

using harness::CommandResult;

CommandResult run(const std::vector<std::string>& args) { return harness::run_convert(args); }

// A value each option takes, to try it with.
const std::map<std::string, std::string> kGoodValue = {
    {"--bank", "3"},  {"--name", "alpha+tag"},   {"--bank-by", "tag"}, {"-o", "out.frq"},
    {"--into", "b.csv"}, {"--target", "bc125at"}, {"--port", "/dev/ttyACM0"},
};

// Whether command takes option (with a good value where it needs one),
// given the fewest other arguments it needs.
std::string parse_with(const convert::Command& command, const std::string& option) {
  std::vector<std::string> args{option};
  const convert::Option* o = convert::find_option(option);
  if (o && !o->value.empty()) args.push_back(kGoodValue.count(option) ? kGoodValue.at(option) : "?");
  for (std::size_t k = 0; k < command.least; ++k) args.push_back(k == 0 ? "chirp" : "x.csv");
  convert::Options parsed;
  return convert::parse_options(command, args, parsed);
}

// The help's option lines, command by command: "  NAME ..." starts a
// command, "      -..." is one of its options.
std::map<std::string, std::vector<std::string>> help_options(const std::string& help) {
  std::map<std::string, std::vector<std::string>> found;
  std::istringstream lines(help);
  std::string line, command;
  while (std::getline(lines, line)) {
    if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ')
      command = line.substr(2, line.find(' ', 2) - 2);
    else if (line.compare(0, 7, "      -") == 0 && !command.empty())
      found[command].push_back(line.substr(6, line.find(' ', 6) - 6));
  }
  return found;
}

TEST(OptionTable, EveryOptionHasAHelpLineAndEveryHelpLineIsAccepted) {
  const CommandResult help = run({"--help"});
  ASSERT_EQ(help.status, 0);
  const auto in_help = help_options(help.out);
  std::size_t options = 0;
  for (const convert::Command& command : convert::commands()) {
    SCOPED_TRACE(std::string(command.name));
    std::vector<std::string> table;
    for (const convert::CommandOption& o : command.options) table.emplace_back(o.name);
    ASSERT_TRUE(in_help.count(std::string(command.name))) << help.out;
    EXPECT_EQ(in_help.at(std::string(command.name)), table) << help.out;
    for (const std::string& option : in_help.at(std::string(command.name))) {
      EXPECT_EQ(parse_with(command, option), "") << option;
      ++options;
    }
    // An option of another command is refused by this one.
    for (const convert::Command& other : convert::commands()) {
      for (const convert::CommandOption& o : other.options) {
        if (std::find(table.begin(), table.end(), std::string(o.name)) != table.end()) continue;
        EXPECT_EQ(parse_with(command, std::string(o.name)),
                  "unknown option \"" + std::string(o.name) + "\" for " + std::string(command.name));
      }
    }
  }
  EXPECT_EQ(options, 24u);
  // download's --port, once left out of the help.
  EXPECT_NE(help.out.find("  download               the BC125AT's channels into a channel file\n"
                          "      --port DEV         the scanner's serial port (default: the one found)\n"),
            std::string::npos)
      << help.out;
  // No line of the help or of the usage is wider than a terminal.
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

// The synopses as the usage prints them, each command's on one line.
std::vector<std::string> synopses_one_line() {
  std::vector<std::string> out;
  std::istringstream lines(convert::usage_text());
  for (std::string line; std::getline(lines, line);) {
    const std::size_t start = line.find_first_not_of(' ', line.compare(0, 7, "Usage: ") == 0 ? 7 : 0);
    const std::string text = line.substr(start);
    if (text.rfind("tunelog-convert ", 0) == 0 || out.empty())
      out.push_back(text);
    else
      out.back() += " " + text;
  }
  return out;
}

// The arguments of a man page macro line, quotes taken as groff takes them.
std::vector<std::string> macro_args(const std::string& rest) {
  std::vector<std::string> args;
  std::size_t k = 0;
  while (k < rest.size()) {
    if (rest[k] == ' ') {
      ++k;
      continue;
    }
    std::string arg;
    if (rest[k] == '"') {
      ++k;
      while (k < rest.size() && rest[k] != '"') arg += rest[k++];
      ++k;
    } else {
      while (k < rest.size() && rest[k] != ' ') arg += rest[k++];
    }
    args.push_back(arg);
  }
  return args;
}

// The man page's SYNOPSIS as text: .B and .I join their words with
// blanks, the alternating macros (.RB, .IR, ...) with nothing, and .br
// ends a line.
std::vector<std::string> man_synopses(const std::string& page) {
  std::vector<std::string> out;
  std::istringstream lines(page);
  bool in = false;
  std::string current;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(".SH", 0) == 0) {
      if (in) break;
      in = line == ".SH SYNOPSIS";
      continue;
    }
    if (!in) continue;
    for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
    if (line == ".br") {
      out.push_back(current);
      current.clear();
      continue;
    }
    const std::size_t space = line.find(' ');
    const std::string macro = line.substr(0, space);
    const std::vector<std::string> args = macro_args(space == std::string::npos ? "" : line.substr(space + 1));
    const bool blanks = macro == ".B" || macro == ".I";
    std::string piece;
    for (const std::string& a : args) piece += (blanks && !piece.empty() ? " " : "") + a;
    current += (current.empty() ? "" : " ") + piece;
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

TEST(OptionTable, TheManPagesSynopsisIsTheUsagesOne) {
  const std::string page = headless::read_file(std::string(TUNELOG_SOURCE_DIR) + "/man/tunelog-convert.1");
  EXPECT_EQ(man_synopses(page), synopses_one_line());
  EXPECT_EQ(synopses_one_line().back(), "tunelog-convert --help | --version");
}

// The README's block of synopses, each command's on one line, its
// comments left out.
std::vector<std::string> readme_synopses(const std::string& readme) {
  std::vector<std::string> out;
  const std::size_t start = readme.find("```\ntunelog-convert export ");
  if (start == std::string::npos) return out;
  std::istringstream lines(readme.substr(start + 4, readme.find("```", start + 4) - start - 4));
  for (std::string line; std::getline(lines, line);) {
    line = line.substr(0, line.find(" #"));
    std::string words;
    std::istringstream split(line);
    for (std::string w; split >> w;) words += (words.empty() ? "" : " ") + w;
    if (words.empty()) continue;
    if (line[0] == ' ' && !out.empty())
      out.back() += " " + words;
    else
      out.push_back(words);
  }
  return out;
}

TEST(OptionTable, TheReadmesSynopsesAreTheUsagesOnes) {
  const std::string readme = headless::read_file(std::string(TUNELOG_SOURCE_DIR) + "/README.md");
  EXPECT_EQ(readme_synopses(readme), synopses_one_line());
}

// A usage error names what is wrong and shows the synopsis of its own
// command alone; without a command it shows them all.
TEST(OptionTable, AUsageErrorShowsItsOwnCommandsSynopsis) {
  struct Case {
    std::vector<std::string> args;
    const char* why;
    const char* command;  // whose synopsis follows; nullptr: every command's
  } cases[] = {
      {{}, "no command given", nullptr},
      {{"frobnicate"}, "unknown command \"frobnicate\"", nullptr},
      {{"import", "chirp", "a.csv", "--bank", "11"}, "--bank needs a bank number, 1 to 10", "import"},
      {{"import", "chirp", "a.csv", "--bank"}, "--bank needs a bank number, 1 to 10", "import"},
      {{"export", "chirp", "--bank", "x"}, "--bank needs a bank number, 1 to 10", "export"},
      {{"import", "chirp", "a.csv", "-o", ""}, "-o needs a file name", "import"},
      {{"check", "--target", "gqrx"}, "--target needs a format: bc125at, cubicsdr or sdrpp", "check"},
      {{"check", "--target"}, "--target needs a format: bc125at, cubicsdr or sdrpp", "check"},
      {{"download", "--port", ""}, "--port needs a device", "download"},
      {{"upload", "--merge"}, "unknown option \"--merge\" for upload", "upload"},
      {{"report", "a.frq", "b.frq"}, "report takes at most one FILE", "report"},
      {{"export", "csv"}, "unknown format \"csv\" for export (chirp, gqrx, bc125at, cubicsdr or sdrpp)", "export"},
      {{"import", "chirp", "a.csv", "--merge", "--renumber"},
       "--merge fills OUT's free channels; it takes no --renumber", "import"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const CommandResult r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const std::string lines = c.command ? convert::synopsis(*convert::find_command(c.command)) : convert::usage_text();
    EXPECT_EQ(r.err, "tunelog-convert: " + std::string(c.why) + "\n" + lines + "Try 'tunelog-convert --help'.\n");
  }
  EXPECT_EQ(convert::synopsis(*convert::find_command("upload")),
            "Usage: tunelog-convert upload [FILE] [--port DEV] [--csv] [--dry-run]\n");
  EXPECT_EQ(convert::synopsis(*convert::find_command("report")),
            "Usage: tunelog-convert report [FILE] [--text | --escp] [--force]\n");
}

}  // namespace
