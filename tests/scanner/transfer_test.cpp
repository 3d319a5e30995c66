// tunelog-convert upload and download against the stand-in scanner: what
// reaches the scanner, what comes back, the backup, and every fault.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "convert/cli.h"
#include "scanner/backup.h"
#include "harness/channel_file.h"
#include "harness/command_output.h"
#include "harness/scratch.h"
#include "harness/standin_scanner.h"

namespace fs = std::filesystem;
using standin::filled;

namespace {

using Result = harness::CommandResult;
using harness::channel_file;

// The stream's bytes; the stream is closed.
std::string slurp(std::FILE* f) {
  std::string s = harness::read_back(f);
  std::fclose(f);
  return s;
}

// Short waits for the faults that wait; the command's own is 2 s.
scanner::ScannerSetup quick() {
  scanner::ScannerSetup s;
  s.deadline_ms = 300;
  s.sysfs = "/nonexistent";
  return s;
}

Result run(const std::string& command, std::vector<std::string> args, const scanner::ScannerSetup& setup = quick()) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Result r;
  std::vector<const char*> argv = {"tunelog-convert", command.c_str()};
  for (const std::string& a : args) argv.push_back(a.c_str());
  r.status = convert::run(static_cast<int>(argv.size()), argv.data(), nullptr, out, err, setup);
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

// The settings a program can change, field by field (the structure has
// padding).
bool same_line(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The sample list as the scanner holds it: names cut to 16 characters and
// the blanks the cut leaves dropped (the sample's names use only characters
// the scanner has).
std::string sample_as_scanner_holds_it() {
  std::string in = scratch::read_file(fs::path(TUNELOG_SAMPLES) / "default.frq");
  std::string out;
  std::size_t pos = 0;
  for (int line = 0; pos < in.size(); ++line) {
    std::size_t end = in.find('\n', pos);
    std::string text = in.substr(pos, end - pos);
    if (line % 2 == 0) {
      text = text.substr(0, 16);
      while (!text.empty() && text.back() == ' ') text.pop_back();
    }
    out += text + "\n";
    pos = end + 1;
  }
  return out;
}

// The backups in the current directory, oldest first (by the date, time
// and number in their names).
std::vector<std::string> backups() {
  std::vector<std::pair<std::string, std::string>> keyed;
  for (const auto& e : fs::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("bc125at-backup-", 0) != 0) continue;
    const int seq = name[30] == '-' ? std::stoi(name.substr(31)) : 1;
    keyed.push_back({name.substr(15, 15) + (seq < 10 ? "0" : "") + std::to_string(seq), name});
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> names;
  for (const auto& k : keyed) names.push_back(k.second);
  return names;
}

// Channels 41 to 50 of banks 1 and 3 hold something TUNELOG has no place for.
void fill_extra(standin::Scanner& s) {
  for (int n : {41, 45, 50, 141, 150})
    s.memory[n] = filled("Extra " + std::to_string(n), 1510000 + n, "NFM", 64, 3, 1, 1);
}

class ScannerCommand : public ::testing::Test {
 protected:
  scratch::ScratchDir dir{"scanner", scratch::ScratchDir::Cwd::Enter};
  standin::Scanner scanner;
  std::string port = scanner.port();

  Result upload(std::vector<std::string> args = {}) {
    args.push_back("--port");
    args.push_back(port);
    return run("upload", args);
  }
  Result download(std::vector<std::string> args = {}) {
    args.push_back("--port");
    args.push_back(port);
    return run("download", args);
  }
  // The stand-in's memory as the backup should hold it.
  std::string csv_of_scanner() {
    dir.write_file("x.frq", "");
    Result r = download({"--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    scanner.clear_commands();
    return r.out;
  }
};

TEST_F(ScannerCommand, RoundTripKeepsTheListAndTheScannersOwnChannels) {
  fill_extra(scanner);
  scanner.memory[7] = filled("Old", 1234500, "NFM", 64, 3, 1, 1);
  const auto before = scanner.memory;
  const std::string backup_expected = csv_of_scanner();
  dir.copy_sample("default.frq");

  Result up = upload();
  ASSERT_EQ(up.status, 0) << up.err;
  ASSERT_EQ(backups().size(), 1u);
  EXPECT_TRUE(has(up.err, "what the scanner held is saved in " + backups()[0] + "\n")) << up.err;
  EXPECT_TRUE(has(up.err, "read 500; written ")) << up.err;
  EXPECT_EQ(dir.read_file(backups()[0]), backup_expected);
  EXPECT_EQ(scanner.commands().back(), "EPG");
  EXPECT_FALSE(scanner.program_mode());
  for (int n : {41, 45, 50, 141, 150}) EXPECT_EQ(scanner.memory[n], before[n]) << n;
  for (const std::string& c : scanner.commands())
    for (int b = 0; b < 10; ++b)
      for (int i = 41; i <= 50; ++i) {
        const std::string idx = std::to_string(50 * b + i);
        EXPECT_NE(c.rfind("CIN," + idx + ",", 0), 0u) << c;
        EXPECT_NE(c, "DCH," + idx);
      }
  // A channel given another frequency starts fresh, as does one that was
  // empty: AUTO, no tone, delay 2, not locked out, no priority.
  EXPECT_EQ(scanner.memory[7], filled(scanner.memory[7].name, scanner.memory[7].freq));
  EXPECT_EQ(scanner.memory[1], filled(scanner.memory[1].name, scanner.memory[1].freq));

  Result down = download({"-o", "back.frq"});
  ASSERT_EQ(down.status, 0) << down.err;
  EXPECT_EQ(dir.read_file("back.frq"), sample_as_scanner_holds_it());
  EXPECT_TRUE(has(down.err, "scanner channel 45 (bank 1, 45), \"Extra 45\" 151.0045 MHz: not kept")) << down.err;
  EXPECT_TRUE(has(down.err, "scanner channel 150 (bank 3, 50)")) << down.err;
  // The same rules as import: no replacing without --force.
  Result again = download({"-o", "back.frq"});
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(has(again.err, "back.frq exists; --force replaces it"));
  // With --force, the same channels leave the file and its ~ as they are.
  Result unchanged = download({"-o", "back.frq", "--force"});
  EXPECT_EQ(unchanged.status, 0) << unchanged.err;
  EXPECT_TRUE(has(unchanged.err, "tunelog-convert: back.frq is unchanged; nothing written\n")) << unchanged.err;
  EXPECT_FALSE(fs::exists(dir.file("back.frq~")));

  // Unchanged: read, no write, no new backup.
  scanner.clear_commands();
  const std::string backup = dir.read_file(backups()[0]);
  Result same = upload();
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(scanner.writes(), 0);
  EXPECT_EQ(scanner.commands().size(), 503u);  // MDL, PRG, 500 reads, EPG
  EXPECT_TRUE(has(same.err, "written 0, deleted 0, unchanged 400, not sent 0")) << same.err;
  EXPECT_EQ(backups().size(), 1u);

  // One channel edited: one write, read back once.
  std::string list = dir.read_file("default.frq");
  std::size_t at = list.find("County Sheriff");
  ASSERT_NE(at, std::string::npos);
  list.replace(at, 14, "County Marshal");
  dir.write_file("default.frq", list);
  scanner.clear_commands();
  Result one = upload();
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(scanner.writes(), 1);
  EXPECT_EQ(scanner.commands().size(), 505u);
  EXPECT_TRUE(has(one.err, "written 1, deleted 0, unchanged 399")) << one.err;
  // A new state, a new backup beside the first.
  ASSERT_EQ(backups().size(), 2u);
  EXPECT_EQ(dir.read_file(backups()[0]), backup);
  EXPECT_TRUE(has(one.err, "saved in " + backups()[1])) << one.err;

  // The backup puts everything back as it was before the first upload.
  dir.write_file("first.csv", backup_expected);
  Result restore = run("upload", {"first.csv", "--csv", "--port", port});
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(scanner.memory, before);
}

// The last channel of each bank is the scanner's 50(b-1)+40, and is kept;
// the one after it is not.
TEST_F(ScannerCommand, DownloadKeepsTheFortiethChannelOfEachBank) {
  for (int b = 1; b <= 10; ++b) {
    scanner.memory[50 * (b - 1) + 40] = filled("Forty " + std::to_string(b), 1500000 + 1000 * b);
    scanner.memory[50 * (b - 1) + 41] = filled("Past " + std::to_string(b), 1600000 + 1000 * b);
  }
  Result down = download({"-o", "forty.frq"});
  ASSERT_EQ(down.status, 0) << down.err;
  std::vector<std::string> lines;
  std::stringstream file(dir.read_file("forty.frq"));
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 800u);
  for (int b = 1; b <= 10; ++b) {
    const std::size_t n = static_cast<std::size_t>(40 * b);
    EXPECT_EQ(lines[2 * n - 2].substr(0, 8), "Forty " + std::to_string(b)) << b;
    EXPECT_NEAR(std::stod(lines[2 * n - 1]), 150.0 + 0.1 * b, 5e-5) << b;  // single precision, as F2 writes it
    EXPECT_TRUE(has(down.err, "scanner channel " + std::to_string(50 * (b - 1) + 41) + " (bank " +
                                  std::to_string(b) + ", 41), \"Past " + std::to_string(b)))
        << down.err;
  }
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Past", 0) == 0; }), 0);
}

// The one limit of every source: a BC125AT CSV past 16 MiB is bad input,
// as for import, and the scanner is not spoken to.
TEST_F(ScannerCommand, AnUploadCsvPastSixteenMibIsBadInputAndSendsNothing) {
  dir.write_file("huge.csv", std::string((16u << 20) + 1, '\n'));
  scanner.clear_commands();
  Result r = run("upload", {"huge.csv", "--csv", "--port", port});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err, "tunelog-convert: huge.csv: more than 16 MiB; nothing written\n");
  EXPECT_TRUE(scanner.commands().empty());
}

TEST_F(ScannerCommand, ClearedChannelsAreDeletedAndNamesEmptied) {
  scanner.memory[3] = filled("Gone", 1550000);
  scanner.memory[4] = filled("Named", 1560000, "FM", 128, -5, 1, 0);
  scanner.memory[53] = filled("Bank two", 1570000);
  dir.write_file("default.frq", channel_file({{4, "\n156.000000\n"}, {41, "Bank two\n157.000000\n"}}));
  Result r = upload();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(scanner.memory[3] == standin::Channel{});
  EXPECT_EQ(scanner.memory[4], filled("", 1560000, "FM", 128, -5, 1, 0));
  EXPECT_EQ(scanner.memory[51], filled("Bank two", 1570000));
  EXPECT_TRUE(scanner.memory[53] == standin::Channel{});
  std::vector<std::string> writes;
  for (const std::string& c : scanner.commands())
    if (c.rfind("DCH", 0) == 0 || std::count(c.begin(), c.end(), ',') > 1) writes.push_back(c);
  EXPECT_EQ(writes, (std::vector<std::string>{"DCH,3", "DCH,4", "CIN,4,,01560000,FM,128,-5,1,0",
                                              "CIN,51,Bank two,01570000,AUTO,0,2,0,0", "DCH,53"}));
  EXPECT_TRUE(has(r.err, "written 2, deleted 2")) << r.err;
}

TEST_F(ScannerCommand, FrequenciesOutsideTheBandsAreListedAndNotSent) {
  dir.write_file("default.frq", channel_file({{1, "Low\n20.000000\n"}, {2, "Ok\n155.000000\n"},
                                              {3, "Gap\n60.000000\n"}, {4, "High\n806.000000\n"}}));
  Result r = upload();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "channel 1 (scanner 1): 20.0000 MHz is outside the BC125AT's bands")) << r.err;
  EXPECT_TRUE(has(r.err, "channel 3 (scanner 3): 60.0000 MHz")) << r.err;
  EXPECT_TRUE(has(r.err, "channel 4 (scanner 4): 806.0000 MHz")) << r.err;
  EXPECT_TRUE(has(r.err, "written 1, deleted 0, unchanged 396, not sent 3")) << r.err;
  EXPECT_EQ(scanner.memory[2].freq, 1550000);
  EXPECT_TRUE(scanner.memory[1].freq == 0 && scanner.memory[3].freq == 0 && scanner.memory[4].freq == 0);
}

TEST_F(ScannerCommand, DryRunListsAndWritesNothing) {
  scanner.memory[2] = filled("Old", 1500000);
  dir.write_file("default.frq", channel_file({{1, "New\n155.000000\n"}}));
  Result r = upload({"--dry-run"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.err, "channel 1 (scanner 1): would write \"New\" 155.0000 MHz (now empty)")) << r.err;
  EXPECT_TRUE(has(r.err, "channel 2 (scanner 2): would delete (now \"Old\" 150.0000 MHz)")) << r.err;
  EXPECT_TRUE(has(r.err, "would write 1, delete 1; unchanged 398, not sent 0; nothing written")) << r.err;
  EXPECT_EQ(scanner.writes(), 0);
  EXPECT_EQ(scanner.commands().back(), "EPG");
  EXPECT_TRUE(backups().empty());
}

TEST_F(ScannerCommand, DownloadCsvHasEveryChannelWithEveryField) {
  scanner.memory[1] = filled("Fire", 1544300, "FM", 64, -10, 0, 1);
  scanner.memory[2] = filled("Harbor East", 1566500, "NFM", 128, 5, 1, 0);
  scanner.memory[3] = filled("Search", 4620000, "AUTO", 127, 0, 0, 0);
  scanner.memory[4] = filled("No tone", 4620000, "AM", 240, 2, 0, 0);
  scanner.memory[500] = filled("Last", 250000, "AUTO", 231, 2, 0, 0);
  Result r = download({"--csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find("\n5,") + 1),
            "Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority\n"
            "# Bank 1\n"
            "1,Fire,154.4300,FM,67.0 Hz,-10,no,yes\n"
            "2,Harbor East,156.6500,NFM,DCS 023,5,yes,no\n"
            "3,Search,462.0000,AUTO,search,0,no,no\n"
            "4,No tone,462.0000,AM,no tone,2,no,no\n");
  EXPECT_TRUE(has(r.out, "\n5,,,AUTO,none,2,yes,no\n"));
  EXPECT_TRUE(has(r.out, "\n# Bank 10\n451,,,AUTO"));
  EXPECT_TRUE(r.out.ends_with("\n500,Last,25.0000,AUTO,DCS 754,2,no,no\n"));
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 511);
  EXPECT_EQ(scanner.writes(), 0);
}

TEST_F(ScannerCommand, UploadCsvWritesEveryFieldItHolds) {
  scanner.memory[1] = filled("Keep", 1544300, "FM", 64, 3, 0, 1);
  dir.write_file("in.csv",
                 "Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority\n"
                 "1,Keep,154.4300,,,,yes,\n"        // only the lockout changes
                 "2,Two,155.5,nfm,DCS 023,-5,no,yes\n"
                 "45,Extra,156.0000\n");            // 41-50 too: a backup holds them
  Result r = run("upload", {"in.csv", "--csv", "--port", port});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(scanner.memory[1], filled("Keep", 1544300, "FM", 64, 3, 1, 1));
  EXPECT_EQ(scanner.memory[2], filled("Two", 1555000, "NFM", 128, -5, 0, 1));
  EXPECT_EQ(scanner.memory[45], filled("Extra", 1560000));
  EXPECT_TRUE(has(r.err, "written 3, deleted 0, unchanged 0")) << r.err;

  // Bad input: every problem named, nothing sent.
  dir.write_file("bad.csv",
                 "Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority\n"
                 "1,A,154.43,XM,,,,\n"
                 "2,B,154.43,,67.1 Hz,,,\n"
                 "3,C,154.43,,,7,,\n"
                 "501,D,154.43\n"
                 "4,Fire North Station 1,154.43\n"
                 "5,E,154.43\n"
                 "5,F,154.43\n");
  scanner.clear_commands();
  Result bad = run("upload", {"bad.csv", "--csv", "--port", port});
  EXPECT_EQ(bad.status, 2);
  for (const char* line :
       {"bad.csv:2: error: Modulation \"XM\"", "bad.csv:3: error: CTCSS/DCS \"67.1 Hz\"",
        "bad.csv:4: error: Delay \"7\"", "bad.csv:5: error: Channel \"501\"",
        "bad.csv:6: error: Name \"Fire North Station 1\"", "bad.csv:8: error: channel 5 is given again"})
    EXPECT_TRUE(has(bad.err, line)) << line << "\n" << bad.err;
  EXPECT_TRUE(scanner.commands().empty());
}

// ---- Faults ----

// Read as F3 reads it, another program's file would be a list of names
// with no frequencies: every channel of the scanner deleted.
TEST_F(ScannerCommand, AFileThatIsNotAChannelFileIsNeverUploaded) {
  dir.write_file("bookmarks.csv", "# Tag name          ;  color\nBank 1              ; #e6194b\n\n");
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--dry-run"}}) {
    std::vector<std::string> args{"bookmarks.csv"};
    args.insert(args.end(), extra.begin(), extra.end());
    Result r = upload(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(has(r.err, "bookmarks.csv:2: not a channel file")) << r.err;
    EXPECT_FALSE(has(r.err, "--force")) << r.err;
  }
  EXPECT_TRUE(scanner.commands().empty());
  EXPECT_TRUE(backups().empty());
}

// Files that would have emptied the scanner: an empty file, another
// program's CSV (each row starts with its number), a list without a
// channel.  Refused before the port is opened, the first bad line named.
TEST_F(ScannerCommand, WrongFilesNeverReachTheScanner) {
  scanner.memory[1] = filled("Keep", 1544300);
  scanner.memory[2] = filled("Also", 1555000, "NFM", 72, 2, 1, 0);
  const auto before = scanner.memory;
  dir.copy_sample("default.frq");
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const char* argv[] = {"tunelog-convert", "export", "chirp", "default.frq"};
  ASSERT_EQ(convert::run(4, argv, nullptr, out, err), 0);
  dir.write_file("club.csv", slurp(out));
  slurp(err);
  dir.write_file("empty.frq", "");
  dir.write_file("one-line.frq", "Fire\n");
  dir.write_file("none.frq", channel_file({}));
  dir.write_file("none.csv", "Channel,Name,Frequency\n1,,\n2,Named,\n");
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {{"empty.frq"}, "empty.frq: not a channel file: it holds no channel record"},
      {{"one-line.frq"}, "one-line.frq: not a channel file: it holds no channel record"},
      {{"club.csv"}, "club.csv:2: not a channel file: this frequency line is not a number"},
      {{"club.csv", "--dry-run"}, "club.csv:2: not a channel file"},
      {{"none.frq"}, "none.frq holds no channel: it would empty the scanner; nothing sent"},
      {{"none.csv", "--csv"}, "none.csv holds no channel: it would empty the scanner; nothing sent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Result r = upload(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(has(r.err, c.said)) << r.err;
  }
  EXPECT_TRUE(scanner.commands().empty());
  EXPECT_EQ(scanner.memory, before);
  EXPECT_TRUE(backups().empty());

  // A negative frequency is not sent, and the scanner's channel is kept.
  dir.write_file("negative.frq", channel_file({{1, "Keep\n-154.430000\n"}, {2, "Also\n155.500000\n"}}));
  Result neg = upload({"negative.frq"});
  EXPECT_EQ(neg.status, 1);
  EXPECT_TRUE(has(neg.err, "channel 1 (scanner 1): -154.4300 MHz is outside the BC125AT's bands")) << neg.err;
  EXPECT_TRUE(has(neg.err, "written 0, deleted 0, unchanged 399, not sent 1")) << neg.err;
  EXPECT_EQ(scanner.writes(), 0);
  EXPECT_EQ(scanner.memory, before);
}

// Lists that would empty the scanner all the same, or that say nothing of
// some of its channels.  Every channel outside the scanner's bands (a name
// and a year, a single negative frequency) is refused before the port
// opens, as an empty list is (exit 2); so is a file cut short (fewer than
// 400 records, or ending inside one), naming the channel where it ends.  A
// frequency line that is a number but gives none (1e39, 1e-400, forty
// nines: loaded as 0) is listed as not sent and its channel left as it is
// (exit 1), not deleted.
TEST_F(ScannerCommand, ListsThatWouldEmptyTheScannerOrSayNothingOfAChannelAreRefusedOrNotSent) {
  for (int n = 1; n <= 5; ++n) scanner.memory[n] = filled("Keep " + std::to_string(n), 1544300 + n * 100);
  const auto before = scanner.memory;
  dir.copy_sample("default.frq");
  const std::string sample = dir.read_file("default.frq");
  std::size_t end_of_69 = 0;
  for (int line = 0; line < 138; ++line) end_of_69 = sample.find('\n', end_of_69) + 1;
  dir.write_file("year.frq", channel_file({{1, "Notes\n2024\n"}}));
  dir.write_file("negative.frq", channel_file({{1, "Below\n-5\n"}}));
  dir.write_file("printf.frq", "Notes\n2024\n");
  dir.write_file("cut.frq", sample.substr(0, end_of_69));
  dir.write_file("cut-inside.frq", sample.substr(0, end_of_69) + "Half a record\n");
  dir.write_file("cut-mid-line.frq", sample.substr(0, end_of_69 + 5));
  struct Case {
    const char* file;
    const char* said;
  };
  const Case cases[] = {
      {"year.frq", "year.frq holds no channel the scanner can take (none in its bands): it would empty the scanner"},
      {"negative.frq", "negative.frq holds no channel the scanner can take"},
      {"printf.frq", "printf.frq is cut short: it ends before channel 2 (a channel file holds all 400); nothing sent"},
      {"cut.frq", "cut.frq is cut short: it ends before channel 70 (a channel file holds all 400); nothing sent"},
      {"cut-inside.frq", "cut-inside.frq is cut short: it ends inside channel 70"},
      {"cut-mid-line.frq", "cut-mid-line.frq is cut short: it ends inside channel 70"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--dry-run"}}) {
      std::vector<std::string> args{c.file};
      args.insert(args.end(), extra.begin(), extra.end());
      Result r = upload(args);
      EXPECT_EQ(r.status, 2);
      EXPECT_TRUE(has(r.err, c.said)) << r.err;
    }
  }
  EXPECT_TRUE(scanner.commands().empty()) << "the port is never opened";
  EXPECT_EQ(scanner.memory, before);
  EXPECT_TRUE(backups().empty());

  const std::string nines(40, '9');
  dir.write_file("unread.frq", channel_file({{1, "Big\n1e39\n"},
                                             {2, "Tiny\n1e-400\n"},
                                             {3, "Nines\n" + nines + "\n"},
                                             {4, "Zero\n-0.0\n"},
                                             {5, "Sent\n155.000000\n"}}));
  Result r = upload({"unread.frq"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(has(r.err, "channel 1 (scanner 1): the frequency line \"1e39\" gives no frequency the BC125AT can "
                         "take: not sent"))
      << r.err;
  EXPECT_TRUE(has(r.err, "channel 2 (scanner 2): the frequency line \"1e-400\"")) << r.err;
  EXPECT_TRUE(has(r.err, "channel 3 (scanner 3): the frequency line \"" + nines + "\"")) << r.err;
  EXPECT_FALSE(has(r.err, "channel 4 (scanner 4): the frequency line")) << "-0.0 says 0: " << r.err;
  EXPECT_TRUE(has(r.err, "written 1, deleted 1, unchanged 395, not sent 3")) << r.err;
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(scanner.memory[n], before[n]) << "channel " << n << " left as it is";
  EXPECT_TRUE(scanner.memory[4] == standin::Channel{}) << "a channel that says 0 is emptied";
  EXPECT_EQ(scanner.memory[5].freq, 1550000);

  // The restore's "$(ls -tr bc125at-backup-*.csv | head -n 1)" where there
  // is no backup: the empty name is said as such, not as ": cannot read".
  scanner.clear_commands();
  Result none = upload({"", "--csv"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "tunelog-convert: upload: the file name is empty (no backup bc125at-backup-*.csv here?); "
                      "nothing sent\n");
  EXPECT_TRUE(scanner.commands().empty());
}

// Another frequency in a channel makes a new channel: a lockout, tone or
// modulation of the old one would keep it from being heard.  A new name
// alone keeps them.
TEST_F(ScannerCommand, AReusedChannelStartsFreshARenamedOneKeepsItsFields) {
  scanner.memory[2] = filled("Repeater", 1469400, "NFM", 72, 5, 1, 1);  // locked out, CTCSS 88.5
  scanner.memory[3] = filled("Old name", 1550000, "FM", 64, 3, 1, 0);
  dir.write_file("default.frq", channel_file({{2, "Fireground 1\n154.280000\n"}, {3, "New name\n155.000000\n"}}));
  Result r = upload();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(scanner.memory[2], filled("Fireground 1", 1542800));
  EXPECT_EQ(scanner.memory[3], filled("New name", 1550000, "FM", 64, 3, 1, 0));
}

// Whatever name the scanner gave on a read goes back: into a backup that
// restores, and through a downloaded list unchanged.
TEST_F(ScannerCommand, NamesTheScannerGaveGoBackAsTheyAre) {
  scanner.memory[1] = filled("Fire_1+A;B:C=D", 1544300, "FM", 0, 2, 0, 0);
  scanner.memory[2] = filled("Say \"hi\" ~ {x}", 1555000);
  const auto before = scanner.memory;
  Result csv = download({"-o", "held.csv", "--csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  Result list = download({"-o", "held.frq"});
  ASSERT_EQ(list.status, 0) << list.err;
  scanner.memory[1] = filled("Other", 1544300);
  scanner.memory[2] = standin::Channel{};
  Result restore = upload({"held.csv", "--csv"});
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(scanner.memory, before);
  scanner.clear_commands();
  Result same = upload({"held.frq"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(scanner.writes(), 0) << same.err;
}

// Every state an upload found is kept in a file of its own, created new:
// three uploads that fail half way and one that works leave the scanner's
// first state, which restores exactly, however often the restore is run.
TEST_F(ScannerCommand, EveryBackupIsKeptAndTheFirstRestoresExactly) {
  fill_extra(scanner);
  scanner.memory[7] = filled("Old", 1234500, "NFM", 64, 3, 1, 1);
  const auto before = scanner.memory;
  const std::string first_state = csv_of_scanner();
  dir.copy_sample("default.frq");
  // Links where the next backups would be named: never written through.
  dir.write_file("mine.txt", "mine\n");
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now; t < now + 8; ++t) {
    std::tm when{};
    localtime_r(&t, &when);
    fs::create_symlink("mine.txt", scanner::backup_name(when, 1));
  }
  for (int round = 0; round < 3; ++round) {
    // Silent from the third write on.
    scanner.faults.silent_from = scanner.received() + 505;
    Result r = upload();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, "did not answer CIN,")) << r.err;
    scanner.faults.silent_from = 0;
  }
  Result good = upload();
  ASSERT_EQ(good.status, 0) << good.err;
  std::vector<std::string> kept = backups();
  ASSERT_EQ(kept.size(), 12u);  // the 8 links and 4 backups
  std::vector<std::string> files;
  for (const std::string& name : kept)
    if (!fs::is_symlink(name)) files.push_back(name);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(dir.read_file(files[0]), first_state);
  EXPECT_TRUE(has(good.err, "what the scanner held is saved in " + files[3])) << good.err;
  for (std::size_t k = 1; k < files.size(); ++k) EXPECT_NE(dir.read_file(files[k]), dir.read_file(files[k - 1]));
  EXPECT_EQ(dir.read_file("mine.txt"), "mine\n");

  for (int again = 0; again < 2; ++again) {
    Result restore = upload({files[0], "--csv"});
    EXPECT_EQ(restore.status, 0) << restore.err;
    EXPECT_EQ(scanner.memory, before);
  }
  // The first restore saved the state it found; the second found nothing
  // to change.
  EXPECT_EQ(backups().size(), 13u);
  // A state equal to the newest backup is not saved again: it is named.
  scanner.memory[7] = filled("Changed", 1500000);
  const std::size_t count = backups().size();
  scanner.faults.refuse_write_to = 7;
  Result refused = upload({files[0], "--csv"});
  EXPECT_EQ(refused.status, 1);
  Result once_more = upload({files[0], "--csv"});
  EXPECT_EQ(backups().size(), count + 1);
  std::string newest;
  for (const std::string& name : backups())
    if (!fs::is_symlink(name)) newest = name;
  EXPECT_TRUE(has(once_more.err, "what the scanner held is in " + newest + " already")) << once_more.err;
}

TEST_F(ScannerCommand, InTheMenuNothingChanges) {
  scanner.faults.in_menu = true;
  dir.copy_sample("default.frq");
  Result r = upload();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "the scanner is busy (in its menu?): leave the menu and try again")) << r.err;
  EXPECT_EQ(scanner.commands(), (std::vector<std::string>{"MDL", "PRG"}));
  EXPECT_TRUE(backups().empty());
}

TEST_F(ScannerCommand, ModelsOtherThanTheBc125atAreRefused) {
  dir.write_file("default.frq", channel_file({{1, "A\n155.000000\n"}}));
  scanner.faults.model = "BCD996XT";
  Result r = upload();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "is a BCD996XT, not a BC125AT")) << r.err;
  EXPECT_EQ(scanner.commands(), (std::vector<std::string>{"MDL"}));
  // The same scanner under its other names.
  for (const char* model : {"UBC125XLT", "UBC126AT"}) {
    scanner.faults.model = model;
    scanner.memory[1] = standin::Channel{};
    Result xlt = upload();
    EXPECT_EQ(xlt.status, 0) << xlt.err;
    EXPECT_EQ(scanner.memory[1].freq, 1550000);
  }
}

TEST_F(ScannerCommand, ARefusedChannelIsListedAndTheRestWritten) {
  scanner.faults.refuse_write_to = 2;
  dir.write_file("default.frq", channel_file({{1, "A\n155.000000\n"}, {2, "B\n156.000000\n"}, {3, "C\n157.000000\n"}}));
  Result r = upload();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "channel 2 (scanner 2): the scanner refused CIN,2,B,01560000,AUTO,0,2,0,0 (ERR): not written"))
      << r.err;
  EXPECT_EQ(scanner.memory[1].freq, 1550000);
  EXPECT_EQ(scanner.memory[3].freq, 1570000);
  EXPECT_TRUE(has(r.err, "written 2, deleted 0, unchanged 397, not sent 1")) << r.err;
  EXPECT_EQ(scanner.commands().back(), "EPG");
}

struct Fault {
  const char* name;
  void (*set)(standin::Faults&, int at);
  const char* said;
  bool epg;  // EPG can still reach the scanner
};

TEST_F(ScannerCommand, AScannerThatFailsHalfwayEndsBoundedWithTheBackupWhole) {
  const Fault faults[] = {
      {"silent", [](standin::Faults& f, int at) { f.silent_from = at; }, "did not answer", true},
      {"garbage", [](standin::Faults& f, int at) { f.garbage_from = at; }, "which is no reply to it", true},
      {"closed", [](standin::Faults& f, int at) { f.close_at = at; }, "the scanner went away", false},
  };
  for (const Fault& fault : faults) {
    // Halfway through the reading (before any write) and through the
    // writing (after the backup).
    for (int at : {250, 520}) {
      SCOPED_TRACE(std::string(fault.name) + " at " + std::to_string(at));
      dir.clear();
      standin::Scanner s;
      fill_extra(s);
      const auto before = s.memory;
      dir.copy_sample("default.frq");
      fault.set(s.faults, at);
      struct termios line_before;
      tcgetattr(s.slave_fd(), &line_before);
      auto start = std::chrono::steady_clock::now();
      Result r = run("upload", {"--port", s.port()});
      double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_EQ(r.status, 1);
      EXPECT_LT(took, 3.0);
      EXPECT_TRUE(has(r.err, fault.said)) << r.err;
      std::vector<std::string> seen = s.commands();
      if (at == 250) {
        EXPECT_TRUE(has(r.err, "at channel 248 of the reading")) << r.err;
        EXPECT_TRUE(backups().empty());
        EXPECT_EQ(s.writes(), 0);
      } else {
        EXPECT_TRUE(has(r.err, "what the scanner held is in bc125at-backup-")) << r.err;
        standin::Scanner fresh;
        fresh.memory = before;
        Result want = run("download", {"--csv", "--port", fresh.port()});
        ASSERT_EQ(want.status, 0);
        ASSERT_EQ(backups().size(), 1u);
        EXPECT_EQ(dir.read_file(backups()[0]), want.out);
      }
      if (fault.epg) {
        EXPECT_EQ(seen.back(), "EPG");
      } else {
        EXPECT_EQ(static_cast<int>(seen.size()), at);
      }
      struct termios line_after;
      tcgetattr(s.slave_fd(), &line_after);
      if (fault.epg) {
        EXPECT_TRUE(same_line(line_before, line_after));
      }
    }
  }
}

// Once PRG is sent every way out sends EPG; a late reply or a half command
// left in the scanner's input is no reply to the command sent; a bare NG is
// the protocol's not-now.
TEST_F(ScannerCommand, EveryWayOutAfterPrgSendsEpgAndOnlyTheCommandsOwnReplyCounts) {
  struct Case {
    const char* name;
    void (*set)(standin::Faults&);
    int status;
    const char* said;      // in the messages
    bool epg_confirmed;    // EPG sent last and confirmed
  };
  const Case cases[] = {
      {"no reply to PRG", [](standin::Faults& f) { f.silent_from = 2; }, 1,
       "did not answer PRG within 300 ms, asked to enter program mode", false},
      {"PRG,OKAY", [](standin::Faults& f) { f.reply_instead[2] = "PRG,OKAY"; }, 1,
       "answered PRG with \"PRG,OKAY\"", true},
      {"a read's reply comes after the deadline", [](standin::Faults& f) {
         f.late_at = 5;
         f.late_ms = 450;
       }, 1, "did not answer CIN,3 within 300 ms, at channel 3 of the reading", true},
      {"a bare NG", [](standin::Faults& f) { f.reply_instead[10] = "NG"; }, 1,
       "the scanner answered CIN,8 with NG (not now), at channel 8 of the reading; it is no longer in program mode",
       true},
      {"a half command in the scanner's input", [](standin::Faults& f) { f.half_command = "CIN,1,Fo"; }, 0,
       "written 1, deleted 0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.clear();
    standin::Scanner s;
    c.set(s.faults);
    dir.write_file("default.frq", channel_file({{1, "A\n155.000000\n"}}));
    Result r = run("upload", {"--port", s.port()});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(has(r.err, c.said)) << r.err;
    ASSERT_FALSE(s.commands().empty());
    EXPECT_EQ(s.commands().back(), "EPG");
    EXPECT_EQ(has(r.err, "did not confirm leaving program mode"), !c.epg_confirmed) << r.err;
    if (c.epg_confirmed) {
      EXPECT_FALSE(s.program_mode());
    }
  }
}

// A reply that comes after its deadline, and so after EPG went out: a bare
// ERR or NG (the late answer to the command that timed out) is no answer
// to EPG, whose EPG,OK follows it.  Upload and download say which command
// timed out, and not that leaving program mode was unconfirmed.  A
// download whose EPG the scanner never confirms ends with 1, as an upload
// does, and still writes the list it read whole.
TEST_F(ScannerCommand, ALateErrOrNgIsNoAnswerToEpgAndAnUnconfirmedEpgFailsADownload) {
  dir.write_file("default.frq", channel_file({{1, "A\n155.000000\n"}}));
  for (const char* command : {"upload", "download"})
    for (const char* late : {"ERR", "NG"}) {
      SCOPED_TRACE(std::string(command) + ", a late " + late);
      standin::Scanner s;
      s.faults.late_at = 5;  // CIN,3 of the reading
      s.faults.late_ms = 450;
      s.faults.reply_instead[5] = late;
      std::vector<std::string> args = {"--port", s.port()};
      if (std::string(command) == "download") args.insert(args.end(), {"-o", "down.frq", "--force"});
      Result r = run(command, args);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_TRUE(has(r.err, "did not answer CIN,3 within 300 ms, at channel 3 of the reading")) << r.err;
      EXPECT_FALSE(has(r.err, "did not confirm leaving program mode")) << r.err;
      ASSERT_FALSE(s.commands().empty());
      EXPECT_EQ(s.commands().back(), "EPG");
      EXPECT_FALSE(s.program_mode());
    }
  standin::Scanner s;
  s.memory[1] = filled("Kept", 1544300);
  s.faults.silent_from = 3 + scanner::kMemoryChannels;  // MDL, PRG, 500 reads, then EPG
  Result r = run("download", {"--port", s.port(), "-o", "down.frq"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(has(r.err, "did not confirm leaving program mode")) << r.err;
  EXPECT_EQ(s.commands().back(), "EPG");
  EXPECT_EQ(dir.read_file("down.frq").substr(0, 16), "Kept\n154.429993\n") << "what was read is written";
}

TEST_F(ScannerCommand, ABusyPortIsSaidAndLeftAlone) {
  dir.copy_sample("default.frq");
  int held = open(port.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  Result r = upload();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, port + " is busy")) << r.err;
  EXPECT_TRUE(scanner.commands().empty());
  close(held);
  Result free_again = upload();
  EXPECT_EQ(free_again.status, 0) << free_again.err;
}

TEST_F(ScannerCommand, VerifyListsACutNameAndAMovedFrequency) {
  scanner.faults.cut_names_to = 8;
  scanner.faults.move[2] = 25;     // 2.5 kHz: listed
  scanner.faults.move[3] = 12500;  // 1.25 MHz: an error
  dir.write_file("default.frq", channel_file({{1, "Long name here\n155.000000\n"}, {2, "B\n156.000000\n"},
                                              {3, "C\n157.000000\n"}}));
  Result r = upload();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "channel 1 (scanner 1): the name is \"Long nam\" (sent \"Long name here\")")) << r.err;
  EXPECT_TRUE(has(r.err, "channel 2 (scanner 2): it holds 156.0025 MHz (sent 156.0000 MHz)")) << r.err;
  EXPECT_TRUE(has(r.err, "channel 3 (scanner 3): it holds 158.2500 MHz (sent 157.0000 MHz)")) << r.err;
  EXPECT_TRUE(has(r.err, "3 differences read back")) << r.err;
  // Only a small move is not an error.
  scanner.faults.move.erase(3);
  dir.write_file("default.frq", channel_file({{2, "B\n156.100000\n"}}));
  Result small = upload();
  EXPECT_EQ(small.status, 0) << small.err;
  EXPECT_TRUE(has(small.err, "it holds 156.1025 MHz (sent 156.1000 MHz)")) << small.err;
}

// ---- Finding the port ----

TEST_F(ScannerCommand, WithoutPortTheOneScannerFoundIsUsedNoneOrSeveralAreSaid) {
  dir.write_file("default.frq", channel_file({{1, "A\n155.000000\n"}}));
  fs::path sys = dir.path() / "sys";
  fs::path dev = dir.path() / "dev";
  fs::create_directories(dev);
  auto add = [&](const std::string& name, const std::string& usb, bool tty, const char* product = "0017") {
    fs::path d = sys / "devices/usb1" / usb;
    fs::create_directories(d / (usb + ":1.0"));
    scratch::write_file(d / "idVendor", "1965\n");
    scratch::write_file(d / "idProduct", std::string(product) + "\n");
    fs::create_directories(sys / "bus/usb/devices");
    fs::create_directory_symlink(d, sys / "bus/usb/devices" / usb);
    if (!tty) return;
    fs::create_directories(sys / "class/tty" / name);
    fs::create_directory_symlink(d / (usb + ":1.0"), sys / "class/tty" / name / "device");
    fs::create_symlink(port, dev / name);
  };
  scanner::ScannerSetup setup = quick();
  setup.sysfs = sys;
  setup.dev = dev;

  Result none = run("upload", {}, setup);
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(has(none.err, "no BC125AT found")) << none.err;
  EXPECT_TRUE(has(none.err, "echo 1965 0017 2 076d 0006 | sudo tee /sys/bus/usb/drivers/cdc_acm/new_id")) << none.err;
  EXPECT_TRUE(has(none.err, "echo 1965 0018 2 076d 0006 | sudo tee /sys/bus/usb/drivers/cdc_acm/new_id")) << none.err;

  add("", "1-4", false);
  Result unbound = run("upload", {}, setup);
  EXPECT_TRUE(has(unbound.err, "USB device 1-4 is the scanner, but no driver gives it a terminal")) << unbound.err;

  add("ttyACM0", "1-1", true, "0018");  // a UBC125XLT
  Result one = run("upload", {}, setup);
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(scanner.memory[1].freq, 1550000);

  add("ttyACM1", "1-2", true);
  Result two = run("upload", {}, setup);
  EXPECT_EQ(two.status, 1);
  EXPECT_TRUE(has(two.err, "several scanners found: " + (dev / "ttyACM0").string() + ", " + (dev / "ttyACM1").string() +
                               "; name one with --port DEV"))
      << two.err;
}

TEST_F(ScannerCommand, UsageErrorsExitTwo) {
  for (const auto& [command, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"upload", {"a.frq", "b.frq"}},
           {"upload", {"--port"}},
           {"upload", {"--force"}},
           {"download", {"file.frq"}},
           {"download", {"-o"}},
           {"download", {"--dry-run"}}}) {
    Result r = run(command, args);
    EXPECT_EQ(r.status, 2) << command << " " << (args.empty() ? "" : args[0]);
    EXPECT_TRUE(has(r.err, "Usage:")) << r.err;
  }
  EXPECT_TRUE(scanner.commands().empty());
  // And through the command's own entry.
  const char* argv[] = {"tunelog-convert", "--help"};
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(convert::run(2, argv, nullptr, out, err), 0);
  std::string help = slurp(out);
  slurp(err);
  EXPECT_TRUE(has(help, "tunelog-convert upload [FILE] [--port DEV] [--csv] [--dry-run]"));
}

// ---- The real binary: signals, the real deadline, progress ----

// The command in a child process; its standard error goes to the file
// err.txt, or to a new terminal whose output is collected into tty_out.
struct Child {
  pid_t pid = -1;
  int tty = -1;
};

Child start(const std::vector<std::string>& args, bool on_terminal = false, const char* err_file = "err.txt") {
  Child c;
  std::string slave;
  if (on_terminal) {
    c.tty = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(c.tty);
    unlockpt(c.tty);
    slave = ptsname(c.tty);
  }
  c.pid = fork();
  if (c.pid == 0) {
    // A group of its own, under this test in another group: a stopped
    // child in the test runner's group would be sent SIGHUP by the kernel
    // whenever another process of that group ends while the group has no
    // parent outside it (a runner started from a script or in the
    // background), which is not what the stop tests are about.
    setpgid(0, 0);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    int err =
        on_terminal ? open(slave.c_str(), O_RDWR | O_NOCTTY) : open(err_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, STDERR_FILENO);
    harness::exec_convert(args);
  }
  return c;
}

int wait_for(const Child& c, std::string* tty_out = nullptr) {
  int status = 0;
  for (;;) {
    if (c.tty >= 0) {
      struct pollfd p = {c.tty, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[4096];
        ssize_t r = read(c.tty, buf, sizeof buf);
        if (r > 0 && tty_out) tty_out->append(buf, static_cast<std::size_t>(r));
      }
    }
    pid_t w = waitpid(c.pid, &status, c.tty >= 0 ? WNOHANG : 0);
    if (w == c.pid) break;
  }
  if (c.tty >= 0) close(c.tty);
  return status;
}

// An upload to s in a child, sent sig as the scanner takes its command
// number `at`; the wait status.
int upload_signalled(standin::Scanner& s, int sig, int at) {
  std::atomic<pid_t> pid{0};
  s.faults.on_command = [&](int count, const std::string&) {
    if (count == at && pid > 0) kill(pid, sig);
  };
  Child c = start({"upload", "--port", s.port()});
  pid = c.pid;
  const int status = wait_for(c);
  s.faults.on_command = nullptr;
  return status;
}

TEST_F(ScannerCommand, CtrlCTermAndHangUpHalfwayLeaveProgramModeAndEndByTheSignal) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (int at : {100, 510}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + " at command " + std::to_string(at));
      dir.clear();
      dir.copy_sample("default.frq");
      standin::Scanner s;
      fill_extra(s);
      const auto before = s.memory;
      struct termios line_before;
      tcgetattr(s.slave_fd(), &line_before);
      int status = upload_signalled(s, sig, at);
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status) << ": " << dir.read_file("err.txt");
      EXPECT_EQ(WTERMSIG(status), sig);
      EXPECT_EQ(s.commands().back(), "EPG");
      EXPECT_FALSE(s.program_mode());
      EXPECT_TRUE(has(dir.read_file("err.txt"), std::string("stopped by SIG") + sigabbrev_np(sig)))
          << dir.read_file("err.txt");
      struct termios line_after;
      tcgetattr(s.slave_fd(), &line_after);
      EXPECT_TRUE(same_line(line_before, line_after));
      if (at == 100) {
        EXPECT_TRUE(backups().empty());
        EXPECT_EQ(s.writes(), 0);
      } else {
        standin::Scanner fresh;
        fresh.memory = before;
        Result want = run("download", {"--csv", "--port", fresh.port()});
        ASSERT_EQ(want.status, 0);
        ASSERT_EQ(backups().size(), 1u);
        EXPECT_EQ(dir.read_file(backups()[0]), want.out);
      }
    }
  }
}

// Every signal that ends the command, sent while a reply is on its way from
// a scanner that takes a while to answer: the reply in flight is waited
// for, EPG sent and confirmed, the line given back, and the process ends by
// that signal.  TUNELOG_SIGNAL_RUN_DELAY_MS=10-40 runs it at other delays
// (the figures line shows how many runs ended right).
TEST_F(ScannerCommand, EveryEndingSignalWaitsForTheReplyInFlightThenLeavesProgramMode) {
  int low = 15, high = 15;
  if (const char* d = std::getenv("TUNELOG_SIGNAL_RUN_DELAY_MS")) std::sscanf(d, "%d-%d", &low, &high);
  high = std::max(low, high);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                         SIGPROF, SIGSTKFLT, SIGPWR, SIGIO, SIGXCPU, SIGPIPE, SIGABRT};
  int runs = 0, confirmed = 0, false_messages = 0, line_kept = 0, by_signal = 0;
  for (int sig : signals) {
    for (int at : {3, 9}) {  // at the first read; later in the reading
      SCOPED_TRACE(std::string(sigabbrev_np(sig)) + " at command " + std::to_string(at));
      dir.clear();
      dir.write_file("default.frq", channel_file({{1, "A\n155.000000\n"}}));
      standin::Scanner s;
      s.faults.delay_ms = low;
      s.faults.delay_max_ms = high;
      struct termios line_before;
      tcgetattr(s.slave_fd(), &line_before);
      int status = upload_signalled(s, sig, at);
      const std::string err = dir.read_file("err.txt");
      struct termios line_after;
      tcgetattr(s.slave_fd(), &line_after);
      ++runs;
      const bool epg = !s.commands().empty() && s.commands().back() == "EPG" && !s.program_mode();
      const bool said_false = has(err, "did not confirm") || has(err, "no reply to it");
      confirmed += epg && !said_false;
      false_messages += said_false;
      line_kept += same_line(line_before, line_after);
      by_signal += WIFSIGNALED(status) && WTERMSIG(status) == sig;
      EXPECT_TRUE(epg);
      EXPECT_FALSE(said_false) << err;
      EXPECT_TRUE(has(err, std::string("stopped by SIG") + sigabbrev_np(sig))) << err;
      EXPECT_TRUE(same_line(line_before, line_after));
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    }
  }
  std::printf("signal runs at %d-%d ms a reply: %d runs, EPG confirmed %d, false messages %d, port settings "
              "restored %d, ended by the signal %d\n",
              low, high, runs, confirmed, false_messages, line_kept, by_signal);

  // The reply in flight comes after the whole deadline (2 s): it comes
  // while EPG's is awaited, and is no reply to EPG.
  dir.clear();
  dir.write_file("default.frq", channel_file({{1, "A\n155.000000\n"}}));
  standin::Scanner s;
  s.faults.late_at = 5;
  s.faults.late_ms = 2100;
  int status = upload_signalled(s, SIGTERM, 5);
  const std::string err = dir.read_file("err.txt");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(has(err, "stopped by SIGTERM, at channel 3 of the reading")) << err;
  EXPECT_FALSE(has(err, "did not confirm")) << err;
  EXPECT_EQ(s.commands().back(), "EPG");
  EXPECT_FALSE(s.program_mode());
}

// A write whose reply was on the way when the signal came is counted as
// made once the scanner confirmed it.
TEST_F(ScannerCommand, AWriteConfirmedAfterTheSignalIsCountedAsMade) {
  dir.write_file("default.frq", channel_file({{1, "A\n155.000000\n"}, {2, "B\n156.000000\n"}, {3, "C\n157.000000\n"}}));
  scanner.faults.late_at = 503;  // the first write: MDL, PRG and 500 reads before it
  scanner.faults.late_ms = 100;
  int status = upload_signalled(scanner, SIGINT, 503);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string err = dir.read_file("err.txt");
  EXPECT_TRUE(has(err, "stopped by SIGINT, at channel 1 (scanner 1) (1 of 3 changes made)")) << err;
  EXPECT_EQ(scanner.memory[1].freq, 1550000);
  EXPECT_EQ(scanner.memory[2].freq, 0);
  EXPECT_EQ(scanner.commands().back(), "EPG");
}

// The system's reason when OUT or the backup cannot be written (here the
// file-size limit); "-o -" is standard output.
TEST_F(ScannerCommand, FailedWritesSayWhyAndDashIsStandardOutput) {
  scanner.memory[1] = filled("Fire", 1544300);
  Result dash = download({"-o", "-"});
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(dash.out, channel_file({{1, "Fire\n154.429993\n"}}));
  EXPECT_FALSE(fs::exists("-"));
  Result csv = download({"-o", "-", "--csv"});
  EXPECT_TRUE(csv.out.starts_with("Channel,Name,")) << csv.out;

  fs::create_directory("adir");
  Result into_dir = download({"-o", "adir", "--force"});
  EXPECT_EQ(into_dir.status, 1);
  EXPECT_TRUE(has(into_dir.err, "adir: cannot write it (Is a directory)")) << into_dir.err;

  // Under a file-size limit of nothing, in a child of its own whose
  // standard error is a pipe (a file would be limited too).
  auto limited = [&](const std::vector<std::string>& args, std::string& said) {
    int p[2];
    if (pipe(p) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
      struct rlimit none = {0, 0};
      setrlimit(RLIMIT_FSIZE, &none);
      dup2(p[1], STDERR_FILENO);
      harness::exec_convert(args);
    }
    close(p[1]);
    char buf[4096];
    ssize_t r;
    while ((r = read(p[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<std::size_t>(r));
    close(p[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  };
  std::string said;
  int status = limited({"download", "--port", port, "-o", "out.frq"}, said);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_TRUE(has(said, "out.frq: cannot write it (File too large)")) << said;
  dir.write_file("default.frq", channel_file({{1, "Other\n155.000000\n"}}));
  scanner.clear_commands();
  said.clear();
  status = limited({"upload", "--port", port}, said);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_TRUE(has(said, ": cannot write the backup (File too large); nothing sent to the scanner")) << said;
  EXPECT_EQ(scanner.writes(), 0);
  EXPECT_EQ(scanner.commands().back(), "EPG");
}

TEST_F(ScannerCommand, TheCommandWaitsTwoSecondsForAReply) {
  dir.copy_sample("default.frq");
  scanner.faults.silent_from = 3;  // the first channel read
  auto start_time = std::chrono::steady_clock::now();
  Child c = start({"upload", "--port", port});
  int status = wait_for(c);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_time).count();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(has(dir.read_file("err.txt"), "did not answer CIN,1 within 2 s")) << dir.read_file("err.txt");
  // The read, then the EPG after it, each waited for 2 s.
  EXPECT_GE(took, 3.9);
  EXPECT_LT(took, 10.0);
  EXPECT_EQ(scanner.commands().back(), "EPG");
}

// A transfer stopped for 3 s (SIGSTOP, as Ctrl+Z stops it) just as a
// command went out, its reply arriving meanwhile, then continued (fg): it
// goes on where it was and ends as an unstopped one does, for upload and
// download alike (side by side, each on a scanner of its own); the stop is
// not counted as the scanner's silence.
TEST_F(ScannerCommand, ATransferStoppedForThreeSecondsGoesOnWhereItWas) {
  dir.write_file("default.frq", channel_file({{1, "A\n155.000000\n"}}));
  const char* const commands[] = {"upload", "download"};
  standin::Scanner scanners[2];
  scanners[1].memory[1] = filled("Downloaded", 1544300);
  std::atomic<pid_t> pids[2] = {0, 0};
  std::atomic<bool> stopped[2] = {false, false};
  Child children[2];
  for (int k = 0; k < 2; ++k) {
    scanners[k].faults.on_command = [&, k](int count, const std::string&) {
      if (count == 297 && pids[k] > 0) {  // a read about halfway
        kill(pids[k], SIGSTOP);
        stopped[k] = true;
      }
    };
    std::vector<std::string> args = {commands[k], "--port", scanners[k].port()};
    if (k == 1) args.insert(args.end(), {"-o", "down.frq"});
    children[k] = start(args, false, k == 0 ? "err-up.txt" : "err-down.txt");
    pids[k] = children[k].pid;
  }
  while (!stopped[0] || !stopped[1]) usleep(1000);
  sleep(3);
  for (const Child& c : children) kill(c.pid, SIGCONT);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(commands[k]);
    const int status = wait_for(children[k]);
    scanners[k].faults.on_command = nullptr;
    const std::string err = dir.read_file(k == 0 ? "err-up.txt" : "err-down.txt");
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    EXPECT_FALSE(has(err, "did not answer")) << err;
    EXPECT_EQ(scanners[k].commands().back(), "EPG");
  }
  EXPECT_EQ(scanners[0].memory[1].freq, 1550000);
  EXPECT_EQ(dir.read_file("down.frq").substr(0, 22), "Downloaded\n154.429993\n");
}

TEST_F(ScannerCommand, ProgressOnlyOnATerminal) {
  dir.write_file("default.frq", channel_file({{1, "A\n155.000000\n"}}));
  std::string shown;
  Child c = start({"upload", "--port", port}, true);
  int status = wait_for(c, &shown);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
  EXPECT_TRUE(has(shown, "reading 120/500")) << shown;
  EXPECT_TRUE(has(shown, "writing 1/1")) << shown;
  EXPECT_TRUE(has(shown, "written 1, deleted 0")) << shown;
  // Not in a file.
  dir.write_file("default.frq", channel_file({{1, "B\n155.000000\n"}}));
  Result r = upload();
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(has(r.err, "reading")) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // the backup and the summary
}

}  // namespace
