// The tunelog-convert command: arguments, exit statuses, what reaches
// standard output and standard error, and the files it writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "convert/cli.h"
#include "model/report.h"
#include "output/print.h"
#include "harness/channel_file.h"
#include "harness/command_output.h"
#include "harness/scratch.h"

namespace fs = std::filesystem;

namespace {

using Result = harness::CommandResult;
using harness::channel_file;
using harness::read_back;

// Goes through the harness with `args` as the words after the program's name. `input` is what the
// command finds on standard input, which matters where SOURCE is "-"; the other tests leave it
// empty.
Result run(const std::vector<std::string>& args, const std::string& input = "") {
  return harness::run_convert(args, input);
}

// GoogleTest builds a new fixture object for each test, so each one starts in a scratch directory
// of its own and no channel file carries over from the test before.
class ConvertCommand : public ::testing::Test {
 protected:
  // Entering the directory is what makes bare names work: the command looks for default.frq in the
  // current directory, and the tests write that same file through `dir`. Without it the runs would
  // read and write wherever the test program was started.
  headless::ScratchDir dir{"convert", headless::ScratchDir::Cwd::Enter};
};

// Help is a successful answer, so it goes to standard output with status 0 and leaves standard
// error empty. The same usage text after a mistake goes to standard error with status 2, as
// UsageErrorsExitTwoOnStandardError expects.
TEST_F(ConvertCommand, HelpAndVersionOnStandardOutput) {
  Result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find("Usage: tunelog-convert export FORMAT [FILE] [--bank N] [--into BOOKMARKS]\n"
                          "                              [--force]\n"),
            std::string::npos);
  EXPECT_NE(help.out.find("tunelog-convert import FORMAT SOURCE [-o OUT] [--force] [--lossy]\n"
                          "                              [--bank N] [--renumber] [--merge]\n"
                          "                              [--name FIELD[+FIELD...]] [--bank-by tag|agency]\n"
                          "                              [--dry-run]\n"),
            std::string::npos);
  EXPECT_NE(help.out.find("chirp"), std::string::npos);
  // Also after a command.
  Result later = run({"import", "chirp", "--help"});
  EXPECT_EQ(later.status, 0);
  // Comparing whole texts holds the command to one help page: asking after `import chirp` neither
  // shortens it nor complains that SOURCE is absent.
  EXPECT_EQ(later.out, help.out);
  Result version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tunelog-convert 1.1\n");
  EXPECT_EQ(version.err, "");
}

// Help and version that cannot be written (a full disk) fail with exit 1
// and say why, as export does.
TEST_F(ConvertCommand, HelpAndVersionOnAFullDeviceExitOneWithAMessage) {
  for (const char* what : {"--help", "--version"}) {
    SCOPED_TRACE(what);
    const char* argv[] = {"tunelog-convert", what};
    std::FILE* in = std::tmpfile();
    // Opening /dev/full succeeds and the writes to it fail with ENOSPC. Since the stream is
    // buffered, a short text may meet that error no sooner than the flush.
    std::FILE* full = std::fopen("/dev/full", "w");
    std::FILE* err = std::tmpfile();
    ASSERT_NE(full, nullptr);
    int status = convert::run(2, argv, in, full, err);
    // Read while `full` is still open, so the message has to be there when convert::run returns. A
    // command that left the flush to the caller's fclose would return 0 here with nothing said.
    std::string said = read_back(err);
    std::fclose(in);
    std::fclose(full);
    std::fclose(err);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "tunelog-convert: cannot write standard output: No space left on device\n");
  }
}

// Each argument list is wrong in itself: no command, an unknown one, an absent or unknown format,
// a file too many, an option without its value, an unknown option. All give status 2, nothing on
// standard output and the usage on standard error.
TEST_F(ConvertCommand, UsageErrorsExitTwoOnStandardError) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"export"},
      {"export", "csv"},
      {"export", "chirp", "a.frq", "b.frq"},
      {"import", "chirp"},
      {"import", "chirp", "a.csv", "-o"},
      {"import", "gqrx", "a.csv", "--overwrite"},
      {"check", "a.frq", "b.frq"},
      {"report", "--pdf"},
  };
  // With a readable list in place, a case such as `report --pdf` can't fail for want of
  // default.frq, so the status tells about the arguments alone.
  dir.write_file("default.frq", channel_file({}));
  for (const auto& args : cases) {
    Result r = run(args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_NE(r.err.find("Usage: tunelog-convert"), std::string::npos) << shown;
  }
  // The cases name a.frq as a file to read, and a refused command must not have created it.
  EXPECT_FALSE(fs::exists(dir.file("a.frq")));
}

TEST_F(ConvertCommand, ExportWritesToStandardOutput) {
  // Channel 41 is the first of the list's second bank of 40, and the scanner's banks hold 50, so
  // it leaves as channel 51. The byte \x82 is the accented e of code page 437. Frequencies are
  // stored as single-precision values with six decimals, which is why 155.475 stands as 155.475006
  // and comes out as 155.4750.
  dir.write_file("default.frq", channel_file({{1, "County Sheriff\n155.475006\n"}, {41, "Caf\x82\n154.429993\n"}}));
  Result r = run({"export", "bc125at"});
  EXPECT_EQ(r.status, 0);
  // The accent is dropped with a warning naming the channel's line.
  EXPECT_EQ(r.err.rfind("default.frq:81: warning: channel 41: ", 0), 0u) << r.err;
  // One line in all, so County Sheriff, whose name needs no change, gets no warning.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.out.find("\n1,County Sheriff,155.4750,AUTO,none,2,no,no\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n51,Cafe,154.4300,AUTO,none,2,no,no\n"), std::string::npos);

  // Another file, and the name warning with the file and the channel's line.
  dir.write_file("other.frq", channel_file({{2, "Fire;EMS\n154.279999\n"}}));
  r = run({"export", "gqrx", "other.frq"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("   154280000; Fire,EMS                 ; Narrow FM"), std::string::npos);
  EXPECT_EQ(r.err.rfind("other.frq:3: warning: channel 2:", 0), 0u) << r.err;
}

TEST_F(ConvertCommand, AFileThatCannotBeReadExitsOne) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"export", "chirp"}, {"check"}, {"report"}, {"export", "gqrx", "missing.frq"}}) {
    Result r = run(args);
    // For `check` status 1 already means findings, so a file it can't read has to give another
    // number.
    EXPECT_EQ(r.status, args[0] == "check" ? 2 : 1) << args[0];  // check: 2 for trouble
    EXPECT_EQ(r.out, "");
    // The one case with three arguments names its file; the rest fall back to default.frq, and the
    // message must name that file although the user never typed it.
    EXPECT_NE(r.err.find(args.size() == 3 ? "missing.frq" : "default.frq"), std::string::npos) << r.err;
  }
  fs::create_directory(dir.file("adir"));
  // A plain open of a FIFO for reading waits until a writer comes, and none does here. The command
  // therefore has to find out what the file is without waiting, or this test would hang.
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  // The read commands take regular files alone, so a device is refused before its bytes count.
  // `import` is not held to that: the cases for it are a file that isn't there and a directory,
  // and the next test feeds it /dev/zero.
  for (const Case& c : std::vector<Case>{
           {{"export", "chirp", "adir"}, "adir: cannot read: Is a directory"},
           {{"export", "chirp", "fifo"}, "fifo: cannot read: not a regular file"},
           {{"check", "/dev/null"}, "/dev/null: cannot read: not a regular file"},
           {{"report", "/dev/zero"}, "/dev/zero: cannot read: not a regular file"},
           {{"import", "chirp", "nosuch.csv"}, "nosuch.csv: cannot read: No such file or directory"},
           {{"import", "chirp", "adir"}, "adir: cannot read: Is a directory"}}) {
    Result r = run(c.args);
    EXPECT_EQ(r.status, c.args[0] == "check" ? 2 : 1) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
  // Neither the failed reads nor the failed imports may leave a default list behind.
  EXPECT_FALSE(fs::exists(dir.file("default.frq")));
}

TEST_F(ConvertCommand, ASourceWithoutEndIsCutOffWithExitTwo) {
  // A source that never ends, and standard input just past the bound.
  Result r = run({"import", "chirp", "/dev/zero"});
  // The status is 2, as for a source with errors in it, and not the 1 of a file that can't be
  // opened. Without a bound on what is read, this run would not come to an end.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("/dev/zero: more than 16 MiB"), std::string::npos) << r.err;
  // 16 MiB is 16777216 bytes and this is 16777217, the smallest input that has to be refused. A
  // file of exactly 16 MiB is let through, which MemoryStaysWithinAFewTimesTheInput relies on.
  r = run({"import", "gqrx", "-"}, std::string((16u << 20) + 1, '#'));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("standard input: more than 16 MiB"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.file("default.frq")));
}

// The two locations are the ends of the channel range, 1 and 400. The lines end in CR LF, and the
// accented e is in UTF-8 (C3 A9), so an import has to turn it into the list's single byte \x82.
const char* kSmallChirp = "Location,Name,Frequency\r\n1,Calling,146.52\r\n400,Caf\xC3\xA9,154.43\r\n";

TEST_F(ConvertCommand, ImportWritesTheChannelFileF3Loads) {
  dir.write_file("list.csv", kSmallChirp);
  Result r = run({"import", "chirp", "list.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The summary belongs on standard error, since standard output may be carrying the channel file
  // itself under `-o -`.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tunelog-convert: list.csv: 2 channels imported, 0 skipped\n");
  // 146.52 and 154.43 as single-precision values, six decimals.
  EXPECT_EQ(dir.read_file("default.frq"),
            channel_file({{1, "Calling\n146.520004\n"}, {400, "Caf\x82\n154.429993\n"}}));
}

// Scanner channel 52 is the second of the scanner's bank 2, which begins at 51. The list's bank 2
// begins at 41, so it lands on channel 42, the reverse of the 41 to 51 seen on export. The "# Bank
// 2" line holds no channel and is passed over.
TEST_F(ConvertCommand, ImportFromStandardInputToOut) {
  Result r = run({"import", "bc125at", "-", "-o", "scanner.frq"},
                 "Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority\n# Bank 2\n"
                 "52,Tac,155.5500,AUTO,none,2,no,no\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read_file("scanner.frq"), channel_file({{42, "Tac\n155.550003\n"}}));
  // -o takes the place of the default name; it is not a second copy.
  EXPECT_FALSE(fs::exists(dir.file("default.frq")));
}

// Refusing an OUT that exists is status 1, and the bytes of the old file are compared in full, so
// a version that truncated first and asked afterwards would fail here.
TEST_F(ConvertCommand, ImportNeverReplacesWithoutForce) {
  const std::string old = channel_file({{5, "Keep me\n151.100006\n"}});
  dir.write_file("default.frq", old);
  dir.write_file("list.csv", kSmallChirp);
  Result r = run({"import", "chirp", "list.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("default.frq exists"), std::string::npos) << r.err;
  EXPECT_EQ(dir.read_file("default.frq"), old);

  // The result equals that of an import into an empty directory. Channel 5 of the old list is
  // gone, so --force replaces the file and does not mix the two lists.
  r = run({"import", "chirp", "list.csv", "--force"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read_file("default.frq"),
            channel_file({{1, "Calling\n146.520004\n"}, {400, "Caf\x82\n154.429993\n"}}));
}

TEST_F(ConvertCommand, BadInputNamesFileAndLineAndWritesNothing) {
  dir.write_file("bad.csv", "Location,Name,Frequency\n1,Good,146.52\n2,Bad,14x.5\n3,Euro \xE2\x82\xAC,146.6\n");
  Result r = run({"import", "chirp", "bad.csv", "-o", "out.frq"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("bad.csv:3: error: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("bad.csv:4: error: "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.file("out.frq")));

  // Standard input is named as such.
  r = run({"import", "gqrx", "-", "-o", "out.frq"}, "# Tag name ; color\n\n146.52; Not ; whole ; Hz ; x\n");
  EXPECT_EQ(r.status, 2);
  // The blank second line counts, so the number is the one an editor shows.
  EXPECT_NE(r.err.find("standard input:3: error: "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.file("out.frq")));

  // Even under --force an existing file stays when the source is bad.
  const std::string old = channel_file({{5, "Keep me\n151.100006\n"}});
  dir.write_file("default.frq", old);
  // The source is judged before OUT is touched, so --force can't cost the user the old list when
  // there is nothing sound to put in its place.
  EXPECT_EQ(run({"import", "chirp", "bad.csv", "--force"}).status, 2);
  EXPECT_EQ(dir.read_file("default.frq"), old);
}

// --force only replaces OUT; --lossy puts the "?".
TEST_F(ConvertCommand, LossyReplacesMissingCharactersWithAWarning) {
  dir.write_file("euro.csv", "Location,Name,Frequency\n7,5 \xE2\x82\xAC fee,146.6\n");
  // --force is given on purpose here, to show that it doesn't soften the error about the missing
  // character.
  Result forced = run({"import", "chirp", "euro.csv", "--force", "-o", "f.frq"});
  EXPECT_EQ(forced.status, 2);
  EXPECT_NE(forced.err.find("euro.csv:2: error: "), std::string::npos) << forced.err;
  EXPECT_FALSE(fs::exists(dir.file("f.frq")));
  Result r = run({"import", "chirp", "euro.csv", "--lossy"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.rfind("euro.csv:2: warning: ", 0), 0u) << r.err;
  // The three UTF-8 bytes of the euro sign become a single "?", and the blank after it stays.
  EXPECT_EQ(dir.read_file("default.frq"), channel_file({{7, "5 ? fee\n146.600006\n"}}));
}

TEST_F(ConvertCommand, ImportWhereNoFileCanBeWrittenExitsOne) {
  dir.write_file("list.csv", kSmallChirp);
  Result r = run({"import", "chirp", "list.csv", "-o", "nodir/default.frq"});
  // The source was fine and the place to write was not: that is status 1, where a bad source gives
  // 2.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nodir/default.frq"), std::string::npos) << r.err;
  // An OUT that is a directory is not replaced either.
  fs::create_directory(dir.file("adir"));
  // With --force the command gets past the "exists" refusal, so what is tried here is the attempt
  // to put a file in a directory's place.
  r = run({"import", "chirp", "list.csv", "-o", "adir", "--force"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(fs::is_directory(dir.file("adir")));
}

// The status works as it does for grep or diff, so a script can branch on it. A clean list prints
// nothing at all. In dup.frq the two frequencies are written with different digits, 154.429993 and
// 154.430000, but both are 154.4300 at the list's four decimals, and so they count as shared.
TEST_F(ConvertCommand, CheckExitsOneWithFindingsZeroWithout) {
  dir.write_file("default.frq", channel_file({{1, "Fire\n154.429993\n"}, {2, "Police\n155.550003\n"}}));
  Result r = run({"check"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  dir.write_file("dup.frq", channel_file({{1, "Fire\n154.429993\n"}, {80, "Fire again\n154.430000\n"}}));
  r = run({"check", "dup.frq"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "channels 1 and 80 share 154.4300 MHz\n");
}

TEST_F(ConvertCommand, ReportEscpIsTheStreamF1Prints) {
  dir.write_file("default.frq", channel_file({{1, "County Sheriff\n155.475006\n"}, {400, "Last\n462.562500\n"}}));
  // The report carries the time of its run, which the test can't know exactly. The clock is read
  // on both sides so that the true second lies between the two readings.
  std::time_t before = std::time(nullptr);
  Result r = run({"report", "--escp"});
  std::time_t after = std::time(nullptr);
  EXPECT_EQ(r.status, 0);
  // The same table in memory, the same function F1 prints with, dated at
  // the run.
  reset_channels();
  // `channels` is a table shared by the whole program, which is why it was reset just before:
  // leftovers would show up in the expected stream.
  std::snprintf(channels[1].name, sizeof channels[1].name, "County Sheriff");
  // The file's 155.475006 and this literal give the same single-precision value, so both tables
  // print alike.
  channels[1].freq = 155.475f;
  std::snprintf(channels[400].name, sizeof channels[400].name, "Last");
  channels[400].freq = 462.5625f;
  bool same = false;
  // Builds the report for each second from `before` to `after` and stops at the first that
  // matches. If the run began at second 10 and ended at 11, both are tried.
  for (std::time_t t = before; t <= after && !same; ++t) {
    std::tm when{};
    localtime_r(&t, &when);
    same = r.out == report_stream(channels, when);
  }
  EXPECT_TRUE(same);
  EXPECT_EQ(r.out[0], '\f');
}

// The byte \x0f is the printer's code for condensed type and has no place in plain text. The line
// looked for adds up like this: "  1." and "County Sheriff" make 18 columns, 11 blanks fill the
// 29, one blank separates, and one more right-aligns the eight characters of 155.4750 in 9. That
// is the 13 blanks in the test.
TEST_F(ConvertCommand, ReportTextIsTheDefault) {
  dir.write_file("default.frq", channel_file({{1, "County Sheriff\n155.475006\n"}}));
  Result text = run({"report"});
  Result also = run({"report", "--text"});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out.find('\x0f'), std::string::npos);
  // Number and description in 29 columns, a blank, the frequency in 9.
  EXPECT_NE(text.out.find("\n  1.County Sheriff" + std::string(13, ' ') + "155.4750"), std::string::npos);
  // The two runs may straddle a second; the rest is the same.
  EXPECT_EQ(text.out.size(), also.out.size());
}

// The built command in a child process with a file-size limit of `limit`
// bytes and SIGXFSZ at its default action; its standard error is kept in
// err.txt.  The wait status.
int run_binary_limited(const std::vector<std::string>& args, rlim_t limit, int fsync_signal = 0) {
  // A child is needed because the limit and the signal actions belong to a process: set in the
  // test program itself, they would hit the tests that follow, and a signal that ends the command
  // would end the test run as well.
  pid_t pid = fork();
  if (pid == 0) {
    // An ignored signal stays ignored across exec. If the test program was started with SIGHUP
    // ignored, as under nohup, the command would inherit that and the signal tests would see no
    // ending.
    for (int sig : {SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    if (fsync_signal) {
      // The first fsync, that of the new file, raises the signal.
      setenv("LD_PRELOAD", TUNELOG_FSYNC_SIGNAL, 1);
      // Tells the preloaded library which signal to raise, as a decimal number. The environment is
      // the way to reach it, since exec replaces all the memory the child has.
      setenv("TUNELOG_TEST_FSYNC_SIGNAL", std::to_string(fsync_signal).c_str(), 1);
      // AddressSanitizer insists on being the first library loaded and stops the program
      // otherwise. The preloaded library comes before it, so that check is turned off.
      setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    }
    // The current limits are read first so that the hard limit is handed back unchanged and the
    // soft one alone moves. Both the limit and the default signal actions last through the exec
    // below.
    struct rlimit lim;
    getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lim);
    // The name is relative and so lands in the scratch directory, which the child inherits as its
    // current one. The directory listings in the tests must therefore count err.txt among the
    // files.
    int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, STDERR_FILENO);
    harness::exec_convert(args);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // This is the raw wait status, not an exit code. Callers have to ask WIFEXITED or WIFSIGNALED
  // before they take a number out of it.
  return status;
}

// A directory is listed in no particular order, hence the sort. All entries are returned, whatever
// their names, so a temporary file that the command forgot shows up as an extra name in a
// comparison.
std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ConvertCommand, AnEndingSignalDuringTheWriteLeavesNoFileAndEndsTheCommandByIt) {
  dir.write_file("a.csv", kSmallChirp);
  const std::string old = channel_file({{5, "Keep me\n151.100006\n"}});
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    // The second half of the round before leaves an out.frq, and the run without --force would be
    // refused because of it before it got to any write.
    fs::remove(dir.file("out.frq"));
    // RLIM_INFINITY asks for no file-size limit, so the signal is the one thing that disturbs this
    // write. It arrives at the fsync, when the new file has its bytes but the command hasn't
    // finished.
    int status = run_binary_limited({"import", "chirp", "a.csv", "-o", "out.frq"}, RLIM_INFINITY, sig);
    // The command has to clean up and then still die by the signal, not exit with a status of its
    // own, so that a shell or a script sees it was interrupted.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    // Neither OUT nor a half-finished file under another name may remain, just the source and the
    // captured messages.
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"a.csv", "err.txt"}));

    // Over an existing file, which stays as it was.
    dir.write_file("out.frq", old);
    status = run_binary_limited({"import", "chirp", "a.csv", "-o", "out.frq", "--force"}, RLIM_INFINITY, sig);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    // The old list is intact byte for byte, so the new bytes are not written into the existing
    // file: until they are complete, OUT keeps its old contents.
    EXPECT_EQ(dir.read_file("out.frq"), old);
    std::vector<std::string> left = files_in(dir.path());
    left.erase(std::remove(left.begin(), left.end(), "out.frq~"), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.csv", "err.txt", "out.frq"}));
  }
}

// A write past RLIMIT_FSIZE raises SIGXFSZ, and the helper has set that to its default action,
// which kills the process. To exit with 1 and a message, the command itself must keep the signal
// from ending it and take the failed write as an ordinary error.
TEST_F(ConvertCommand, ImportOverTheFileSizeLimitExitsOneAndLeavesNoFile) {
  dir.write_file("a.csv", kSmallChirp);
  // 4000 bytes of empty channels alone: the file cannot be written whole.
  int status = run_binary_limited({"import", "chirp", "a.csv", "-o", "out.frq"}, 2000);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string err = dir.read_file("err.txt");
  EXPECT_NE(err.find("out.frq: cannot write"), std::string::npos) << err;
  // What was written before the limit struck has to be removed again, under whatever name it was.
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"a.csv", "err.txt"}));

  // Replacing an existing file: it stays as it was, and so does its backup.
  const std::string old = channel_file({{5, "Keep me\n151.100006\n"}});
  dir.write_file("out.frq", old);
  status = run_binary_limited({"import", "chirp", "a.csv", "-o", "out.frq", "--force"}, 2000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(dir.read_file("out.frq"), old);
  std::vector<std::string> left = files_in(dir.path());
  // A backup may or may not have been made by the time the write failed. Both are accepted, so its
  // name is taken out before the listing is compared.
  left.erase(std::remove(left.begin(), left.end(), "out.frq~"), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.csv", "err.txt", "out.frq"}));
}


TEST_F(ConvertCommand, AnImportThatFindsNoChannelWritesNothingEvenUnderForce) {
  const std::string old = channel_file({{5, "Keep me\n151.100006\n"}});
  struct Case {
    const char* format;
    std::string source;
    const char* said;
  } cases[] = {
      {"chirp", "Location,Name,Frequency,Duplex\r\n", "tunelog-convert: no channels found in src.txt\n"},
      {"gqrx", "", "tunelog-convert: no channels found in src.txt\n"},
      {"bc125at", "", "tunelog-convert: no channels found in src.txt\n"},
      {"gqrx", "# Tag name ; color\nBank 1 ; #e6194b\n", "tunelog-convert: no channels found in src.txt\n"},
      // The wrong format: a gqrx file as the scanner's.
      {"bc125at", "# Tag name ; color\nBank 1 ; #e6194b\n\n146520000; A ; Narrow FM ; 10000; Bank 1\n",
       "src.txt:2: error: the header (Channel,Name,Frequency,...) is missing\n"},
  };
  for (const Case& c : cases) {
    // The parentheses make a std::string of the right side first; two plain C strings can't be
    // added.
    SCOPED_TRACE(c.format + (" " + c.source));
    // Written again in each round, so that a case that did damage the list can't spoil the ones
    // after it.
    dir.write_file("default.frq", old);
    dir.write_file("src.txt", c.source);
    Result r = run({"import", c.format, "src.txt", "--force"});
    EXPECT_EQ(r.status, 2);
    // The whole of standard error is compared: the reason, then one line saying that OUT was left
    // alone, and no summary of imported channels.
    EXPECT_EQ(r.err, c.said + std::string("tunelog-convert: default.frq: nothing written\n"));
    EXPECT_EQ(dir.read_file("default.frq"), old);
  }
}

TEST_F(ConvertCommand, MessagesNameTheReasonAndShowControlBytes) {
  // A NUL and an escape in a quoted field are shown, not cut off.
  std::string nul = "Location,Name,Frequency\n1,A,\"14";
  // The NUL is added as a character because a string literal appended as a C string would end at
  // it, and the test file would lack the very byte it is about.
  nul += '\0';
  nul += "x\x1b\"\n";
  dir.write_file("nul.csv", nul);
  Result r = run({"import", "chirp", "nul.csv"});
  EXPECT_EQ(r.status, 2);
  // The bytes come out as \x00 and \x1B. A raw escape could drive the user's terminal, and a raw
  // NUL would cut the message short in C string functions.
  EXPECT_NE(r.err.find("nul.csv:2: error: Frequency \"14\\x00x\\x1B\" is not a number of MHz\n"), std::string::npos)
      << r.err;
  // UTF-16, with and without its byte-order mark.
  for (std::string utf16 : {std::string("\xFF\xFE" "C\0h\0", 6), std::string("C\0h\0a\0", 6)}) {
    // Both samples were built with an explicit length of 6 to keep their NUL bytes. The mark
    // stands in a literal of its own, since a C right after \xFE would be read as another hex
    // digit.
    dir.write_file("u16.csv", utf16);
    r = run({"import", "bc125at", "u16.csv"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("u16.csv:1: error: UTF-16 is not supported; save the file as UTF-8"), std::string::npos)
        << r.err;
  }
  dir.write_file("nohead.csv", "1,Fire,154.4300,AUTO,none,2,no,no\n");
  r = run({"import", "bc125at", "nohead.csv"});
  EXPECT_NE(r.err.find("nohead.csv:1: error: the header (Channel,Name,Frequency,...) is missing"), std::string::npos)
      << r.err;
  // Twenty problems, then how many more.
  std::string bad = "Location,Name,Frequency\n";
  for (int k = 0; k < 23; ++k) bad += "x,A,146.52\n";
  dir.write_file("bad.csv", bad);
  r = run({"import", "chirp", "bad.csv"});
  // Twenty errors, the line that counts the other three, and one closing line make 22. The cap
  // keeps a source in the wrong format from flooding the terminal.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 22) << r.err;
  EXPECT_NE(r.err.find("bad.csv:21: error: "), std::string::npos);
  EXPECT_EQ(r.err.find("bad.csv:22: error: "), std::string::npos);
  EXPECT_NE(r.err.find("bad.csv: \u2026 and 3 more\n"), std::string::npos) << r.err;
  // The reason of a failed write.
  dir.write_file("list.csv", kSmallChirp);
  // The directory part of the name is absent, so the system's reason is ENOENT. The message gives
  // it in words, which tells this case from the one below, where the name is taken by a directory.
  r = run({"import", "chirp", "list.csv", "-o", "nodir/out.frq"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nodir/out.frq: cannot write it (No such file or directory)"), std::string::npos) << r.err;
  fs::create_directory(dir.file("adir"));
  r = run({"import", "chirp", "list.csv", "-o", "adir", "--force"});
  EXPECT_NE(r.err.find("adir: cannot write it (Is a directory)"), std::string::npos) << r.err;
}

TEST_F(ConvertCommand, DuplicateChannelsNameBothLines) {
  dir.write_file("dup.csv",
                 "Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority\n4,A,154.4300,AUTO,none,2,no,no\n"
                 "5,B,155.0000,AUTO,none,2,no,no\n4,C,155.5500,AUTO,none,2,no,no\n");
  Result r = run({"import", "bc125at", "dup.csv"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("dup.csv:4: error: Channel 4 is given twice, on lines 2 and 4\n"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.file("default.frq")));
}

TEST_F(ConvertCommand, SummaryLineAndDryRun) {
  dir.write_file("rpt.csv",
                 "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,Skip\n1,Rpt,146.94,-,0.6,Tone,100.0,S\n"
                 "2,Plain,146.52,,0,,88.5,\n0,Zero,146.55,,0,,88.5,\n");
  Result r = run({"import", "chirp", "rpt.csv", "--dry-run"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "rpt.csv:4: warning: Location 0 is not a channel (1 to 400): skipped\n"
            "tunelog-convert: rpt.csv: 2 channels imported, 1 skipped; not kept: duplex/offset on 1 channel, tone on "
            "1 (--dry-run: nothing written)\n");
  EXPECT_FALSE(fs::exists(dir.file("default.frq")));
  // --renumber places memory 0 too.
  r = run({"import", "chirp", "rpt.csv", "--renumber", "-o", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Numbered in the order of the source, 1, 2, 3, so Zero comes last although its location was the
  // lowest.
  EXPECT_EQ(r.out, channel_file({{1, "Rpt\n146.940002\n"}, {2, "Plain\n146.520004\n"}, {3, "Zero\n146.550003\n"}}));
  EXPECT_NE(r.err.find("3 channels imported, 0 skipped"), std::string::npos) << r.err;
  // As OUT, "-" means standard output and must not be taken for a file name.
  EXPECT_FALSE(fs::exists(dir.file("-")));
}

// A dry run answers as the real run would, refusals included: the same
// status and the same refusal, and nothing written either way.
TEST_F(ConvertCommand, ADryRunRefusesWhatTheRealRunRefuses) {
  const std::string old = channel_file({{5, "Keep me\n151.100006\n"}});
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* says;  // in the last line on standard error
  } cases[] = {
      {"OUT exists, no --force", {"-o", "old.frq"}, 1, "old.frq exists; --force replaces it"},
      {"a folder that is not there", {"-o", "nodir/x.frq"}, 1, "nodir/x.frq: cannot write it (No such file or directory)"},
      {"OUT is a directory", {"-o", "adir", "--force"}, 1, "adir: cannot write it (Is a directory)"},
      {"a folder that is a file", {"-o", "old.frq/x.frq"}, 1, "old.frq/x.frq: cannot write it (Not a directory)"},
      {"a new OUT", {"-o", "new.frq"}, 0, "2 channels imported"},
      {"OUT exists, --force", {"-o", "old.frq", "--force"}, 0, "2 channels imported"},
      {"one bank of an existing OUT", {"-o", "old.frq", "--bank", "2"}, 0, "2 channels imported"},
  };
  dir.write_file("list.csv", kSmallChirp);
  fs::create_directory(dir.file("adir"));
  // The dry run goes first and the real run second with the same arguments, so both start from the
  // same files. The real run may change old.frq or create new.frq, which is why both are put back
  // at the top of each round.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write_file("old.frq", old);
    fs::remove(dir.file("new.frq"));
    std::vector<std::string> args{"import", "chirp", "list.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> dry = args;
    dry.push_back("--dry-run");
    Result d = run(dry);
    EXPECT_EQ(d.status, c.status) << d.err;
    // Cuts out the last line: the search for a line end starts at the second byte from the end, to
    // step over the final one, and the text begins just after what it finds. With a single line
    // rfind gives npos, and npos + 1 is 0, the start of the string.
    EXPECT_NE(d.err.substr(d.err.rfind('\n', d.err.size() - 2) + 1).find(c.says), std::string::npos) << d.err;
    // Checked between the two runs, because the real run below is allowed to change the file in
    // the cases that succeed.
    EXPECT_EQ(dir.read_file("old.frq"), old);
    EXPECT_FALSE(fs::exists(dir.file("new.frq")));
    EXPECT_TRUE(fs::is_directory(dir.file("adir")));
    Result r = run(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1).find(c.says), std::string::npos) << r.err;
  }
}

// Bank 2 is channels 41 to 80. The list has a channel at both ends of it and one just outside on
// either side, 1 and 81, so a bound that is off by one shows.
TEST_F(ConvertCommand, OneBankAtATime) {
  dir.write_file("default.frq", channel_file({{1, "Keep\n154.429993\n"}, {41, "Old\n155.550003\n"},
                                              {80, "Old end\n155.600006\n"}, {81, "Keep 3\n156.000000\n"}}));
  Result r = run({"export", "chirp", "--bank", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Three lines are the header and channels 41 and 80.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
  EXPECT_EQ(r.out.find("Keep"), std::string::npos);

  // Numbers 1 to 40 keep their places in the bank; --renumber packs them
  // from the bank's first channel.
  dir.write_file("b.csv", "Location,Name,Frequency\n9,Nine,146.09\n3,Three,146.03\n");
  // Number 9 goes to 40 + 9 = 49 and 3 to 43. The bank is replaced as a whole, so the old 41 and
  // 80 disappear, while 1 and 81 stay. No --force is needed although default.frq exists; the old
  // file is kept as the backup instead.
  r = run({"import", "chirp", "b.csv", "--bank", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read_file("default.frq"), channel_file({{1, "Keep\n154.429993\n"}, {43, "Three\n146.029999\n"},
                                                        {49, "Nine\n146.089996\n"}, {81, "Keep 3\n156.000000\n"}}));
  EXPECT_TRUE(fs::exists(dir.file("default.frq~")));
  // Packed in the order of the source: Nine comes first there and gets 41, Three gets 42. The
  // channels that the run before put on 43 and 49 are gone, as they belong to the replaced bank.
  r = run({"import", "chirp", "b.csv", "--bank", "2", "--renumber"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read_file("default.frq"), channel_file({{1, "Keep\n154.429993\n"}, {41, "Nine\n146.089996\n"},
                                                        {42, "Three\n146.029999\n"}, {81, "Keep 3\n156.000000\n"}}));
  // A new OUT starts empty.
  r = run({"import", "chirp", "b.csv", "--bank", "10", "-o", "new.frq"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Bank 10 starts at 361, so 3 becomes 363 and 9 becomes 369.
  EXPECT_EQ(dir.read_file("new.frq"), channel_file({{363, "Three\n146.029999\n"}, {369, "Nine\n146.089996\n"}}));
  // The banks are 1 to 10. The values next to both ends and a word that is no number are usage
  // errors, status 2.
  for (const char* bad : {"0", "11", "x"}) EXPECT_EQ(run({"export", "chirp", "--bank", bad}).status, 2) << bad;
}

// --merge writes an existing OUT without --force, keeps it as the ~
// backup, and says what it passed over; --dry-run says the same and writes
// nothing.
TEST_F(ConvertCommand, MergeIntoTheList) {
  const std::string before = channel_file({{1, "Fire\n154.429993\n"}, {3, "Police\n155.550003\n"}});
  dir.write_file("default.frq", before);
  dir.write_file("club.csv", "Location,Name,Frequency\n1,Same,154.43\n2,New,146.52\n");
  // Whether a channel is already there goes by its frequency: "Same" at 154.43 matches "Fire"
  // under another name and is passed over. "New" takes channel 2, the first free one.
  Result r = run({"import", "chirp", "club.csv", "--merge", "--dry-run"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "tunelog-convert: club.csv: 1 channel imported, 0 skipped, 1 already in the list (--dry-run: nothing "
            "written)\n");
  EXPECT_EQ(dir.read_file("default.frq"), before);
  r = run({"import", "chirp", "club.csv", "--merge"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read_file("default.frq"), channel_file({{1, "Fire\n154.429993\n"}, {2, "New\n146.520004\n"},
                                                        {3, "Police\n155.550003\n"}}));
  // The backup is the list as it was before the merge, which also shows that the dry run before it
  // made no change.
  EXPECT_EQ(dir.read_file("default.frq~"), before);
  // Into an OUT that does not exist: the source alone.
  r = run({"import", "chirp", "club.csv", "--merge", "-o", "new.frq"});
  // The club's first channel is imported this time, as there is no list yet for it to be found in.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read_file("new.frq"), channel_file({{1, "Same\n154.429993\n"}, {2, "New\n146.520004\n"}}));
}

TEST_F(ConvertCommand, RadioReferenceImportAndItsOptions) {
  const std::string rr = headless::read_file(std::string(TUNELOG_SAMPLES) + "/radioreference.csv");
  dir.write_file("ctid_1855_1751041884.csv", rr);
  // With `-o -` there is nowhere to put a second file, and a channel record holds just a name and
  // a frequency. The other fields would go to FILE.fields, so the command has to warn that they
  // are dropped here.
  Result r = run({"import", "rr", "ctid_1855_1751041884.csv", "--bank-by", "agency", "-o", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "tunelog-convert: ctid_1855_1751041884.csv: 7 channels imported, 3 skipped (by mode: 1 P25, 1 DMR, 1 "
            "NXDN); not kept: duplex/offset on 1 channel\n"
            "tunelog-convert: warning: the fields (mode, tone, delay, lockout, priority) of 7 channels are not "
            "written to standard output; -o FILE writes them to FILE.fields\n");
  // The two channels are found as one piece of text, so they stand on neighbouring channels with
  // no empty record between them.
  EXPECT_NE(r.out.find("FD Disp\n154.429993\nFD Fireground 1\n154.279999\n"), std::string::npos);
  // The format answers to its long name as well as to `rr`, and another choice of name field is
  // accepted.
  EXPECT_EQ(run({"import", "radioreference", "ctid_1855_1751041884.csv", "--name", "description", "-o", "-"}).status,
            0);
  struct Case {
    std::vector<std::string> args;
    const char* why;
  } refused[] = {
      {{"export", "rr"}, "unknown format \"rr\" for export (chirp, gqrx, bc125at, cubicsdr or sdrpp)"},
      {{"import", "chirp", "x.csv", "--bank-by", "tag"}, "--bank-by is for radioreference"},
      {{"import", "chirp", "x.csv", "--name", "alpha"}, "--name is for radioreference"},
      {{"import", "rr", "x.csv", "--name", "callsign"},
       "--name needs fields joined by +: alpha, description, agency, tag"},
      {{"import", "rr", "x.csv", "--bank-by", "county"}, "--bank-by needs tag or agency"},
      {{"import", "rr", "x.csv", "--bank-by", "tag", "--bank", "2"},
       "--bank-by makes the banks itself; it takes no --bank, --renumber or --merge"},
      {{"import", "chirp", "x.csv", "--merge", "--renumber"},
       "--merge fills OUT's free channels; it takes no --renumber"},
  };
  // No x.csv exists, and opening it would give status 1 and another message. Getting 2 with these
  // texts shows that the options are checked before any file is read.
  for (const Case& c : refused) {
    r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.why;
    // The first line alone is compared, so more text may follow the reason.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("tunelog-convert: ") + c.why);
  }
}

// The tag decides what is replaced. APRS carries the user's own tag Ham and stays. Old carries
// Bank 1, a tag that stands for a bank of the list, and goes even though its frequency isn't one
// that is being exported. Fire comes in from the list as 154430000 Hz.
TEST_F(ConvertCommand, ExportIntoAnExistingBookmarksFile) {
  dir.write_file("default.frq", channel_file({{1, "Fire\n154.429993\n"}}));
  const std::string users =
      "# Tag name          ;  color\nHam                 ; #00ff00\n\n"
      "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n"
      "   144800000; APRS                     ; Narrow FM           ;      10000; Ham\n"
      "   150000000; Old                      ; Narrow FM           ;      10000; Bank 1\n";
  dir.write_file("bookmarks.csv", users);
  Result r = run({"export", "gqrx", "--into", "bookmarks.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string merged = dir.read_file("bookmarks.csv");
  EXPECT_NE(merged.find("APRS"), std::string::npos);
  EXPECT_EQ(merged.find("Old"), std::string::npos);
  EXPECT_NE(merged.find("   154430000; Fire"), std::string::npos);
  // The file holds bookmarks the user made elsewhere, so the version before the merge is kept
  // whole.
  EXPECT_EQ(dir.read_file("bookmarks.csv~"), users);
  // Merging is defined for gqrx bookmarks; with another format --into is a usage error, not a
  // plain export.
  EXPECT_EQ(run({"export", "chirp", "--into", "bookmarks.csv"}).status, 2);
  // A file that cannot be written is left as it was.
  r = run({"export", "gqrx", "--into", "nodir/bookmarks.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nodir/bookmarks.csv: cannot write it"), std::string::npos) << r.err;
}

TEST_F(ConvertCommand, AFileThatIsNotAChannelFileIsRefusedWithoutForce) {
  dir.write_file("bookmarks.csv", "# Tag name          ;  color\nBank 1              ; #e6194b\n\n");
  for (const char* command : {"export", "check", "report"}) {
    std::vector<std::string> args{command};
    // `export` needs its format before the file name; the other two commands take the file
    // directly.
    if (std::string(command) == "export") args.push_back("bc125at");
    args.push_back("bookmarks.csv");
    Result r = run(args);
    EXPECT_EQ(r.status, 2) << command;
    EXPECT_EQ(r.out, "") << command;
    EXPECT_NE(r.err.find("bookmarks.csv:2: not a channel file"), std::string::npos) << r.err;
    args.push_back("--force");
    r = run(args);
    // Not a plain 0, because `check` may well exit with 1 for what it finds in such a file. What
    // matters is that the refusal, status 2, is gone.
    EXPECT_NE(r.status, 2) << command;
  }
  // Blanks round the number, a minus sign and a CR LF end are fine; so is a
  // short file.
  dir.write_file("ok.frq", "Fire\r\n  154.43 \r\nPolice\r\n-155.\nBoat\n\t156");
  EXPECT_EQ(run({"check", "ok.frq"}).status, 1);  // the negative one is listed
  // Every number the loader reads is a number alone: a plus sign, no digit
  // before the point, an exponent; and the report shows what it read.
  const std::pair<const char*, const char*> numbers[] = {
      {"+156.5", "  156.5000"}, {".5", "    0.5000"},     {"1.5e2", "  150.0000"},
      {" 1.5E-1\r", "    0.1500"}, {"-155.", " -155.0000"}, {"\t156\t", "  156.0000"},
  };
  for (const auto& [line, shown] : numbers) {
    dir.write_file("n.frq", std::string("Fire\n") + line + "\n");
    Result r = run({"report", "n.frq"});
    EXPECT_EQ(r.status, 0) << line << ": " << r.err;
    // "  1.Fire" is 8 columns and 21 blanks bring it to 29. `shown` is the separating blank and
    // the 9 columns of the frequency, so a value that was misread or shifted isn't found.
    EXPECT_NE(r.out.find(std::string("  1.Fire") + std::string(21, ' ') + shown), std::string::npos)
        << line << "\n" << r.out;
  }
  // Anything after the number, or before it, or no record at all, is not a
  // channel file: each read command names it.  A frequency line longer than
  // any number is not one either.
  const std::pair<std::string, const char*> wrong[] = {
      {"Fire\n154.43 MHz\n", "x.frq:2: not a channel file"},
      {"1,Fire,154.430000,,0.000000,,88.5\n2,Police,155.550000\n", "x.frq:2: not a channel file"},
      {"Fire\n154.43\nPolice\n155.5.5", "x.frq:4: not a channel file"},
      {"Fire\n154,43\n", "x.frq:2: not a channel file"},
      {"Fire\n,Name\n", "x.frq:2: not a channel file"},
      {"Fire\n154.43\nPolice\n\nBoat\n156\n", "x.frq:4: not a channel file"},
      {"Fire\n1.5e\n", "x.frq:2: not a channel file"},
      {"Fire\n-\n", "x.frq:2: not a channel file"},
      {"Fire\n154.43" + std::string(70, ' ') + "\n", "x.frq:2: not a channel file"},
      {"", "x.frq: not a channel file: it holds no channel record"},
      {"Fire\n", "x.frq: not a channel file: it holds no channel record"},
  };
  // Each sample goes through four commands, since the refusal belongs to reading a channel file
  // and not to one command.
  for (const auto& [bytes, said] : wrong) {
    dir.write_file("x.frq", bytes);
    for (const char* command : {"check", "report"}) {
      Result w = run({command, "x.frq"});
      EXPECT_EQ(w.status, 2) << command << " " << bytes;
      EXPECT_NE(w.err.find(said), std::string::npos) << w.err;
    }
    Result w = run({"export", "chirp", "x.frq"});
    EXPECT_EQ(w.status, 2) << bytes;
    dir.write_file("bank.csv", "Channel,Name,Frequency\n1,A,155.0000\n");
    // With --bank the other banks of OUT have to be read and kept, so an OUT that is not a channel
    // file is refused as well. Taking it for an empty list would destroy it.
    w = run({"import", "bc125at", "bank.csv", "-o", "x.frq", "--bank", "1"});
    EXPECT_EQ(w.status, 2) << bytes;
    EXPECT_NE(w.err.find(said), std::string::npos) << w.err;
  }
  dir.write_file("late.frq", channel_file({{400, "Last\nlast\n"}}));
  Result r = run({"check", "late.frq"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("late.frq:800: "), std::string::npos) << r.err;
}

// 52.525 lies within the scanner's 25 to 54 MHz and passes, while 600 is above its highest band.
// Being out of the scanner's reach is a finding, status 1; a target that `check` doesn't know is a
// usage error, status 2.
TEST_F(ConvertCommand, CheckTargetBc125at) {
  dir.write_file("default.frq", channel_file({{1, "Fire\n154.429993\n"}, {2, "Six metres\n52.525000\n"}}));
  EXPECT_EQ(run({"check"}).status, 0);
  Result r = run({"check", "--target", "bc125at"});
  EXPECT_EQ(r.status, 0) << r.out;
  dir.write_file("default.frq", channel_file({{1, "Fire\n154.429993\n"}, {2, "UHF TV\n600.000000\n"}}));
  r = run({"check", "--target", "bc125at"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "channel 2: 600.0000 MHz is outside the BC125AT's bands (25-54, 108-174, 225-380, 400-512 MHz)\n");
  EXPECT_EQ(run({"check", "--target", "gqrx"}).status, 2);
}

// 16 MiB of ",\n" costs a few times its size, not gigabytes.
TEST_F(ConvertCommand, MemoryStaysWithinAFewTimesTheInput) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory is not the program's";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer's shadow memory is not the program's";
#endif
#endif
  // 8388608 repeats of two bytes make exactly 16 MiB, the largest source that is still read.
  std::string big;
  for (std::size_t k = 0; k < (16u << 20) / 2; ++k) big += ",\n";
  // The header is 24 bytes long, so that many are cut from the front and the file stays at the
  // bound. Without the cut it would be refused for its size and the parser would never run.
  dir.write_file("big.csv", "Location,Name,Frequency\n" + big.substr(24));
  dir.write_file("big.gqrx", "\n" + big.substr(1));
  // One line of 16 MiB of empty fields.
  dir.write_file("wide.csv", "Location,Name,Frequency\n" + std::string((16u << 20) - 24, ','));
  for (const auto& [format, file] : {std::pair{"chirp", "big.csv"}, std::pair{"gqrx", "big.gqrx"},
                                     std::pair{"bc125at", "big.csv"}, std::pair{"chirp", "wide.csv"},
                                     std::pair{"bc125at", "wide.csv"}}) {
    // A process for each case, as the peak of memory use is kept per process and never goes down:
    // a greedy case would hide the others.
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      execl(TUNELOG_BUILD_DIR "/tunelog-convert", "tunelog-convert", "import", format, file, "--dry-run",
            static_cast<char*>(nullptr));
      // Reached if the exec failed. _exit leaves out the exit handlers and stream buffers copied
      // from the test program, and 127 fails the check for status 2 below.
      _exit(127);
    }
    int status = 0;
    struct rusage use {};
    // wait4 gives the usage of this one child. getrusage for children would give the largest of
    // all those waited for so far.
    ASSERT_EQ(wait4(pid, &status, 0, &use), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // The sources hold no usable channel, so 2 is the right answer, and it also shows that the
    // command ran to its own end and wasn't stopped by running out of memory.
    EXPECT_EQ(WEXITSTATUS(status), 2) << format;
    // Linux gives ru_maxrss in KiB, so the bound is 65536 KiB, or 64 MiB. Keeping a string object
    // for each of the millions of empty fields would go far past it.
    EXPECT_LT(use.ru_maxrss, 4 * 16 * 1024) << format << ": " << use.ru_maxrss << " KiB";  // 4 x 16 MiB
  }
}

}  // namespace
