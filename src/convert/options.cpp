#include "convert/options.h"

#include <array>
#include <cstdint>

#include "convert/commands.h"
#include "formats/csv.h"

namespace convert {

namespace {

constexpr std::string_view kProgram = "tunelog-convert ";
constexpr std::string_view kIndent = "       ";

std::string set_flag(std::string_view name, const std::string&, Options& o) {
  if (name == "--force") o.force = true;
  if (name == "--lossy") o.lossy = true;
  if (name == "--renumber") o.renumber = true;
  if (name == "--dry-run") o.dry_run = true;
  if (name == "--merge") o.merge = true;
  if (name == "--csv") o.csv = true;
  if (name == "--text" || name == "--escp") o.escp = name == "--escp";
  return "";
}

std::string set_bank(std::string_view, const std::string& value, Options& o) {
  std::int64_t b = 0;
  if (!formats::parse_whole(value, 2, false, b) || b < 1 || b > 10) return "--bank needs a bank number, 1 to 10";
  o.bank = static_cast<int>(b);
  return "";
}

std::string set_name(std::string_view, const std::string& value, Options& o) {
  if (!formats::parse_rr_fields(value, o.name)) return "--name needs fields joined by +: alpha, description, agency, tag";
  return "";
}

std::string set_bank_by(std::string_view, const std::string& value, Options& o) {
  if (value != "tag" && value != "agency") return "--bank-by needs tag or agency";
  o.bank_by = value == "tag" ? formats::BankBy::tag : formats::BankBy::agency;
  return "";
}

std::string set_out(std::string_view, const std::string& value, Options& o) {
  o.out = value;
  o.has_out = true;
  return "";
}

std::string set_into(std::string_view, const std::string& value, Options& o) {
  o.into = value;
  o.has_into = true;
  return "";
}

std::string set_target(std::string_view, const std::string& value, Options& o) {
  o.target = value;
  if (o.target != "bc125at" && o.target != "cubicsdr" && o.target != "sdrpp")
    return "check --target knows bc125at, cubicsdr and sdrpp";
  o.has_target = true;
  return "";
}

std::string set_port(std::string_view, const std::string& value, Options& o) {
  o.port = value;
  return "";
}

// Every option of every command.
constexpr Option kOptions[] = {
    {"--force", false, false, nullptr, set_flag},
    {"--lossy", false, false, nullptr, set_flag},
    {"--renumber", false, false, nullptr, set_flag},
    {"--dry-run", false, false, nullptr, set_flag},
    {"--merge", false, false, nullptr, set_flag},
    {"--csv", false, false, nullptr, set_flag},
    {"--text", false, false, nullptr, set_flag},
    {"--escp", false, false, nullptr, set_flag},
    {"--bank", true, false, "--bank needs a bank number, 1 to 10", set_bank},
    {"--name", true, false, "--name needs fields joined by +: alpha, description, agency, tag", set_name},
    {"--bank-by", true, false, "--bank-by needs tag or agency", set_bank_by},
    {"-o", true, true, "-o needs a file name", set_out},
    {"--into", true, true, "--into needs a file name", set_into},
    {"--target", true, false, "--target needs a format", set_target},
    {"--port", true, true, "--port needs a device", set_port},
};

const Option* find_option(std::string_view name) {
  for (const Option& option : kOptions)
    if (option.name == name) return &option;
  return nullptr;
}

constexpr std::string_view kExportOptions[] = {"--force", "--bank", "--into"};
constexpr std::string_view kImportOptions[] = {"--force", "--lossy", "--renumber", "--dry-run", "--merge",
                                               "--name",  "--bank-by", "-o",      "--bank"};
constexpr std::string_view kCheckOptions[] = {"--force", "--target"};
constexpr std::string_view kReportOptions[] = {"--force", "--text", "--escp"};
constexpr std::string_view kDownloadOptions[] = {"--port", "--csv", "--force", "-o"};
constexpr std::string_view kUploadOptions[] = {"--port", "--csv", "--dry-run"};

constexpr Command kCommands[] = {
    {"export", "export FORMAT [FILE] [--bank N] [--into BOOKMARKS] [--force]\n", kExportOptions, false, 1, 2,
     "export needs a FORMAT", "export takes a FORMAT and at most one FILE", export_command},
    {"import",
     "import FORMAT SOURCE [-o OUT] [--force] [--lossy] [--bank N] [--renumber] [--merge]\n"
     "                       [--name FIELD[+FIELD...]] [--bank-by tag|agency] [--dry-run]\n",
     kImportOptions, false, 2, 2, "import takes a FORMAT and a SOURCE", "import takes a FORMAT and a SOURCE",
     import_command},
    {"check", "check [FILE] [--target bc125at|cubicsdr|sdrpp] [--force]\n", kCheckOptions, false, 0, 1, nullptr,
     "check takes at most one FILE", check_command},
    {"report", "report [--text | --escp] [FILE] [--force]\n", kReportOptions, false, 0, 1, nullptr,
     "report takes at most one FILE", report_command},
    {"download", "download [--port DEV] [-o OUT] [--force] [--csv]\n", kDownloadOptions, true, 0, 0, nullptr,
     "download takes no FILE (-o OUT names the file to write)", download_command},
    {"upload", "upload [FILE] [--port DEV] [--csv] [--dry-run]\n", kUploadOptions, true, 0, 1, nullptr,
     "upload takes at most one FILE", upload_command},
};

// A synopsis's lines, the first after "tunelog-convert ", the others
// under the command's name.
std::string synopsis_lines(std::string_view first_prefix, std::string_view synopsis) {
  std::string out;
  bool first = true;
  while (!synopsis.empty()) {
    const std::size_t end = synopsis.find('\n') + 1;
    out += first ? std::string(first_prefix) + std::string(kProgram) : std::string(kIndent);
    out += synopsis.substr(0, end);
    synopsis.remove_prefix(end);
    first = false;
  }
  return out;
}

}  // namespace

std::span<const Command> commands() { return kCommands; }

const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands)
    if (command.name == name) return &command;
  return nullptr;
}

std::string parse_options(const Command& command, const std::vector<std::string>& args, Options& o) {
  bool options = true;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (!options || a.size() < 2 || a[0] != '-') {
      o.pos.push_back(a);
      continue;
    }
    if (a == "--") {
      options = false;
      continue;
    }
    const Option* option = nullptr;
    for (std::string_view name : command.options)
      if (name == a) option = find_option(name);
    if (!option) return "unknown option \"" + a + "\" for " + std::string(command.name);
    std::string value;
    if (option->takes_value) {
      if (k + 1 >= args.size() || (option->needs_text && args[k + 1].empty())) return option->missing;
      value = args[++k];
    }
    std::string why = option->apply(option->name, value, o);
    if (!why.empty()) return why;
  }
  if (o.pos.size() < command.least) return command.too_few;
  if (o.pos.size() > command.most) return command.too_many;
  return "";
}

std::string usage_text(bool scanner_only) {
  std::string out = scanner_only ? "Usage:\n" : "";
  for (const Command& command : kCommands) {
    if (scanner_only && !command.scanner) continue;
    out += synopsis_lines(out.empty() ? "Usage: " : kIndent, command.synopsis);
  }
  if (!scanner_only) out += std::string(kIndent) + std::string(kProgram) + "--help | --version\n";
  return out;
}

int usage(std::FILE* err, const std::string& why, bool scanner_only) {
  std::fprintf(err, "tunelog-convert: %s\n%sTry 'tunelog-convert --help'.\n", why.c_str(), usage_text(scanner_only).c_str());
  return 2;
}

}  // namespace convert
