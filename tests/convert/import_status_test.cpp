// What import says and the status it ends with, by the one rule: 2 for a
// source that holds nothing usable, 1 when the list had no room for what
// was found, 0 otherwise; a summary every time channels were found, and no
// write (OUT and its ~ as they were) when nothing would change.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/channel_file.h"
#include "harness/command_output.h"
#include "harness/scratch.h"

namespace fs = std::filesystem;

namespace {

using harness::channel_file;
using harness::CommandResult;

CommandResult run(const std::vector<std::string>& args) { return harness::run_convert(args); }

// A list of 400 channels, all set: no free channel.
std::string full_list() {
  // Each record pairs a channel number with its text, the name on one line and the frequency on
  // the next, which is the form channel_file takes in the other lists here.
  std::vector<std::pair<int, std::string>> records;
  char freq[32];
  // Frequencies climb in steps of 0.0125, from 400.012500 for channel 1 to 405.000000 for channel
  // 400. None equals 146.52 or 146.55, so the rows of kTwoNew can't count as already in the list
  // and have to look for a free channel. With all 400 set, bank 4 is full as well, so the same
  // list serves the --bank case.
  for (int n = 1; n <= 400; ++n) {
    std::snprintf(freq, sizeof freq, "%.6f", 400.0 + n * 0.0125);
    records.emplace_back(n, "Full " + std::to_string(n) + "\n" + freq + "\n");
  }
  return channel_file(records);
}

// Channel 2 is left free between the two that are set. The frequencies are written as single
// precision holds them: 154.43 becomes 154.429993, and a source row giving 154.43 with the name
// Fire still has to match channel 1.
const std::string kSmall = channel_file({{1, "Fire\n154.429993\n"}, {3, "Police\n155.550003\n"}});
// Once imported, these rows read 146.520004 and 146.550003, the values the unchanged cases put in
// their starting lists.
const std::string kTwoNew = "Location,Name,Frequency\n1,New A,146.52\n2,New B,146.55\n";
// Rows A, B and D are P25 and rows C and E are DMR, which gives the expected "3 P25, 2 DMR". No
// analog row is among them, so nothing can be imported whatever room the list has.
const std::string kDigital =
    "Frequency Output,Alpha Tag,Mode\n851.0125,A,P25\n851.5125,B,P25\n852.0125,C,DMR\n852.5125,D,P25\n"
    "853.0125,E,DMR\n";

class ImportStatus : public ::testing::Test {
 protected:
  // Entering the directory lets the commands use bare names such as src.csv and default.frq for
  // the same files the test reaches through dir. GoogleTest builds a new fixture for each test, so
  // files don't carry over between tests, though they do between the cases of one loop.
  headless::ScratchDir dir{"import_status", headless::ScratchDir::Cwd::Enter};
};

// Every case imports src.csv without -o, so the target is default.frq. The table varies the
// starting list, the source and the options, and the loop checks the status, the end of standard
// error and the files left behind.
TEST_F(ImportStatus, TheExitStatusRuleAndTheLastLines) {
  struct Case {
    const char* what;
    std::string list;  // default.frq before; empty: none
    const char* format;
    std::string source;
    // Appended after the source name, so {"--merge", "--bank", "4"} runs as: import chirp src.csv
    // --merge --bank 4.
    std::vector<std::string> options;
    int status;
    std::string said;  // the end of standard error
    bool written;      // default.frq changed
  } cases[] = {
      {"a merge into a full list",
       full_list(),
       "chirp",
       kTwoNew,
       {"--merge"},
       1,
       "tunelog-convert: src.csv: 0 channels imported, 2 skipped: the list has no free channel\n"
       "tunelog-convert: default.frq: nothing written\n",
       false},
      {"the same, a dry run",
       full_list(),
       "chirp",
       kTwoNew,
       {"--merge", "--dry-run"},
       1,
       "tunelog-convert: src.csv: 0 channels imported, 2 skipped: the list has no free channel\n"
       "tunelog-convert: default.frq: nothing written\n",
       false},
      {"a merge into a full bank",
       full_list(),
       "chirp",
       kTwoNew,
       {"--merge", "--bank", "4"},
       1,
       "tunelog-convert: src.csv: 0 channels imported, 2 skipped: bank 4 has no free channel\n"
       "tunelog-convert: default.frq: nothing written\n",
       false},
      {"digital rows alone",
       "",
       "rr",
       kDigital,
       {},
       2,
       "tunelog-convert: src.csv: 0 channels imported, 5 skipped (by mode: 3 P25, 2 DMR)\n"
       "tunelog-convert: default.frq: nothing written\n",
       false},
      {"digital rows alone, a dry run",
       "",
       "rr",
       kDigital,
       {"--dry-run"},
       2,
       "tunelog-convert: src.csv: 0 channels imported, 5 skipped (by mode: 3 P25, 2 DMR)\n"
       "tunelog-convert: default.frq: nothing written\n",
       false},
      {"digital rows merged into a list with room",
       kSmall,
       "rr",
       kDigital,
       {"--merge"},
       2,
       "tunelog-convert: src.csv: 0 channels imported, 5 skipped (by mode: 3 P25, 2 DMR)\n"
       "tunelog-convert: default.frq: nothing written\n",
       false},
      {"a header alone",
       "",
       "chirp",
       "Location,Name,Frequency\n",
       {},
       2,
       "tunelog-convert: no channels found in src.csv\ntunelog-convert: default.frq: nothing written\n",
       false},
      {"an error in the source",
       "",
       "chirp",
       "Location,Name,Frequency\nx,A,146.52\n",
       {},
       2,
       "src.csv:2: error: Location \"x\" is not a whole number\ntunelog-convert: default.frq: nothing written\n",
       false},
      {"placed", "", "chirp", kTwoNew, {}, 0, "tunelog-convert: src.csv: 2 channels imported, 0 skipped\n", true},
      {"a merge with room",
       kSmall,
       "chirp",
       kTwoNew,
       {"--merge"},
       0,
       "tunelog-convert: src.csv: 2 channels imported, 0 skipped\n",
       true},
      {"a merge of what the list has: unchanged",
       kSmall,
       "chirp",
       "Location,Name,Frequency\n1,Fire,154.43\n",
       {"--merge"},
       0,
       "tunelog-convert: src.csv: 0 channels imported, 0 skipped, 1 already in the list\n"
       "tunelog-convert: default.frq is unchanged; nothing written\n",
       false},
      {"the same, a dry run",
       kSmall,
       "chirp",
       "Location,Name,Frequency\n1,Fire,154.43\n",
       {"--merge", "--dry-run"},
       0,
       "tunelog-convert: src.csv: 0 channels imported, 0 skipped, 1 already in the list\n"
       "tunelog-convert: default.frq is unchanged; nothing written\n",
       false},
      {"--force over the list the source makes: unchanged",
       channel_file({{1, "New A\n146.520004\n"}, {2, "New B\n146.550003\n"}}),
       "chirp",
       kTwoNew,
       {"--force"},
       0,
       "tunelog-convert: src.csv: 2 channels imported, 0 skipped\n"
       "tunelog-convert: default.frq is unchanged; nothing written\n",
       false},
      {"a bank filled as it was: unchanged",
       channel_file({{41, "New A\n146.520004\n"}, {42, "New B\n146.550003\n"}}),
       "chirp",
       kTwoNew,
       {"--bank", "2"},
       0,
       "tunelog-convert: src.csv: 2 channels imported, 0 skipped\n"
       "tunelog-convert: default.frq is unchanged; nothing written\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one directory, so a list or backup from the case before must go first: an
    // empty list means the file is absent, and a leftover ~ would fail the backup check below.
    // Removing a file that isn't there is no error.
    fs::remove(dir.file("default.frq"));
    fs::remove(dir.file("default.frq~"));
    if (!c.list.empty()) dir.write_file("default.frq", c.list);
    dir.write_file("src.csv", c.source);
    std::vector<std::string> args{"import", c.format, "src.csv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CommandResult r = run(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // The sizes are unsigned, so a message shorter than the expected ending would wrap the
    // subtraction below and make substr throw. A failure here leaves the test, and the remaining
    // cases don't run.
    ASSERT_GE(r.err.size(), c.said.size()) << r.err;
    // Comparing the ending alone allows other messages to come before it.
    EXPECT_EQ(r.err.substr(r.err.size() - c.said.size()), c.said) << r.err;
    const bool exists = fs::exists(dir.file("default.frq"));
    // With no starting list, the file's mere existence counts as written; otherwise its contents
    // must differ. A list that vanished also gives false here, so the unwritten branch compares
    // the contents again.
    EXPECT_EQ(exists && (c.list.empty() || dir.read_file("default.frq") != c.list), c.written);
    if (!c.written) {
      if (!c.list.empty()) {
        EXPECT_EQ(dir.read_file("default.frq"), c.list);
      }
      EXPECT_FALSE(fs::exists(dir.file("default.frq~")));
    }
  }
}

// The second run of a merge leaves the ~ backup the first made: the only
// copy of the list before the merge.
TEST_F(ImportStatus, AMergeRunTwiceKeepsTheListBeforeTheFirst) {
  dir.write_file("m.frq", kSmall);
  dir.write_file("club.csv", kTwoNew);
  CommandResult first = run({"import", "chirp", "club.csv", "--merge", "-o", "m.frq"});
  ASSERT_EQ(first.status, 0) << first.err;
  // Kept to show that the second run leaves the merged list byte for byte as the first made it.
  const std::string merged = dir.read_file("m.frq");
  EXPECT_EQ(dir.read_file("m.frq~"), kSmall);
  CommandResult second = run({"import", "chirp", "club.csv", "--merge", "-o", "m.frq"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err,
            "tunelog-convert: club.csv: 0 channels imported, 0 skipped, 2 already in the list\n"
            "tunelog-convert: m.frq is unchanged; nothing written\n");
  EXPECT_EQ(dir.read_file("m.frq"), merged);
  // Had the second run saved again, the backup would now hold the merged list and kSmall would be
  // gone.
  EXPECT_EQ(dir.read_file("m.frq~"), kSmall);
}

// A merge into standard output would merge into an empty list.
TEST_F(ImportStatus, AMergeToStandardOutputIsAUsageError) {
  dir.write_file("club.csv", kTwoNew);
  CommandResult r = run({"import", "chirp", "club.csv", "--merge", "-o", "-"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // The first line alone is compared, so text after it is free to change. Without a newline, find
  // returns npos and substr yields the whole message.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            "tunelog-convert: --merge fills OUT's free channels; standard output (-o -) has none");
}

// export --into leaves a bookmark file that already holds the banks as
// they are, and its ~ backup with it.
TEST_F(ImportStatus, AnExportIntoBookmarksThatHoldItAlreadyWritesNothing) {
  dir.write_file("default.frq", kSmall);
  CommandResult first = run({"export", "gqrx", "--into", "bookmarks.csv"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string written = dir.read_file("bookmarks.csv");
  // Planted after the first export, with text no export would produce, so that a backup made by
  // the second run would show as a change.
  dir.write_file("bookmarks.csv~", "older\n");
  CommandResult second = run({"export", "gqrx", "--into", "bookmarks.csv"});
  EXPECT_EQ(second.status, 0) << second.err;
  // The whole of standard error is compared here, so any further warning fails the test.
  EXPECT_EQ(second.err, "tunelog-convert: bookmarks.csv is unchanged; nothing written\n");
  EXPECT_EQ(dir.read_file("bookmarks.csv"), written);
  EXPECT_EQ(dir.read_file("bookmarks.csv~"), "older\n");
}

}  // namespace
