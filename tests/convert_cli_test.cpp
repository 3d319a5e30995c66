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

#include "channels/channels.h"
#include "convert/cli.h"
#include "output/report.h"
#include "harness/scratch.h"

namespace fs = std::filesystem;

namespace {

// Runs the command inside the test process: each call gives convert::run its arguments and three
// temporary streams, and the status and the text of both output streams come back for checking.
// Tests prepare channel files as text in a scratch directory, run the command there by relative
// names, then look at the streams and at what is on disk. The last tests need a signal or a
// file-size limit, which act on a whole process, so they fork and start the built command instead.
// They read its wait status and its err.txt.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// Reads the whole stream from its start, whatever the position the command left it at.
std::string slurp(std::FILE* f) {
  // C requires a reposition or flush between writing a stream and reading it; rewind does that and
  // goes back to the first byte.
  std::rewind(f);
  std::string s;
  char buf[4096];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, got);
  return s;
}

// Puts the program name in front of args, feeds input as standard input and collects what the
// command writes. An empty input gives a stream already at its end, so a command that reads it
// does not wait for a terminal.
Result run(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), "tunelog-convert");
  std::vector<const char*> argv;
  // The pointers refer into the strings of args, so args must not change from here on; the program
  // name was inserted before this for that reason.
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  // Without this the command would start reading behind the text just written and find nothing.
  std::rewind(in);
  Result r;
  r.status = convert::run(static_cast<int>(argv.size()), argv.data(), in, out, err);
  r.out = slurp(out);
  r.err = slurp(err);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return r;
}

// The channel file with the given records and empty ones elsewhere.
std::string channel_file(const std::vector<std::pair<int, std::string>>& records) {
  // An empty record is two lines, a blank name and a zero frequency, 10 bytes in all. Index 0 is
  // unused, so that rec[n] is channel n.
  std::vector<std::string> rec(401, "\n0.000000\n");
  for (const auto& [n, text] : records) rec[n] = text;
  std::string s;
  for (int n = 1; n <= 400; ++n) s += rec[n];
  return s;
}

// A fresh scratch directory for each test, made the working directory, so that bare names such as
// default.frq and out.frq mean files in it.
class ConvertCommand : public ::testing::Test {
 protected:
  headless::ScratchDir dir{"convert", headless::ScratchDir::Cwd::Enter};
};

TEST_F(ConvertCommand, HelpAndVersionOnStandardOutput) {
  Result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find("Usage: tunelog-convert export FORMAT [FILE]\n"), std::string::npos);
  EXPECT_NE(help.out.find("tunelog-convert import FORMAT SOURCE [-o OUT] [--force]\n"), std::string::npos);
  EXPECT_NE(help.out.find("chirp"), std::string::npos);
  // Also after a command.
  Result later = run({"import", "chirp", "--help"});
  EXPECT_EQ(later.status, 0);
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
    // Every write that reaches /dev/full fails with "No space left on device". The stream is
    // buffered, so a short text fails only when it is flushed; the command has to flush and check
    // before it returns to be able to give status 1.
    std::FILE* full = std::fopen("/dev/full", "w");
    std::FILE* err = std::tmpfile();
    ASSERT_NE(full, nullptr);
    int status = convert::run(2, argv, in, full, err);
    std::string said = slurp(err);
    std::fclose(in);
    std::fclose(full);
    std::fclose(err);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "tunelog-convert: cannot write standard output: No space left on device\n");
  }
}

// Every case must give status 2 with the usage text on standard error and leave standard output
// empty, so that a script reading the output never takes the usage for data.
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
  // With a readable default.frq in place, a command that falls back on it has no reason to fail
  // but its arguments; a missing file would give status 1 instead.
  dir.write_file("default.frq", channel_file({}));
  for (const auto& args : cases) {
    Result r = run(args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_NE(r.err.find("Usage: tunelog-convert"), std::string::npos) << shown;
  }
  EXPECT_FALSE(fs::exists(dir.file("a.frq")));
}

TEST_F(ConvertCommand, ExportWritesToStandardOutput) {
  // Byte 0x82 is e with an acute accent in code page 437, the encoding of names in the channel
  // file. 154.429993 is what 154.43 becomes in single precision, written with six decimals.
  dir.write_file("default.frq", channel_file({{1, "County Sheriff\n155.475006\n"}, {41, "Caf\x82\n154.429993\n"}}));
  Result r = run({"export", "bc125at"});
  EXPECT_EQ(r.status, 0);
  // The accent is dropped with a warning naming the channel's line.
  EXPECT_EQ(r.err.rfind("default.frq:81: warning: channel 41: ", 0), 0u) << r.err;
  // One line feed means one warning: the plain name of channel 1 and the empty channels cause
  // none.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  // The export numbers differ from the channel numbers after the first bank: channel 1 stays 1,
  // while channel 41 comes out as 51.
  EXPECT_NE(r.out.find("\n1,County Sheriff,155.4750,AUTO,none,2,no,no\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n51,Cafe,154.4300,AUTO,none,2,no,no\n"), std::string::npos);

  // Another file, and the name warning with the file and the channel's line.
  dir.write_file("other.frq", channel_file({{2, "Fire;EMS\n154.279999\n"}}));
  r = run({"export", "gqrx", "other.frq"});
  EXPECT_EQ(r.status, 0);
  // The frequency is in hertz and rounded, 154.279999 MHz giving 154280000. The semicolon
  // separates fields in this format, so the one in the name becomes a slash.
  EXPECT_NE(r.out.find("   154280000; Fire/EMS                 ; Narrow FM"), std::string::npos);
  EXPECT_EQ(r.err.rfind("other.frq:3: warning: channel 2:", 0), 0u) << r.err;
}

TEST_F(ConvertCommand, AFileThatCannotBeReadExitsOne) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"export", "chirp"}, {"check"}, {"report"}, {"export", "gqrx", "missing.frq"}}) {
    Result r = run(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.out, "");
    // Only the case with three arguments names its file; the others must report the default name
    // they fell back on.
    EXPECT_NE(r.err.find(args.size() == 3 ? "missing.frq" : "default.frq"), std::string::npos) << r.err;
  }
  fs::create_directory(dir.file("adir"));
  // A FIFO without a writer: a plain blocking open for reading would wait for ever, so this case
  // also shows that the command reports the file rather than hanging on it.
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  // Export, check and report take regular files only. Import can read from other sources, so its
  // cases here are a name that does not exist and a directory.
  for (const Case& c : std::vector<Case>{
           {{"export", "chirp", "adir"}, "adir: cannot read: Is a directory"},
           {{"export", "chirp", "fifo"}, "fifo: cannot read: not a regular file"},
           {{"check", "/dev/null"}, "/dev/null: cannot read: not a regular file"},
           {{"report", "/dev/zero"}, "/dev/zero: cannot read: not a regular file"},
           {{"import", "chirp", "nosuch.csv"}, "nosuch.csv: cannot read: No such file or directory"},
           {{"import", "chirp", "adir"}, "adir: cannot read: Is a directory"}}) {
    Result r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir.file("default.frq")));
}

TEST_F(ConvertCommand, ASourceWithoutEndIsCutOffWithExitTwo) {
  // A source that never ends, and standard input just past the bound.
  Result r = run({"import", "chirp", "/dev/zero"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("/dev/zero: more than 16 MiB"), std::string::npos) << r.err;
  // 16 MiB is 16777216 bytes; this input has 16777217, the smallest that goes over the bound.
  r = run({"import", "gqrx", "-"}, std::string((16u << 20) + 1, '#'));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("standard input: more than 16 MiB"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.file("default.frq")));
}

// CRLF line ends, a UTF-8 accent and the lowest and highest channel numbers in one short list. The
// two bytes C3 A9 must end up as the single byte 0x82 in the channel file.
const char* kSmallChirp = "Location,Name,Frequency\r\n1,Calling,146.52\r\n400,Caf\xC3\xA9,154.43\r\n";

TEST_F(ConvertCommand, ImportWritesTheChannelFileF3Loads) {
  dir.write_file("list.csv", kSmallChirp);
  Result r = run({"import", "chirp", "list.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // 146.52 and 154.43 as single-precision values, six decimals.
  EXPECT_EQ(dir.read_file("default.frq"),
            channel_file({{1, "Calling\n146.520004\n"}, {400, "Caf\x82\n154.429993\n"}}));
}

TEST_F(ConvertCommand, ImportFromStandardInputToOut) {
  // The reverse of the export numbering: 52 in the list becomes channel 42. The "# Bank 2" line
  // between header and data must be passed over.
  Result r = run({"import", "bc125at", "-", "-o", "scanner.frq"},
                 "Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority\n# Bank 2\n"
                 "52,Tac,155.5500,AUTO,none,2,no,no\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read_file("scanner.frq"), channel_file({{42, "Tac\n155.550003\n"}}));
  EXPECT_FALSE(fs::exists(dir.file("default.frq")));
}

// The same source and the same existing file, first without and then with --force; the flag alone
// decides between a refusal with status 1 and a whole replacement, in which the old channel 5 is
// gone.
TEST_F(ConvertCommand, ImportNeverReplacesWithoutForce) {
  const std::string old = channel_file({{5, "Keep me\n151.100006\n"}});
  dir.write_file("default.frq", old);
  dir.write_file("list.csv", kSmallChirp);
  Result r = run({"import", "chirp", "list.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("default.frq exists"), std::string::npos) << r.err;
  EXPECT_EQ(dir.read_file("default.frq"), old);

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
  r = run({"import", "gqrx", "-", "-o", "out.frq"}, "# Tag name ; color\n\n146520000; Three ; fields\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("standard input:3: error: "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.file("out.frq")));

  // Even under --force an existing file stays when the source is bad.
  const std::string old = channel_file({{5, "Keep me\n151.100006\n"}});
  dir.write_file("default.frq", old);
  EXPECT_EQ(run({"import", "chirp", "bad.csv", "--force"}).status, 2);
  EXPECT_EQ(dir.read_file("default.frq"), old);
}

TEST_F(ConvertCommand, ForceReplacesMissingCharactersWithAWarning) {
  dir.write_file("euro.csv", "Location,Name,Frequency\n7,5 \xE2\x82\xAC fee,146.6\n");
  Result r = run({"import", "chirp", "euro.csv", "--force"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.rfind("euro.csv:2: warning: ", 0), 0u) << r.err;
  // The euro sign is three bytes in UTF-8 but one character, so a single question mark stands in
  // for it.
  EXPECT_EQ(dir.read_file("default.frq"), channel_file({{7, "5 ? fee\n146.600006\n"}}));
}

TEST_F(ConvertCommand, ImportWhereNoFileCanBeWrittenExitsOne) {
  dir.write_file("list.csv", kSmallChirp);
  // The parent directory does not exist; the command must fail and name the path.
  Result r = run({"import", "chirp", "list.csv", "-o", "nodir/default.frq"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nodir/default.frq"), std::string::npos) << r.err;
  // An OUT that is a directory is not replaced either.
  fs::create_directory(dir.file("adir"));
  r = run({"import", "chirp", "list.csv", "-o", "adir", "--force"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(fs::is_directory(dir.file("adir")));
}

TEST_F(ConvertCommand, CheckExitsOneWithFindingsZeroWithout) {
  dir.write_file("default.frq", channel_file({{1, "Fire\n154.429993\n"}, {2, "Police\n155.550003\n"}}));
  Result r = run({"check"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // The two frequencies differ as text but are the same single-precision number and print alike as
  // 154.4300, so they count as shared although the channels are far apart.
  dir.write_file("dup.frq", channel_file({{1, "Fire\n154.429993\n"}, {80, "Fire again\n154.430000\n"}}));
  r = run({"check", "dup.frq"});
  // Status 1 also means an unreadable file; there standard output is empty, while here it holds
  // the finding.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "channels 1 and 80 share 154.4300 MHz\n");
}

TEST_F(ConvertCommand, ReportEscpIsTheStreamF1Prints) {
  dir.write_file("default.frq", channel_file({{1, "County Sheriff\n155.475006\n"}, {400, "Last\n462.562500\n"}}));
  // The report carries its time of printing, which the test cannot set. Taking the clock on both
  // sides of the run limits it to a few seconds, and the loop below tries each of them.
  std::time_t before = std::time(nullptr);
  Result r = run({"report", "--escp"});
  std::time_t after = std::time(nullptr);
  EXPECT_EQ(r.status, 0);
  // The same table in memory, the same function F1 prints with, dated at
  // the run.
  reset_channels();
  std::snprintf(channels[1].name, sizeof channels[1].name, "County Sheriff");
  // Set from the decimal constant rather than from the file, so the comparison also shows that
  // 155.475006 in the file loads as the same single-precision value.
  channels[1].freq = 155.475f;
  std::snprintf(channels[400].name, sizeof channels[400].name, "Last");
  channels[400].freq = 462.5625f;
  bool same = false;
  // Usually one or two rounds. A run that begins at second 10 and ends at second 11 matches the
  // stream dated 10 or the one dated 11.
  for (std::time_t t = before; t <= after && !same; ++t) {
    std::tm when{};
    localtime_r(&t, &when);
    same = r.out == report_stream(when);
  }
  EXPECT_TRUE(same);
  EXPECT_EQ(r.out[0], '\f');
}

// The text form must not contain byte 0x0F, the ESC/P control for condensed print. The 13 blanks
// looked for below add up from the columns: "  1.County Sheriff" takes 18 of 29 and leaves 11,
// then comes the separating blank, then one more because 155.4750 has 8 characters in a field of
// 9.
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
  pid_t pid = fork();
  if (pid == 0) {
    // An ignored signal stays ignored across exec, and the test run may itself have been started
    // with some ignored, so the defaults are put back before the command starts.
    for (int sig : {SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    if (fsync_signal) {
      // The first fsync, that of the new file, raises the signal.
      setenv("LD_PRELOAD", TUNELOG_FSYNC_SIGNAL, 1);
      setenv("TUNELOG_TEST_FSYNC_SIGNAL", std::to_string(fsync_signal).c_str(), 1);
      // The preloaded library comes ahead of the AddressSanitizer runtime, which would otherwise
      // refuse to start in a sanitizer build because it is not first.
      setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    }
    struct rlimit lim;
    // Read first so that only the soft limit changes and the hard limit is passed back as it was.
    getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lim);
    int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, STDERR_FILENO);
    std::vector<const char*> argv{TUNELOG_BUILD_DIR "/tunelog-convert"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    execv(argv[0], const_cast<char* const*>(argv.data()));
    // Reached only when execv fails. _exit skips the exit handlers and the stdio buffers copied
    // from the test process; 127 is none of the statuses the tests expect.
    _exit(127);
  }
  int status = 0;
  // This is the raw wait status: callers must ask WIFEXITED or WIFSIGNALED before taking an exit
  // code or a signal number from it.
  waitpid(pid, &status, 0);
  return status;
}

// Names beginning with a dot are included, so a leftover temporary file shows up. The iterator
// gives no fixed order, hence the sort before lists are compared.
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
    // Clears what the previous signal's round left, so that each round begins with a new OUT; on
    // the first round there is nothing to remove and that is no error.
    fs::remove(dir.file("out.frq"));
    int status = run_binary_limited({"import", "chirp", "a.csv", "-o", "out.frq"}, RLIM_INFINITY, sig);
    // The command must die of the signal itself, not catch it and exit with a code, so that a
    // calling shell sees the interruption.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"a.csv", "err.txt"}));

    // Over an existing file, which stays as it was.
    dir.write_file("out.frq", old);
    status = run_binary_limited({"import", "chirp", "a.csv", "-o", "out.frq", "--force"}, RLIM_INFINITY, sig);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(dir.read_file("out.frq"), old);
    std::vector<std::string> left = files_in(dir.path());
    // The backup may or may not have been made when the signal came; this comparison accepts both,
    // but any other extra name fails.
    left.erase(std::remove(left.begin(), left.end(), "out.frq~"), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.csv", "err.txt", "out.frq"}));
  }
}

// At its default action SIGXFSZ would kill a process that writes past the limit. A normal exit
// with status 1 and a message therefore shows that the command gets the failure as a write error
// and cleans up after it.
TEST_F(ConvertCommand, ImportOverTheFileSizeLimitExitsOneAndLeavesNoFile) {
  dir.write_file("a.csv", kSmallChirp);
  // 4000 bytes of empty channels alone: the file cannot be written whole.
  int status = run_binary_limited({"import", "chirp", "a.csv", "-o", "out.frq"}, 2000);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string err = dir.read_file("err.txt");
  EXPECT_NE(err.find("out.frq: cannot write"), std::string::npos) << err;
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"a.csv", "err.txt"}));

  // Replacing an existing file: it stays as it was, and so does its backup.
  const std::string old = channel_file({{5, "Keep me\n151.100006\n"}});
  dir.write_file("out.frq", old);
  status = run_binary_limited({"import", "chirp", "a.csv", "-o", "out.frq", "--force"}, 2000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(dir.read_file("out.frq"), old);
  std::vector<std::string> left = files_in(dir.path());
  left.erase(std::remove(left.begin(), left.end(), "out.frq~"), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.csv", "err.txt", "out.frq"}));
}

}  // namespace
