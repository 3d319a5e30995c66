// Ten-code lookup: reading "code.dat" the way a text-mode stream reads it,
// the box with "10-N" over line N, and what happens with a missing,
// unreadable or strange file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "harness/headless.h"
#include "harness/odd_files.h"
#include "harness/scratch.h"
#include "tools/tencode_io.h"
#include "tools/tools.h"

using headless::row_text;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// Checks the ten-code lookup at two levels. The TencodeLines tests call the line reader directly
// on temporary streams and compare pieces, counts and the caller's store. The Code tests first put
// a code.dat in a scratch directory or leave it out, then run the whole lookup from scripted keys.
// Screen rows have to be recorded from a callback inside the script, because the box is gone once
// the lookup returns. Expected rows are filled with blanks to 27 characters, the width of columns
// 26 to 52 inside the frame.
std::string pad(std::string s, std::size_t n = 27) {
  s.resize(n, ' ');
  return s;
}

// The directory walk holds a descriptor of its own while it counts, so the figure only has meaning
// when compared with another call, where the same extra applies.
int open_descriptors() {
  int n = 0;
  for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it) ++n;
  return n;
}

// ---- the line reader on its own ----

std::FILE* file_with(const std::string& bytes) {
  // The temporary file is deleted by the library when it is closed, so whoever calls this must
  // fclose the stream.
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Going back to the start is also what allows reading after writing on the same stream; without
  // it the reader would begin at the end.
  std::rewind(f);
  return f;
}

// Collects pieces until the reader returns 0. The store belongs to the caller, so a test can look
// at what the last read, the one at the end of the file, did to it.
std::vector<std::string> all_pieces(const std::string& bytes, char (&store)[kTencodeStoreSize]) {
  std::FILE* f = file_with(bytes);
  std::vector<std::string> pieces;
  // The bound ends the loop even if the reader never reports the end; the comparison of pieces
  // then fails instead of the test hanging.
  for (int guard = 0; guard < 10000; ++guard) {
    int n = tencode_read_line(f, store);
    if (n == 0) break;
    EXPECT_EQ(store[n], '\0');
    // The length is passed explicitly because a piece may contain NUL bytes, where a plain C
    // string conversion would cut it short.
    pieces.emplace_back(store, static_cast<std::size_t>(n));
  }
  std::fclose(f);
  return pieces;
}

// A piece holds at most 33 characters, line feed included. So 32 characters and CRLF make one
// piece of 33, while 33 characters fill the piece and leave the line feed to come alone as the
// next one. The Ctrl+Z literal is split in two because a \x escape swallows every hex digit after
// it, and "ef" would be taken into the number.
TEST(TencodeLines, PiecesAsATextModeStreamGivesThem) {
  const std::string a40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> pieces;
  } cases[] = {
      {"plain lines, no final line feed", "ab\ncd", {"ab\n", "cd"}},
      {"CRLF line ends", "ab\r\ncd\r\n", {"ab\n", "cd\n"}},
      {"a lone CR stays", "a\rb\n", {"a\rb\n"}},
      {"CR at the end of the file", "ab\r", {"ab\r"}},
      {"Ctrl+Z ends the file", "ab\ncd\x1a" "ef\ngh\n", {"ab\n", "cd"}},
      {"CR before Ctrl+Z", "a\r\x1a\n", {"a\r"}},
      {"40 characters: 33 and the rest", a40 + "\nfour\n", {a40.substr(0, 33), a40.substr(33) + "\n", "four\n"}},
      {"33 characters and CRLF", std::string(33, 'x') + "\r\ny\n", {std::string(33, 'x'), "\n", "y\n"}},
      {"32 characters and CRLF", std::string(32, 'x') + "\r\ny\n", {std::string(32, 'x') + "\n", "y\n"}},
      {"NUL bytes are stored", "a\0b\n"s, {"a\0b\n"s}},
      {"empty lines", "\n\n", {"\n", "\n"}},
      {"empty file", "", {}},
      {"bytes above 127", "\xff\xfe\x80\n", {"\xff\xfe\x80\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char store[kTencodeStoreSize];
    // A known filler makes an untouched store recognisable: the empty file must leave the first
    // '#' in place.
    std::memset(store, '#', sizeof store);
    EXPECT_EQ(all_pieces(c.bytes, store), c.pieces);
    if (c.pieces.empty()) {
      EXPECT_EQ(store[0], '#') << "a read at the end leaves the store as it was";
    } else {
      EXPECT_EQ(std::string(store, c.pieces.back().size()), c.pieces.back())
          << "the read at the end left the last piece in the store";
    }
  }
}

// The return value is the number of lines really read, and the store keeps the last of them.
// Counts of 0 and -5 must not move the stream either: the following request for 2 still ends on
// "two".
TEST(TencodeLines, ReadingNTimesStopsAtTheLastLine) {
  std::FILE* f = file_with("one\ntwo\nthree\n");
  char store[kTencodeStoreSize] = "untouched";
  EXPECT_EQ(tencode_read_lines(f, 0, store), 0);
  EXPECT_EQ(tencode_read_lines(f, -5, store), 0);
  EXPECT_STREQ(store, "untouched");
  EXPECT_EQ(tencode_read_lines(f, 2, store), 2);
  EXPECT_STREQ(store, "two\n");
  std::rewind(f);
  // A count far beyond the file must end at its third line and return 3, with "three" still in the
  // store after the read that found the end.
  EXPECT_EQ(tencode_read_lines(f, 2000000000L, store), 3);
  EXPECT_STREQ(store, "three\n");
  std::fclose(f);
}

// Builds the expected text independently of the reader, then requires the joined pieces to equal
// it. The fixed seed gives the same 300 contents on each run, so a reported round can be repeated.
TEST(TencodeLines, RandomContentComesBackWholeInPiecesThatFit) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    std::string bytes(rng() % 400, '\0');
    // Mostly line ends, CRs and Ctrl+Z among arbitrary bytes.
    for (char& b : bytes) {
      unsigned r = rng() % 16;
      // Of 16 draws one gives a line feed and one a CR; Ctrl+Z is forced in about one of 128. The
      // rest are arbitrary bytes, which may happen to be one of these three as well.
      b = r == 0 ? '\n' : r == 1 ? '\r' : (r == 2 && rng() % 8 == 0) ? '\x1a' : static_cast<char>(rng() % 256);
    }
    // Cutting at Ctrl+Z comes before joining CRLF, so a CR just before the cut stays. Without a
    // Ctrl+Z, find gives npos and substr keeps everything.
    std::string expected = bytes.substr(0, bytes.find('\x1a'));
    // Only the CR is erased and the search goes on from the line feed now at p, so "\r\r\n"
    // becomes "\r\n" and is not reduced a second time.
    for (std::size_t p = 0; (p = expected.find("\r\n", p)) != std::string::npos;) expected.erase(p, 1);
    char store[kTencodeStoreSize];
    std::vector<std::string> pieces = all_pieces(bytes, store);
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const std::string& p = pieces[i];
      ASSERT_LE(p.size(), 33u);
      ASSERT_FALSE(p.empty());
      // The first line feed must also be the last character, which rules out two lines in one
      // piece.
      std::size_t lf = p.find('\n');
      ASSERT_TRUE(lf == std::string::npos || lf == p.size() - 1) << "round " << round;
      if (lf == std::string::npos && i + 1 < pieces.size()) {
        ASSERT_EQ(p.size(), 33u) << "only a full piece or the last one lacks its line feed; round " << round;
      }
      joined += p;
    }
    ASSERT_EQ(joined, expected) << "round " << round;
  }
}

// ---- the lookup box ----

class Code : public headless::Test {
 protected:
  void SetUp() override {
    headless::Test::SetUp();
    Mshow();
  }
  void TearDown() override {
    // One test takes all rights from code.dat, so they are given back before the base class cleans
    // up. The error code overload keeps this from throwing when a test has left no such file.
    std::error_code ec;
    fs::permissions(dir / "code.dat", fs::perms::owner_all, ec);
    headless::Test::TearDown();
  }
  void write_code_dat(const std::string& bytes) { scratch.write_file("code.dat", bytes); }
  void copy_sample() { scratch.copy_sample("code.dat"); }

  struct Shown {
    std::string heading;  // box row 2 inside the frame
    std::string text;     // box row 3 inside the frame
    std::vector<std::string> box;  // the whole box, screen rows 10 to 13, columns 25 to 53
  };
  // Types `typed` and Enter, records the box while it waits and closes it
  // with `close` (negative: that extended key).
  Shown look_up(const std::string& typed, int close = ' ') {
    Shown shown;
    int waits = 0;
    headless::Script s;
    s.text(typed).key(13).call([&] {
      // Counting the waits shows that the recording ran exactly once; otherwise the returned rows
      // could be empty without the cause being visible.
      ++waits;
      shown.heading = row_text(11, 26, 52);
      shown.text = row_text(12, 26, 52);
      for (int y = 10; y <= 13; ++y) shown.box.push_back(row_text(y, 25, 53));
    });
    if (close < 0)
      s.ext(-close);
    else
      s.key(close);
    host.load(std::move(s));
    EXPECT_FALSE(headless::run(code)) << "the lookup was still waiting";
    EXPECT_TRUE(host.script_done()) << "the lookup ended before its script";
    EXPECT_EQ(waits, 1);
    return shown;
  }
  // Runs the lookup on a file that must give the missing-file notice.
  void expect_missing_notice() {
    std::vector<std::string> seen;
    // The script holds one key and no code number, so it only finishes the lookup if the notice is
    // the first and only thing that waits.
    host.load(headless::Script().call([&] { seen.push_back(row_text(11, 26, 52)); }).key(' '));
    EXPECT_FALSE(headless::run(code));
    EXPECT_TRUE(host.script_done()) << "only the notice waits; no input box";
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], pad(" Missing File: code.dat"));
  }

  headless::ScratchDir scratch{"code", headless::ScratchDir::Cwd::Enter};
  // Initialised from scratch, so it must stay declared after it: members are set up in declaration
  // order.
  const fs::path dir = scratch.path();
};

TEST_F(Code, SampleFileLookups) {
  copy_sample();
  struct Case {
    const char* typed;
    const char* heading;
    const char* text;
  } cases[] = {
      {"4", "10-4", "Acknowledged"},
      {"04", "10-4", "Acknowledged"},
      {"1", "10-1", "Unable to copy"},
      {"40", "10-40", "Silent run, no lights"},
      {"45", "10-45", "Silent run, no lights"},  // past the last line
      {"99", "10-99", "Silent run, no lights"},
      {"123", "10-12", "Stand by"},  // the third character is ignored
      {"1\b5", "10-5", "Relay"},     // Backspace erases
      {" 7", "10-7", "Out of service"},
      {"-3", "10--3", ""},
      {"x", "10-0", ""},
      {"0", "10-0", ""},
      {"", "10-0", ""},
  };
  // The field takes two characters, so "123" looks up 12. Text without a number counts as 0, and 0
  // or a negative number reads no line: the heading still appears, over an empty text row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Shown s = look_up(c.typed);
    EXPECT_EQ(s.heading, pad(c.heading));
    EXPECT_EQ(s.text, pad(c.text));
  }
}

TEST_F(Code, EscInTheEntryLooksNothingUp) {
  copy_sample();
  frame();
  refresh();
  // Taken after the list has been drawn, so the comparison at the end covers a full main screen.
  auto before = headless::snapshot();
  int waits = 0;
  headless::Script s;
  s.text("4").key(26).key(25).call([&] {
    ++waits;
    EXPECT_EQ(row_text(12, 26, 52), pad("           4")) << "Ctrl+Z and Ctrl+Y type nothing";
  });
  s.key(27);
  host.load(std::move(s));
  EXPECT_FALSE(headless::run(code));
  EXPECT_TRUE(host.script_done()) << "Esc closes the box: nothing else waits";
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(headless::snapshot(), before);
  headless::expect_list_state("after Esc");
}

TEST_F(Code, PromptFieldAndFrame) {
  copy_sample();
  std::vector<std::string> rows;
  headless::Script s;
  // These rows run from column 25 to 53, so they include both frame sides, unlike the 27 columns
  // the other tests read.
  s.call([&] { rows = {row_text(10, 25, 53), row_text(11, 25, 53), row_text(12, 25, 53), row_text(13, 25, 53)}; });
  s.text("123").call([&] { rows.push_back(row_text(12, 25, 53)); }).key(13).key(' ');
  host.load(std::move(s));
  EXPECT_FALSE(headless::run(code));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "\xC9" + std::string(27, '\xCD') + "\xBB");
  EXPECT_EQ(rows[1], "\xBA     Enter code number     \xBA");
  EXPECT_EQ(rows[3], "\xC8" + std::string(27, '\xCD') + "\xBC");
  EXPECT_EQ(rows[4], "\xBA           12              \xBA") << "two characters, from column 37";
}

TEST_F(Code, LongLineComesInPiecesOf33) {
  const std::string a40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
  write_code_dat("one\ntwo\n" + a40 + "\nfour\n");
  // 10-3: 33 characters and no line feed: 28 on the text row (the last over
  // the right edge of the frame), 5 from the start of the bottom row.
  Shown s = look_up("3");
  EXPECT_EQ(s.heading, pad("10-3"));
  EXPECT_EQ(s.box[2], "\xBA" + a40.substr(0, 28));
  EXPECT_EQ(s.box[3].substr(0, 5), a40.substr(28, 5));
  EXPECT_EQ(s.box[3].substr(5), std::string(23, '\xCD') + "\xBC");
  EXPECT_EQ(look_up("4").text, pad("hijklmn"));
  EXPECT_EQ(look_up("5").text, pad("four"));
}

TEST_F(Code, CarriageReturnLineFeedEnds) {
  const std::string x32(32, 'x');
  // With 33 instead of 32 characters in the third line, its line feed would become piece 4 and
  // "After" piece 5.
  write_code_dat("Unable to copy\r\nSignal good\r\n" + x32 + "\r\nAfter\r\n");
  EXPECT_EQ(look_up("2").text, pad("Signal good"));
  // 32 characters and CRLF are read as one line, so line 4 answers 10-4.
  EXPECT_EQ(look_up("4").text, pad("After"));
}

TEST_F(Code, LineOverTheFrameScrollsTheBoxAndTheScreenIsRestored) {
  // Named channels fill the list, so that a cell under the box that is not put back shows up as a
  // difference.
  for (int n = 1; n <= 400; ++n) std::snprintf(channels[n].name, sizeof channels[n].name, "Chan %d", n);
  frame();
  refresh();
  // All three lengths fit one piece together with their line feed. At 28 the text just covers the
  // right edge and nothing is left for the bottom row, yet the line feed must scroll there too.
  for (int length : {28, 30, 32}) {
    SCOPED_TRACE(length);
    std::string line;
    for (int i = 0; i < length; ++i) line.push_back(static_cast<char>('a' + i % 26));
    write_code_dat("first\n" + line + "\nthird\n");
    std::vector<unsigned char> before = headless::snapshot();
    Shown s = look_up("2");
    // The line feed at the end scrolled the box window up one row.
    EXPECT_EQ(s.box[0], "\xBA" "10-2" + std::string(23, ' ') + "\xBA");
    EXPECT_EQ(s.box[1], "\xBA" + line.substr(0, 28));
    std::string rest = line.substr(28);
    const std::string bottom = "\xC8" + std::string(27, '\xCD') + "\xBC";
    // The overflow replaces the left end of the bottom edge: at length 30 the last two letters,
    // "cd", stand before the remaining 27 characters of the frame.
    EXPECT_EQ(s.box[2], rest + bottom.substr(rest.size()));
    EXPECT_EQ(s.box[3], std::string(29, ' '));
    EXPECT_EQ(headless::snapshot(), before) << "the cells under the box are put back";
  }
}

TEST_F(Code, EmptyFileAndNoFinalLineFeed) {
  write_code_dat("");
  // Having no lines is not the same as having no file: the entry box and the heading still come,
  // with nothing on the text row.
  Shown s = look_up("4");
  EXPECT_EQ(s.heading, pad("10-4"));
  EXPECT_EQ(s.text, pad(""));
  write_code_dat("first\nlast");
  EXPECT_EQ(look_up("9").text, pad("last"));
}

TEST_F(Code, BinaryContentIsShownAsItComesAndNothingBreaks) {
  std::string bytes;
  std::mt19937 rng(7);
  for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>(rng() % 256));
  // The s suffix keeps the three NULs; as a plain literal the string would end at the first one
  // and add nothing.
  bytes += "\0\0\0\n"s;
  write_code_dat(bytes);
  frame();
  refresh();
  std::vector<unsigned char> before = headless::snapshot();
  for (const char* typed : {"1", "50", "99"}) {
    SCOPED_TRACE(typed);
    // The returned rows don't matter here. The checks inside look_up still require one wait and a
    // lookup that ends with its script.
    look_up(typed);
    EXPECT_EQ(headless::snapshot(), before);
  }
  // A NUL at the start of a line shows an empty text row.
  write_code_dat("\0abc\nnext\n"s);
  EXPECT_EQ(look_up("1").text, pad(""));
  EXPECT_EQ(look_up("2").text, pad("next"));
}

TEST_F(Code, MissingFileOnlyShowsTheNotice) {
  frame();
  refresh();
  std::vector<unsigned char> before = headless::snapshot();
  expect_missing_notice();
  EXPECT_EQ(headless::snapshot(), before);
}

TEST_F(Code, DirectoryNamedCodeDatCountsAsMissing) {
  fs::create_directory("code.dat");
  expect_missing_notice();
}

TEST_F(Code, FilesThatAreNotFilesCountAsMissing) {
  const auto cases = odd_files::not_files("code.dat");
  int fds = open_descriptors();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty directory, so what the previous one made under the same name
    // can't get in the way.
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    c.make();
    expect_missing_notice();
    EXPECT_EQ(open_descriptors(), fds);
  }
}

// Runs as another user for its lifetime when the tests run as root, who
// could read the file regardless of its permissions.
struct NotRoot {
  NotRoot() {
    // Only the effective user changes. The real user stays root, which is what lets the destructor
    // switch back, and it does so only if this call succeeded.
    if (geteuid() == 0) switched = seteuid(65534) == 0;
  }
  ~NotRoot() {
    if (switched) (void)seteuid(0);
  }
  bool switched = false;
};

TEST_F(Code, UnreadableFileCountsAsMissing) {
  copy_sample();
  fs::permissions("code.dat", fs::perms::none);
  // The other user needs the right to pass through the directory; with it, a failed open comes
  // from the file's own permissions.
  fs::permissions(dir, fs::perms::owner_all | fs::perms::others_exec);
  // Must follow the copy and both permission changes, which need the owner's rights. It ends with
  // the test body, so TearDown runs as the first user again.
  NotRoot user;
  // Tries the open directly, since the switch may have failed or the user may have rights beyond
  // the permission bits; the test would then prove nothing and is skipped.
  std::FILE* probe = std::fopen("code.dat", "r");
  if (probe) {
    std::fclose(probe);
    GTEST_SKIP() << "this user can read a file without permissions";
  }
  expect_missing_notice();
}

TEST_F(Code, FileIsClosedOnEveryPath) {
  // One baseline serves all five paths, so a descriptor left open by an earlier step would also
  // show in the later ones.
  int fds = open_descriptors();
  expect_missing_notice();
  EXPECT_EQ(open_descriptors(), fds) << "missing";
  fs::create_directory("code.dat");
  expect_missing_notice();
  EXPECT_EQ(open_descriptors(), fds) << "directory";
  // The directory has to go before a regular file can be written under the same name.
  fs::remove("code.dat");
  write_code_dat("");
  look_up("3");
  EXPECT_EQ(open_descriptors(), fds) << "empty";
  fs::remove("code.dat");
  copy_sample();
  look_up("-3");
  EXPECT_EQ(open_descriptors(), fds) << "no line read";
  look_up("4");
  EXPECT_EQ(open_descriptors(), fds) << "a line read";
}

TEST_F(Code, ExtendedKeyClosesTheBoxWholeAndTheMainScreenStateIsBack) {
  copy_sample();
  // Set once, before the loop: the first lookup starts from a foreign colour, and the later ones
  // from whatever state the lookup before them left.
  pc::textattr(0x47);
  for (int close : {-59, -72, -75, 27}) {
    SCOPED_TRACE(close);
    EXPECT_EQ(look_up("4").text, pad("Acknowledged"));
    // An extended key arrives as two codes, a zero and then the key's number. Taking only the
    // first would close the box but leave the second to be read as a command.
    EXPECT_EQ(pc::keys_pending(), 0u) << "nothing of the key is left for the main loop";
    headless::expect_list_state();
    EXPECT_EQ(pc::cursor_screen_x(), 2);
    EXPECT_EQ(pc::cursor_screen_y(), 2);
  }
}

}  // namespace
