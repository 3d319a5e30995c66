// The channel file: its bytes, loading hand-edited and damaged files, and
// saving that never leaves a broken or half-written "default.frq" behind.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/editkeys.h"
#include "app/filecmds.h"
#include "model/chanfile.h"
#include "platform/replace_file.h"
#include "bank/bank.h"
#include "model/decimal.h"
#include "harness/file_size_limit.h"
#include "harness/headless.h"
#include "harness/odd_files.h"
#include "harness/scratch.h"
#include "platform/file_lock.h"
#include "platform/process.h"

namespace fs = std::filesystem;
using headless::row_text;
using pc::gotoxy;

namespace {

std::string empty_file() {
  std::string s;
  for (int i = 0; i < 400; ++i) s += "\n0.000000\n";
  return s;
}

// The table as the file would render it, for comparing two tables.
std::string table_bytes() {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* f = open_memstream(&buf, &len);
  EXPECT_TRUE(write_channels(f, channels));
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

void load_bytes(const std::string& bytes) { load_channels(bytes.data(), bytes.size(), channels); }

// Every channel set to something a load must visibly replace.
void fill_table(const char* name, float freq) {
  for (int n = 1; n <= 400; ++n) {
    std::snprintf(channels[n].name, sizeof channels[n].name, "%s", name);
    channels[n].freq = freq;
  }
}

// Runs in a fresh directory of its own; mounts made there are undone.
class ChannelFile : public headless::Test {
 protected:
  void SetUp() override {
    headless::Test::SetUp();
    chmod(dir.c_str(), 0755);
  }
  void TearDown() override {
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
    headless::Test::TearDown();
  }
  // Mounts a tmpfs of the given size at sub; false when mounting is not
  // possible here.
  bool mount_tmpfs(const std::string& sub, const char* size, const std::string& more = "") {
    fs::create_directory(sub);
    std::string target = dir + "/" + sub;
    std::string opts = std::string("size=") + size + ",mode=0755" + more;
    if (mount("tmpfs", target.c_str(), "tmpfs", 0, opts.c_str()) != 0) return false;
    mounts.push_back(target);
    return true;
  }
  // The text of the notice box (row 11) a command shows after answering
  // the question with `answer`; empty when none came.  These tests are
  // about the save itself, so an F2 over a file this run has not loaded is
  // let go on: "holds channels not loaded. Overwrite them?" is answered y
  // (counted in not_loaded_asked).
  std::string run_dialog(const std::function<void()>& command, int answer = 'y') {
    std::string text;
    std::function<void()> look = [&] {
      if (row_text(11, 26, 52).find("holds channels") != std::string::npos) {
        ++not_loaded_asked;
        headless::Script more;
        more.key('y').call(look);
        for (auto it = more.steps.rbegin(); it != more.steps.rend(); ++it) host.script.steps.push_front(*it);
        return;
      }
      text = box_text();
    };
    host.load(headless::Script().key(answer).call(look).key(' '));
    headless::run(command);
    return text;
  }
  int not_loaded_asked = 0;
  static std::string box_text() {
    std::string s = row_text(11, 26, 52);
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
  }
  // Names in the directory other than those listed.
  std::vector<std::string> stray_files(const std::string& in, std::vector<std::string> expected) {
    std::vector<std::string> stray;
    for (const auto& e : fs::directory_iterator(in)) {
      std::string name = e.path().filename();
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) stray.push_back(name);
    }
    return stray;
  }
  headless::ScratchDir scratch{"chanfile", headless::ScratchDir::Cwd::Enter};
  const std::string dir = scratch.path().string();
  std::vector<std::string> mounts;
};

TEST_F(ChannelFile, AnEmptyTableSavesAs4000Bytes) {
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  std::string bytes = headless::read_file("default.frq");
  EXPECT_EQ(bytes.size(), 4000u);
  EXPECT_EQ(bytes, empty_file());
  EXPECT_TRUE(stray_files(".", {"default.frq"}).empty()) << "no temporary file is left";
}

TEST_F(ChannelFile, CountySheriffAt155475IsItsTwentySixBytes) {
  std::strcpy(channels[1].name, "County Sheriff");
  channels[1].freq = static_cast<float>(155.475);
  ASSERT_EQ(save_channels("default.frq"), SaveResult::saved);
  std::string bytes = headless::read_file("default.frq");
  EXPECT_EQ(bytes.substr(0, 26), "County Sheriff\n155.475006\n");
  EXPECT_EQ(bytes.substr(26), empty_file().substr(10));
}

TEST_F(ChannelFile, DecliningTheQuestionsChangesNothing) {
  EXPECT_EQ(run_dialog(savesequence, 'n'), "");
  EXPECT_FALSE(fs::exists("default.frq"));
  headless::write_file("default.frq", "A\n150\n");
  fill_table("old", 99.5f);
  EXPECT_EQ(run_dialog([] { opensequence(3); }, 'n'), "");
  EXPECT_STREQ(channels[1].name, "old");
}

// Tables the editor can build: descriptions of up to 24 typed characters
// (any code but the keys the loop takes for itself: 0, 8, 9, 13, 27, and the
// line feed the editor refuses) and frequencies that are 0 or a number above
// 1 typed with at most eight characters.
void random_table(std::mt19937& rng) {
  std::uniform_int_distribution<int> len(0, 24), byte(1, 255), coin(0, 2), tlen(1, 8), digit(0, 9);
  const std::string extra = ".e-+";
  for (int n = 1; n <= 400; ++n) {
    CHANNEL& ch = channels[n];
    std::memset(ch.name, 0, sizeof ch.name);
    int l = len(rng);
    for (int i = 0; i < l; ++i) {
      int b;
      do b = byte(rng);
      while (b == 8 || b == 9 || b == 10 || b == 13 || b == 27);
      ch.name[i] = static_cast<char>(b);
    }
    ch.freq = 0;
    if (coin(rng) == 0) continue;
    for (;;) {
      std::string text;
      int t = tlen(rng);
      for (int i = 0; i < t; ++i) {
        if (digit(rng) == 0)
          text.push_back(extra[static_cast<std::size_t>(digit(rng)) % extra.size()]);
        else
          text.push_back(static_cast<char>('0' + digit(rng)));
      }
      double v = decimal::to_double(text.c_str());
      float f = static_cast<float>(v);
      if (v > 1 && std::isfinite(f)) {
        ch.freq = f;
        break;
      }
    }
  }
}

TEST_F(ChannelFile, EveryTableTheEditorCanBuildLoadsBackIdentical) {
  std::mt19937 rng(20261222);
  for (int round = 0; round < 400; ++round) {
    random_table(rng);
    std::vector<CHANNEL> want(channels, channels + 401);
    std::string bytes = table_bytes();
    fill_table("junk that must go", 7.25f);
    load_bytes(bytes);
    for (int n = 1; n <= 400; ++n) {
      ASSERT_STREQ(channels[n].name, want[static_cast<std::size_t>(n)].name) << "round " << round << " channel " << n;
      float a = channels[n].freq, b = want[static_cast<std::size_t>(n)].freq;
      ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "round " << round << " channel " << n << ": " << a << " != " << b;
    }
  }
}

TEST_F(ChannelFile, SavedFileLoadsBackThroughTheDisk) {
  std::mt19937 rng(7);
  random_table(rng);
  std::string want = table_bytes();
  ASSERT_EQ(save_channels("default.frq"), SaveResult::saved);
  EXPECT_EQ(headless::read_file("default.frq"), want);
  fill_table("junk", 3.5f);
  std::FILE* f = open_channel_file("default.frq");
  ASSERT_NE(f, nullptr);
  load_channels(f, channels);
  std::fclose(f);
  EXPECT_EQ(table_bytes(), want);
}

TEST_F(ChannelFile, TheSampleFileLoadsAndSavesBackByteForByte) {
  std::string sample = headless::read_file(std::string(TUNELOG_SAMPLES) + "/default.frq");
  ASSERT_FALSE(sample.empty());
  headless::write_file("default.frq", sample);
  EXPECT_EQ(run_dialog([] { opensequence(3); }), "") << "a load shows no message";
  EXPECT_STREQ(channels[1].name, "County Fire Dispatch");
  EXPECT_EQ(row_text(4, 7, 26), "County Fire Dispatch") << "the bank is redrawn with the loaded data";
  EXPECT_EQ(row_text(4, 33, 40), "154.4300");
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  EXPECT_EQ(headless::read_file("default.frq"), sample);
}

struct LoadCase {
  const char* name;
  std::string bytes;
  std::vector<std::pair<std::string, float>> first;  // channels 1, 2, ... afterwards
};

// Each case's bytes loaded over a table of channels named "old" at `old`.
template <std::size_t N>
void expect_loads(const LoadCase (&cases)[N], float old) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fill_table("old", old);
    load_bytes(c.bytes);
    for (std::size_t i = 0; i < c.first.size(); ++i) {
      EXPECT_EQ(std::string(channels[i + 1].name), c.first[i].first) << "channel " << i + 1;
      EXPECT_EQ(channels[i + 1].freq, c.first[i].second) << "channel " << i + 1;
    }
  }
}

TEST_F(ChannelFile, HandEditedAndShortFilesLoadInStep) {
  const std::string s25(25, 'a'), s26(26, 'b'), s40(40, 'c'), huge(5000, 'd');
  const float old = 99.5f;
  const LoadCase cases[] = {
      {"a short file replaces only its whole records",
       "A\n150.000000\nB\n160.000000\n", {{"A", 150.0f}, {"B", 160.0f}, {"old", old}}},
      {"a file ending after a description keeps that channel's frequency",
       "A\n150.000000\nB\n", {{"A", 150.0f}, {"B", old}, {"old", old}}},
      {"a 25-character description reads back whole",
       s25 + "\n150\nB\n160\n", {{s25, 150.0f}, {"B", 160.0f}}},
      {"a 26-character line loads its first 25",
       s26 + "\n150\nB\n160\n", {{std::string(25, 'b'), 150.0f}, {"B", 160.0f}}},
      {"a longer line loads its first 25 and the records stay in step",
       s40 + "\n150\nB\n160\n", {{std::string(25, 'c'), 150.0f}, {"B", 160.0f}}},
      {"a line of thousands of characters",
       huge + "\n150\nB\n160\n", {{std::string(25, 'd'), 150.0f}, {"B", 160.0f}}},
      {"CRLF line ends", "A\r\n150.5\r\nB b\r\n160.25\r\n\r\n0.000000\r\nD\r\n1\r\n",
       {{"A", 150.5f}, {"B b", 160.25f}, {"", 0.0f}, {"D", 1.0f}, {"old", old}}},
      {"CRLF after a 25-character description", s25 + "\r\n150\r\nB\r\n160\r\n",
       {{s25, 150.0f}, {"B", 160.0f}}},
      {"a carriage return inside a line is kept", "a\rb\n150\n", {{"a\rb", 150.0f}}},
      {"a number that does not convert leaves the frequency", "A\nxyz\n", {{"A", old}}},
      {"a NUL byte ends the description text", std::string("A\0B\n150\nC\n160\n", 14),
       {{"A", 150.0f}, {"C", 160.0f}}},
      {"more decimals round to single precision", "A\n155.4750061035156\n",
       {{"A", static_cast<float>(155.4750061035156)}}},
      {"an infinite frequency is not taken", "A\n1e39\nB\n160\n", {{"A", old}, {"B", 160.0f}}},
      {"a negative frequency is taken as it is", "A\n-5.000000\n", {{"A", -5.0f}}},
      {"an empty file changes nothing", "", {{"old", old}, {"old", old}}},
  };
  expect_loads(cases, old);
}

TEST_F(ChannelFile, AnyContentLoadsWithoutOverrunningAName) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> byte(0, 255), kind(0, 3);
  std::uniform_int_distribution<std::size_t> size(0, 20000);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(size(rng), '\0');
    int k = kind(rng);
    for (auto& b : bytes) {
      int v = byte(rng);
      // Mixes of pure noise, digits and line ends, and long lines.
      if (k == 1) v = "0123456789.e-+\n\r \t"[v % 18];
      if (k == 2) v = (v % 50 == 0) ? '\n' : 'x';
      b = static_cast<char>(v);
    }
    fill_table("old", 2.0f);
    load_bytes(bytes);
    for (int n = 0; n <= 400; ++n)
      ASSERT_LE(strnlen(channels[n].name, sizeof channels[n].name), 25u) << "round " << round << " channel " << n;
    ASSERT_EQ(channels[0].name[0], '\0') << "slot 0 is never written";
  }
}

TEST_F(ChannelFile, ADirectoryNamedDefaultFrqIsNotAFile) {
  fs::create_directory("default.frq");
  fill_table("old", 2.0f);
  EXPECT_EQ(run_dialog([] { opensequence(3); }), "File not found");
  EXPECT_STREQ(channels[1].name, "old");
  EXPECT_EQ(run_dialog(savesequence), "File not found");
  EXPECT_TRUE(fs::is_directory("default.frq"));
  EXPECT_TRUE(stray_files(".", {"default.frq"}).empty());
}

TEST_F(ChannelFile, AMissingFileIsNotFound) {
  fill_table("old", 2.0f);
  EXPECT_EQ(run_dialog([] { opensequence(3); }), "File not found");
  EXPECT_STREQ(channels[1].name, "old");
}

TEST_F(ChannelFile, AnUnreadableFileIsNotFound) {
  headless::write_file("default.frq", "A\n150\n");
  chmod("default.frq", 0);
  bool dropped = false;
  if (geteuid() == 0) {
    // Root reads any file; as another user the permission bits count.
    if (seteuid(65534) != 0) GTEST_SKIP() << "running as root and cannot switch to another user";
    dropped = true;
  }
  fill_table("old", 2.0f);
  std::string text = run_dialog([] { opensequence(3); });
  if (dropped) {
    ASSERT_EQ(seteuid(0), 0);
  }
  EXPECT_EQ(text, "File not found");
  EXPECT_STREQ(channels[1].name, "old");
}

TEST_F(ChannelFile, SavingIntoAReadOnlyDirectoryIsFileNotFoundAndKeepsTheOldFile) {
  if (!mount_tmpfs("ro", "64k")) GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
  headless::write_file("ro/default.frq", "old file\n150.000000\n");
  std::string target = dir + "/ro";
  ASSERT_EQ(mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
  fs::current_path(target);
  std::strcpy(channels[1].name, "new");
  EXPECT_EQ(run_dialog(savesequence), "File not found");
  EXPECT_EQ(headless::read_file("default.frq"), "old file\n150.000000\n");
  EXPECT_TRUE(stray_files(".", {"default.frq"}).empty());
}

TEST_F(ChannelFile, SavingOverAReadOnlyFileIsFileNotFound) {
  headless::write_file("default.frq", "old file\n150.000000\n");
  chmod("default.frq", 0444);
  if (geteuid() == 0) {
    // Root writes past permission bits; a read-only bind mount of the file
    // stops root too.
    std::string file = dir + "/default.frq";
    if (mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0)
      GTEST_SKIP() << "running as root and cannot bind-mount: " << std::strerror(errno);
    mounts.push_back(file);
    ASSERT_EQ(mount(nullptr, file.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
  }
  std::strcpy(channels[1].name, "new");
  EXPECT_EQ(run_dialog(savesequence), "File not found");
  EXPECT_EQ(headless::read_file("default.frq"), "old file\n150.000000\n");
  EXPECT_TRUE(stray_files(".", {"default.frq"}).empty());
}

TEST_F(ChannelFile, AFullDiskIsFileNotSavedAndKeepsTheOldFile) {
  if (!mount_tmpfs("small", "16k")) GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
  fs::current_path(dir + "/small");
  std::string old = headless::read_file(std::string(TUNELOG_SAMPLES) + "/default.frq");
  headless::write_file("default.frq", old);
  ASSERT_EQ(headless::read_file("default.frq"), old);
  {
    // Fill what is left.
    int fd = open("filler", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    std::vector<char> block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
  }
  std::strcpy(channels[1].name, "new");
  EXPECT_EQ(run_dialog(savesequence), "File not saved");
  EXPECT_EQ(headless::read_file("default.frq"), old);
  EXPECT_TRUE(stray_files(".", {"default.frq", "filler"}).empty()) << "the temporary file is removed";
}

TEST_F(ChannelFile, ASymbolicLinkStaysAndItsFileIsReplaced) {
  fs::create_directory("store");
  headless::write_file("store/real.frq", "old\n1.000000\n");
  fs::create_symlink("store/real.frq", "default.frq");
  std::strcpy(channels[1].name, "new");
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  EXPECT_TRUE(fs::is_symlink("default.frq"));
  EXPECT_EQ(fs::read_symlink("default.frq"), "store/real.frq");
  EXPECT_EQ(headless::read_file("store/real.frq").substr(0, 4), "new\n");
  // The old file is kept beside the file the link points to.
  EXPECT_EQ(headless::read_file("store/real.frq~"), "old\n1.000000\n");
  EXPECT_TRUE(stray_files("store", {"real.frq", "real.frq~"}).empty());
  EXPECT_TRUE(stray_files(".", {"default.frq", "store"}).empty());

  // A link to a file not there yet creates that file.
  fs::remove("store/real.frq");
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  EXPECT_TRUE(fs::is_symlink("default.frq"));
  EXPECT_EQ(headless::read_file("store/real.frq").substr(0, 4), "new\n");
}

TEST_F(ChannelFile, TheOldFilesPermissionsAreKept) {
  headless::write_file("default.frq", "old\n1.000000\n");
  chmod("default.frq", 0640);
  ASSERT_EQ(save_channels("default.frq"), SaveResult::saved);
  struct stat st;
  ASSERT_EQ(stat("default.frq", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(headless::read_file("default.frq"), empty_file());

  // A new file gets what the umask allows, as any new file does.
  fs::remove("default.frq");
  mode_t old_mask = umask(022);
  ASSERT_EQ(save_channels("default.frq"), SaveResult::saved);
  umask(old_mask);
  ASSERT_EQ(stat("default.frq", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Type a description and a frequency, save, change the table, load.
TEST_F(ChannelFile, EditSaveChangeAndLoadBack) {
  frame();
  refresh();
  int x = 6, y = 3;
  gotoxy(x, y);
  highlight(entry());
  for (char c : std::string("County Sheriff")) type_char(c, x, y);
  gotoxy(6, 3);  // Tab works on the channel under the cursor
  host.load(headless::Script().text("155.475").key(13));
  ASSERT_FALSE(headless::run([&] { tab_key(x, y); }));
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  std::string bytes = headless::read_file("default.frq");
  EXPECT_EQ(bytes.substr(0, 26), "County Sheriff\n155.475006\n");
  EXPECT_EQ(bytes.size(), 4000u + 14 + 2);  // "0.000000" became "155.475006"

  x = 6, y = 3;
  gotoxy(x, y);
  highlight(entry());
  type_char('x', x, y);
  channels[1].freq = 2.0f;
  ASSERT_STREQ(channels[1].name, "x");
  EXPECT_EQ(run_dialog([] { opensequence(3); }), "");
  EXPECT_STREQ(channels[1].name, "County Sheriff");
  EXPECT_EQ(channels[1].freq, static_cast<float>(155.475));
  EXPECT_EQ(row_text(4, 7, 20), "County Sheriff");
  EXPECT_EQ(row_text(4, 33, 40), "155.4750");
  EXPECT_EQ(headless::attr_at(33, 4), 6) << "sheriff colour";
}

// The same through the main loop: type, Tab, F2 and y; change, F3 and y.
TEST_F(ChannelFile, EditSaveChangeAndLoadBackThroughTheLoop) {
  constexpr int kF2 = 60, kF3 = 61, kUp = 72;
  std::string saved_box, bytes, changed_row, loaded_row, loaded_freq;
  headless::Script s;
  s.key(' ');  // past the title screen
  s.text("County Sheriff").key(9).text("155.475").key(13);
  s.ext(kF2).key('y').call([&] {
    saved_box = box_text();
    bytes = headless::read_file("default.frq");
  });
  s.key(' ');  // closes the notice
  s.ext(kUp).text("x").call([&] { changed_row = row_text(4, 7, 20); });
  s.ext(kF3).key('y').call([&] {
    loaded_row = row_text(4, 7, 20);
    loaded_freq = row_text(4, 33, 40);
  });
  host.load(s);
  ASSERT_TRUE(headless::run(program_main));
  EXPECT_EQ(saved_box, "File saved as default");
  EXPECT_EQ(bytes.substr(0, 26), "County Sheriff\n155.475006\n");
  EXPECT_EQ(bytes.substr(26), empty_file().substr(10));
  EXPECT_EQ(changed_row, "x             ");
  EXPECT_EQ(loaded_row, "County Sheriff");
  EXPECT_EQ(loaded_freq, "155.4750");
  EXPECT_STREQ(channels[1].name, "County Sheriff");
  EXPECT_EQ(banknumber, 0);
}


// ------------------------------------------------------- frequency lines

// 400 records with distinct descriptions and frequencies.
std::string numbered_file(const std::function<std::string(int)>& freq_line) {
  std::string s;
  for (int n = 1; n <= 400; ++n) s += "ch" + std::to_string(n) + "\n" + freq_line(n) + "\n";
  return s;
}

TEST_F(ChannelFile, AFrequencyLineIsReadAsALine) {
  const float old = 99.5f;
  const LoadCase cases[] = {
      {"a trailing blank", "A\n154.430000 \nB\n160\n", {{"A", 154.43f}, {"B", 160.0f}}},
      {"a unit after the number", "A\n156.5 MHz\nB\n160\n", {{"A", 156.5f}, {"B", 160.0f}}},
      {"a decimal comma ends the number", "A\n154,43\nB\n160\n", {{"A", 154.0f}, {"B", 160.0f}}},
      {"blanks before the number", "A\n  \t150.25\nB\n160\n", {{"A", 150.25f}, {"B", 160.0f}}},
      {"an exponent without digits is not part of it", "A\n150e\nB\n160\n", {{"A", 150.0f}, {"B", 160.0f}}},
      {"text before a number leaves the frequency", "A\nMHz 150\nB\n160\n", {{"A", old}, {"B", 160.0f}}},
      {"an empty frequency line leaves the frequency", "A\n\nB\n160\n", {{"A", old}, {"B", 160.0f}}},
      {"a sign alone leaves the frequency", "A\n-\nB\n160\n", {{"A", old}, {"B", 160.0f}}},
      {"a number on the next line is not this channel's", "A\n\n150\nB\n160\n",
       {{"A", old}, {"150", old}, {"160", old}}},
      {"CRLF after a number with a unit", "A\r\n150 MHz\r\nB\r\n160\r\n", {{"A", 150.0f}, {"B", 160.0f}}},
      {"a last line without its line feed", "A\n150\nB\n160", {{"A", 150.0f}, {"B", 160.0f}, {"old", old}}},
  };
  expect_loads(cases, old);
}

TEST_F(ChannelFile, OneTrailingBlankChangesNoOtherChannel) {
  auto freq = [](int n) { return std::to_string(100 + n) + ".250000"; };
  std::string bytes = numbered_file([&](int n) { return n == 1 ? freq(n) + " " : freq(n); });
  fill_table("old", 1.5f);
  load_bytes(bytes);
  for (int n = 1; n <= 400; ++n) {
    ASSERT_EQ(std::string(channels[n].name), "ch" + std::to_string(n)) << "channel " << n;
    ASSERT_EQ(channels[n].freq, static_cast<float>(100 + n) + 0.25f) << "channel " << n;
  }
}

TEST_F(ChannelFile, AMillionDigitLineIsSkippedAndTheRecordsStayInStep) {
  // Far too long to be a frequency; the ctest time-out catches a reader that
  // is not linear in the line's length.
  for (std::size_t digits : {std::size_t{400}, std::size_t{401}, std::size_t{1000000}, std::size_t{20000000}}) {
    SCOPED_TRACE(digits);
    std::string bytes = "A\n" + std::string(digits - 1, '0') + "7 MHz\nB\n160\n";
    fill_table("old", 2.0f);
    load_bytes(bytes);
    EXPECT_STREQ(channels[1].name, "A");
    EXPECT_EQ(channels[1].freq, digits <= 400 ? 7.0f : 2.0f);
    EXPECT_STREQ(channels[2].name, "B");
    EXPECT_EQ(channels[2].freq, 160.0f);
    EXPECT_STREQ(channels[3].name, "old");
  }
}

// ---------------------------------------------------------- odd files

TEST_F(ChannelFile, FilesThatAreNotFilesAreNotFound) {
  const auto cases = odd_files::not_files("default.frq");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    c.make();
    auto kind = [] { return fs::symlink_status("default.frq").type(); };
    fs::file_type before = kind();
    fill_table("old", 2.0f);
    EXPECT_EQ(run_dialog([] { opensequence(3); }), "File not found");
    EXPECT_STREQ(channels[1].name, "old");
    EXPECT_EQ(run_dialog(savesequence), "File not found");
    EXPECT_EQ(kind(), before) << "the name is left as it was";
    EXPECT_FALSE(fs::exists(fs::symlink_status("default.frq~")));
  }
}

// ------------------------------------------------------------ backups

struct SavedFile {
  std::string bytes;
  struct stat st;
};

SavedFile saved_file(const char* path) {
  SavedFile f;
  f.bytes = headless::read_file(path);
  EXPECT_EQ(stat(path, &f.st), 0) << path;
  return f;
}

TEST_F(ChannelFile, ASaveKeepsTheFileBeforeIt) {
  std::mt19937 rng(3);
  random_table(rng);
  const std::string table = table_bytes();

  // No old file, no backup.
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  EXPECT_FALSE(fs::exists("default.frq~"));

  // The old file becomes the backup, replacing an older one: the same file,
  // so nothing was copied.  (Written here as by another program, and saved
  // over by a run that has not loaded or saved it.)
  forget_channel_file();
  headless::write_file("default.frq", "old list\n150.000000\n");
  headless::write_file("default.frq~", "older list\n140.000000\n");
  SavedFile old = saved_file("default.frq");
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  EXPECT_EQ(headless::read_file("default.frq"), table);
  SavedFile backup = saved_file("default.frq~");
  EXPECT_EQ(backup.bytes, "old list\n150.000000\n");
  EXPECT_EQ(backup.st.st_ino, old.st.st_ino);
  EXPECT_EQ(backup.st.st_nlink, 1u);
  EXPECT_TRUE(stray_files(".", {"default.frq", "default.frq~"}).empty());

  // Saved again: the backup is the list saved before, and loads.
  fill_table("junk", 3.0f);
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  EXPECT_EQ(headless::read_file("default.frq~"), table);
  fs::rename("default.frq~", "default.frq");
  EXPECT_EQ(run_dialog([] { opensequence(3); }), "");
  EXPECT_EQ(table_bytes(), table);
}

TEST_F(ChannelFile, ABackupThatCannotBeMadeDoesNotStopTheSave) {
  headless::write_file("default.frq", "old list\n150.000000\n");
  fs::create_directory("default.frq~");
  headless::write_file("default.frq~/keep", "x");
  std::strcpy(channels[1].name, "new");
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  EXPECT_EQ(headless::read_file("default.frq").substr(0, 4), "new\n");
  EXPECT_EQ(headless::read_file("default.frq~/keep"), "x");
  EXPECT_TRUE(stray_files(".", {"default.frq", "default.frq~"}).empty());
}

// ----------------------------------------------------------- identity

// A group number no one else uses here.
constexpr gid_t kRadioGroup = 4242;
constexpr uid_t kNobody = 65534;

// Saves in a child running as an ordinary user who is a member of
// kRadioGroup; the child's result, or -1 when it could not become that user.
int save_as_radio_member() {
  pid_t pid = fork();
  if (pid == 0) {
    gid_t groups[] = {kRadioGroup};
    if (setgroups(1, groups) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(100);
    _exit(static_cast<int>(save_channels("default.frq")));
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 100) return -1;
  return WEXITSTATUS(status);
}

TEST_F(ChannelFile, ASaveKeepsTheFilesIdentityWhereARenameWouldBreakIt) {
  struct Case {
    const char* name;
    // Makes "default.frq" (old content given); returns why the case cannot
    // run here, or "".
    std::function<std::string(const std::string& old)> make;
    std::function<int()> save;
    std::vector<std::string> names;  // everything in the directory afterwards
    std::function<void(const SavedFile& old)> check;
  };
  auto plain_save = [] { return static_cast<int>(save_channels("default.frq")); };
  const Case cases[] = {
      {"a hard link",
       [](const std::string& old) {
         headless::write_file("default.frq", old);
         fs::create_hard_link("default.frq", "other.frq");
         return std::string();
       },
       plain_save, {"default.frq", "default.frq~", "other.frq"},
       [](const SavedFile& old) {
         SavedFile other = saved_file("other.frq");
         EXPECT_EQ(other.bytes, headless::read_file("default.frq")) << "the other name sees the new list";
         EXPECT_EQ(other.st.st_ino, old.st.st_ino);
         EXPECT_EQ(other.st.st_nlink, 2u);
       }},
      {"a shared file saved by a member of its group",
       [&](const std::string& old) {
         headless::write_file("default.frq", old);
         if (geteuid() != 0) return std::string("needs root to act as another user");
         if (chown("default.frq", 0, kRadioGroup) != 0) return std::string("cannot chown: ") + std::strerror(errno);
         chmod("default.frq", 0664);
         chmod(".", 0777);
         return std::string();
       },
       save_as_radio_member, {"default.frq", "default.frq~"},
       [](const SavedFile& old) {
         SavedFile now = saved_file("default.frq");
         EXPECT_EQ(now.st.st_uid, 0u);
         EXPECT_EQ(now.st.st_gid, kRadioGroup);
         EXPECT_EQ(now.st.st_mode & 07777, 0664u) << "the group can still write it";
         SavedFile backup = saved_file("default.frq~");
         EXPECT_EQ(backup.st.st_gid, kRadioGroup) << "the backup keeps the group";
         EXPECT_EQ(backup.st.st_mode & 0777, 0664u);
         EXPECT_NE(backup.st.st_ino, old.st.st_ino);
       }},
      {"a file mounted on its name",
       [&](const std::string& old) {
         headless::write_file("volume.frq", old);
         headless::write_file("default.frq", "");
         std::string from = fs::absolute("volume.frq"), on = fs::absolute("default.frq");
         if (mount(from.c_str(), on.c_str(), nullptr, MS_BIND, nullptr) != 0)
           return std::string("cannot bind-mount: ") + std::strerror(errno);
         mounts.push_back(on);
         return std::string();
       },
       plain_save, {"default.frq", "default.frq~", "volume.frq"},
       [](const SavedFile&) {
         EXPECT_EQ(headless::read_file("volume.frq"), headless::read_file("default.frq"));
       }},
  };
  std::mt19937 rng(11);
  int i = 0;
  std::string skipped;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string sub = dir + "/case" + std::to_string(i++);
    fs::create_directory(sub);
    fs::current_path(sub);
    const std::string old_bytes = headless::read_file(std::string(TUNELOG_SAMPLES) + "/default.frq");
    std::string why = c.make(old_bytes);
    if (!why.empty()) {
      skipped += std::string(c.name) + ": " + why + "; ";
      continue;
    }
    SavedFile old = saved_file("default.frq");
    random_table(rng);
    const std::string table = table_bytes();
    ASSERT_NE(table, old_bytes);

    EXPECT_EQ(c.save(), static_cast<int>(SaveResult::saved));
    SavedFile now = saved_file("default.frq");
    EXPECT_EQ(now.bytes, table);
    EXPECT_EQ(now.st.st_ino, old.st.st_ino) << "the same file, rewritten";
    EXPECT_EQ(now.st.st_dev, old.st.st_dev);
    EXPECT_EQ(now.st.st_uid, old.st.st_uid);
    EXPECT_EQ(now.st.st_gid, old.st.st_gid);
    EXPECT_EQ(headless::read_file("default.frq~"), old_bytes) << "a real copy of the old list";
    EXPECT_EQ(stray_files(".", c.names), std::vector<std::string>{});
    c.check(old);
  }
  if (!skipped.empty()) GTEST_SKIP() << "not run here: " << skipped;
}

TEST_F(ChannelFile, TheSaversOwnFileIsReplacedAndItsGroupKept) {
  // A member of the file's group who owns it: a rename keeps both.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  headless::write_file("default.frq", "old list\n150.000000\n");
  ASSERT_EQ(chown("default.frq", kNobody, kRadioGroup), 0);
  chmod("default.frq", 0660);
  chmod(".", 0777);
  SavedFile old = saved_file("default.frq");
  ASSERT_EQ(save_as_radio_member(), static_cast<int>(SaveResult::saved));
  SavedFile now = saved_file("default.frq");
  EXPECT_EQ(now.bytes, empty_file());
  EXPECT_NE(now.st.st_ino, old.st.st_ino) << "a new file renamed over the old";
  EXPECT_EQ(now.st.st_uid, kNobody);
  EXPECT_EQ(now.st.st_gid, kRadioGroup);
  EXPECT_EQ(now.st.st_mode & 07777, 0660u);
  SavedFile backup = saved_file("default.frq~");
  EXPECT_EQ(backup.st.st_ino, old.st.st_ino);
  EXPECT_EQ(backup.bytes, "old list\n150.000000\n");
}

// ------------------------------------------------------ file-size limit

using harness::under_file_size_limit;

TEST_F(ChannelFile, ASaveOverTheFileSizeLimitIsFileNotSavedAndKeepsTheOldFile) {
  const std::string old = "old list\n150.000000\n";
  headless::write_file("default.frq", old);
  std::string text;
  under_file_size_limit(2000, [&] { text = run_dialog(savesequence); });
  EXPECT_EQ(text, "File not saved");
  EXPECT_EQ(headless::read_file("default.frq"), old);
  EXPECT_TRUE(stray_files(".", {"default.frq"}).empty()) << "the temporary file is removed";
}

TEST_F(ChannelFile, AFailedRewriteInPlaceLeavesTheOldListInTheBackup) {
  const std::string old = "old list\n150.000000\n";
  headless::write_file("default.frq", old);
  fs::create_hard_link("default.frq", "other.frq");
  std::string text;
  under_file_size_limit(2000, [&] { text = run_dialog(savesequence); });
  EXPECT_EQ(text, "File not saved");
  EXPECT_EQ(headless::read_file("default.frq~"), old);
  // Stopped before its first byte: the list and its other name are whole.
  EXPECT_EQ(headless::read_file("default.frq"), old);
  EXPECT_EQ(headless::read_file("other.frq"), old);
  EXPECT_TRUE(stray_files(".", {"default.frq", "default.frq~", "other.frq"}).empty());
}

// Saves in a child whose writes past `limit` bytes raise SIGXFSZ, handled
// the way the terminal's fatal-signal handlers do it: the temporary files
// are removed and the child ends with status 7.  Returns the child's exit
// status (-1 when it did not exit).
int save_killed_by_file_size_signal(rlim_t limit) {
  pid_t pid = fork();
  if (pid == 0) {
    struct sigaction act = {};
    act.sa_handler = [](int) {
      platform::remove_temp_file_from_signal();
      _exit(7);
    };
    sigaction(SIGXFSZ, &act, nullptr);
    struct rlimit low;
    getrlimit(RLIMIT_FSIZE, &low);
    low.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &low);
    save_channels("default.frq");
    _exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(ChannelFile, ASignalDuringTheWriteRemovesTheTemporaryFile) {
  // The child dies of SIGXFSZ in the middle of writing; its handler does
  // what the terminal's fatal-signal handlers do.
  headless::write_file("default.frq", "old list\n150.000000\n");
  EXPECT_EQ(save_killed_by_file_size_signal(2000), 7) << "the signal came during the save";
  EXPECT_EQ(headless::read_file("default.frq"), "old list\n150.000000\n");
  EXPECT_TRUE(stray_files(".", {"default.frq"}).empty());
}

TEST_F(ChannelFile, ABackupThatIsAnotherNameOfTheFileDoesNotMakeTheSaveRewriteInPlace) {
  // What a save leaves when its backup link was made and the rename then
  // failed: "default.frq~" a second name of "default.frq".
  const std::string old = "old list\n150.000000\n";
  headless::write_file("default.frq", old);
  fs::create_hard_link("default.frq", "default.frq~");
  struct stat before;
  ASSERT_EQ(stat("default.frq", &before), 0);
  reset_channels();
  std::strcpy(channels[1].name, "New");
  ASSERT_EQ(save_channels("default.frq"), SaveResult::saved);
  struct stat after;
  ASSERT_EQ(stat("default.frq", &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the name, as in any other save";
  EXPECT_EQ(after.st_nlink, 1u);
  EXPECT_EQ(headless::read_file("default.frq").rfind("New\n", 0), 0u);
  EXPECT_EQ(headless::read_file("default.frq~"), old);
  EXPECT_EQ(stray_files(".", {"default.frq", "default.frq~"}), std::vector<std::string>{});
}

TEST_F(ChannelFile, ASignalDuringTheBackupCopyRemovesBothTemporaryFiles) {
  // A directory in the backup's place refuses the backup as a second name,
  // so the old file is copied; the old file is larger than the limit and the
  // new one smaller, so the signal comes while the new file waits for its
  // backup.
  const std::string old = std::string(20000, 'x') + "\n150.000000\n";
  headless::write_file("default.frq", old);
  fs::create_directory("default.frq~");
  reset_channels();
  EXPECT_EQ(save_killed_by_file_size_signal(8000), 7) << "the signal came during the backup";
  EXPECT_EQ(headless::read_file("default.frq"), old);
  EXPECT_TRUE(fs::is_empty("default.frq~"));
  EXPECT_EQ(stray_files(".", {"default.frq", "default.frq~"}), std::vector<std::string>{});
}

// ------------------------------------------------- hostile surroundings

TEST_F(ChannelFile, ABackupNameThatLinksToTheFileGetsARealBackup) {
  // A symbolic link "default.frq~" to the file itself, or to another hard
  // link of it: the old content must still end up in a real backup, and
  // the hard link must hold.
  struct Case {
    const char* name;
    bool hard_link;       // "default.frq" also linked as "other.frq"
    const char* points_to;
  } cases[] = {
      {"a link to the file", false, "default.frq"},
      {"a link to another hard link of the file", true, "other.frq"},
  };
  const std::string old = "old list\n150.000000\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    forget_channel_file();  // each case as a new run
    headless::write_file("default.frq", old);
    if (c.hard_link) fs::create_hard_link("default.frq", "other.frq");
    fs::create_symlink(c.points_to, "default.frq~");
    struct stat before;
    ASSERT_EQ(stat("default.frq", &before), 0);
    reset_channels();
    std::strcpy(channels[1].name, "New");
    EXPECT_EQ(run_dialog(savesequence), "File saved as default");
    EXPECT_EQ(headless::read_file("default.frq"), table_bytes());
    EXPECT_FALSE(fs::is_symlink("default.frq~"));
    EXPECT_EQ(headless::read_file("default.frq~"), old);
    if (c.hard_link) {
      struct stat now, other;
      ASSERT_EQ(stat("default.frq", &now), 0);
      ASSERT_EQ(stat("other.frq", &other), 0);
      EXPECT_EQ(now.st_ino, before.st_ino) << "the hard link holds";
      EXPECT_EQ(other.st_ino, before.st_ino);
      EXPECT_EQ(headless::read_file("other.frq"), table_bytes());
    }
    std::vector<std::string> names = {"default.frq", "default.frq~"};
    if (c.hard_link) names.push_back("other.frq");
    EXPECT_EQ(stray_files(".", names), std::vector<std::string>{});
  }
}

TEST_F(ChannelFile, AFileLockedByAnotherSaveIsNeitherSavedNorLoaded) {
  // Another save rewriting the file in place holds its lock (here the test
  // holds it, on a descriptor of its own).  The save waits, then says the
  // file is in use and changes nothing; so does the load, which leaves the
  // table.
  const std::string old = "old list\n150.000000\n";
  headless::write_file("default.frq", old);
  fs::create_hard_link("default.frq", "other.frq");
  int holder = open("default.frq", O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  platform::set_file_lock_wait_for_tests(300);
  fill_table("table", 2.0f);
  EXPECT_EQ(run_dialog(savesequence), "File is in use");
  EXPECT_EQ(headless::read_file("default.frq"), old);
  EXPECT_EQ(stray_files(".", {"default.frq", "other.frq"}), std::vector<std::string>{}) << "no backup either";
  EXPECT_EQ(run_dialog([] { opensequence(3); }), "File is in use");
  EXPECT_STREQ(channels[1].name, "table");

  // Once it is let go, both work; a reader's shared lock does not stop
  // another reader.
  flock(holder, LOCK_SH);
  EXPECT_EQ(run_dialog([] { opensequence(3); }), "");
  EXPECT_STREQ(channels[1].name, "old list");
  flock(holder, LOCK_UN);
  fill_table("table", 2.0f);
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  EXPECT_EQ(headless::read_file("other.frq"), table_bytes());
  EXPECT_EQ(headless::read_file("default.frq~"), old);
  platform::set_file_lock_wait_for_tests(0);
  close(holder);
}

TEST_F(ChannelFile, NoFreeInodeIsFileNotSaved) {
  if (!mount_tmpfs("few", "1m", ",nr_inodes=8"))
    GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
  fs::current_path(dir + "/few");
  const std::string old = "old list\n150.000000\n";
  headless::write_file("default.frq", old);
  // Take every inode left.
  int made = 0;
  for (; made < 100; ++made) {
    int fd = open(("filler" + std::to_string(made)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) break;
    close(fd);
  }
  ASSERT_EQ(errno, ENOSPC);
  std::vector<std::string> names = {"default.frq"};
  for (int i = 0; i < made; ++i) names.push_back("filler" + std::to_string(i));
  fill_table("new", 2.0f);
  EXPECT_EQ(run_dialog(savesequence), "File not saved") << "the file is there, only the disk is full";
  EXPECT_EQ(headless::read_file("default.frq"), old);
  // No file yet at all: the same.
  fs::remove("default.frq");
  int last = open("last filler", O_WRONLY | O_CREAT | O_EXCL, 0644);  // the freed inode taken again
  ASSERT_GE(last, 0);
  close(last);
  EXPECT_EQ(run_dialog(savesequence), "File not saved");
  EXPECT_FALSE(fs::exists("default.frq"));
  names[0] = "last filler";
  EXPECT_EQ(stray_files(".", names), std::vector<std::string>{});
}

TEST_F(ChannelFile, ARewriteInPlaceWithAShorterTableCutsTheFile) {
  // The old list is longer than the new one: a rewrite that left the old
  // tail would leave stale lines after line 800.
  fill_table("A description of 24 char", 1234.5f);
  const std::string old = table_bytes();
  headless::write_file("default.frq", old);
  fs::create_hard_link("default.frq", "other.frq");
  reset_channels();
  std::strcpy(channels[1].name, "Short");
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  const std::string want = table_bytes();
  ASSERT_LT(want.size(), old.size());
  EXPECT_EQ(headless::read_file("default.frq"), want);
  EXPECT_EQ(headless::read_file("other.frq"), want);
  EXPECT_EQ(headless::read_file("default.frq~"), old);
}

}  // namespace

// Another program (an import of bank 3, the real command) writes the file
// while "Overwrite existing file?" is open, after this run loaded it.  F2
// then asks, in the question box one row taller, whether to save over it:
// n writes nothing and keeps the import's bank; y saves the table.  With
// the file unchanged, or never loaded or saved by this run, nothing more
// is asked.
TEST_F(ChannelFile, F2AsksBeforeSavingOverAFileChangedSinceItWasLoaded) {
  const std::string convert = TUNELOG_BUILD_DIR "/tunelog-convert";
  const std::string cmd = convert + " import chirp b3.csv --bank 3 2>/dev/null";
  headless::write_file("default.frq", empty_file());
  EXPECT_EQ(run_dialog([] { opensequence(3); }), "");
  std::strcpy(channels[1].name, "Typed here");

  for (char answer : {'n', 'y'}) {
    SCOPED_TRACE(std::string("answered ") + answer);
    headless::write_file("b3.csv", std::string("Location,Name,Frequency\n1,Imported ") + answer + ",146.52\n");
    if (answer == 'y') {
      EXPECT_EQ(run_dialog([] { opensequence(3); }), "");  // loads the import's
      std::strcpy(channels[1].name, "Typed here");
    }
    std::vector<std::string> rows;
    unsigned char text_attr = 0, shadow_attr = 0;
    std::string notice;
    host.load(headless::Script()
                  .call([&] { ASSERT_EQ(std::system(cmd.c_str()), 0); })
                  .key('y')
                  .call([&] {
                    for (int y = 10; y <= 14; ++y) rows.push_back(row_text(y, 25, 53));
                    text_attr = headless::attr_at(26, 11);
                    shadow_attr = headless::attr_at(54, 14);
                  })
                  .key(answer)
                  .call([&] { notice = box_text(); })
                  .key(' '));
    headless::run(savesequence);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "\xC9" + std::string(27, '\xCD') + "\xBB");
    EXPECT_EQ(rows[1], "\xBA default.frq changed since \xBA");
    EXPECT_EQ(rows[2], "\xBAit was loaded. Save anyway?\xBA");
    EXPECT_EQ(rows[3], "\xBA        [Yes/No]           \xBA");
    EXPECT_EQ(rows[4], "\xC8" + std::string(27, '\xCD') + "\xBC");
    EXPECT_EQ(text_attr, 30);
    EXPECT_EQ(shadow_attr, 8) << "the shadow one row lower";
    const std::string now = headless::read_file("default.frq");
    if (answer == 'n') {
      EXPECT_EQ(notice, "");
      EXPECT_NE(now.find("Imported n\n146.520004\n"), std::string::npos) << "the import's bank is kept";
      EXPECT_EQ(now.find("Typed here"), std::string::npos);
    } else {
      EXPECT_EQ(notice, "File saved as default");
      EXPECT_EQ(now, table_bytes());
    }
  }

  // Saved by this run and unchanged since: the one question only.
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  // A run that has neither loaded nor saved it asks nothing new either.
  forget_channel_file();
  headless::write_file("default.frq", empty_file());
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  EXPECT_EQ(headless::read_file("default.frq"), table_bytes());
}

// F2 pressed while an import of another bank runs, the real command in a
// process of its own, round after round at varying moments: each time
// either F2 asks whether to save over the import's change (answered n:
// the import's bank is kept), or the file holds both the editor's change
// and the import's bank.  Nothing is lost without a word.
TEST_F(ChannelFile, F2WhileAnImportOfAnotherBankRunsLosesNeither) {
  const std::string convert = TUNELOG_BUILD_DIR "/tunelog-convert";
  std::mt19937 rng(24);
  std::uniform_int_distribution<int> delay_us(0, 8000);
  int asked = 0, both = 0, lost = 0;
  const char* env = std::getenv("TUNELOG_RACE_ROUNDS");
  const int rounds = env && std::atoi(env) > 0 ? std::atoi(env) : 12;
  headless::write_file("default.frq", empty_file());
  for (int round = 0; round < rounds; ++round) {
    const std::string editor = "Editor " + std::to_string(round), imported = "Import " + std::to_string(round);
    headless::write_file("b3.csv", "Location,Name,Frequency\n1," + imported + ",146.52\n");
    EXPECT_EQ(run_dialog([] { opensequence(3); }), "");
    std::snprintf(channels[1].name, sizeof channels[1].name, "%s", editor.c_str());
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      execl(convert.c_str(), convert.c_str(), "import", "chirp", "b3.csv", "--bank", "3", static_cast<char*>(nullptr));
      _exit(127);
    }
    usleep(static_cast<useconds_t>(delay_us(rng)));
    bool question = false;
    host.load(headless::Script()
                  .key('y')
                  .call([&] { question = row_text(11, 26, 52).find("changed since") != std::string::npos; })
                  .key('n'));
    headless::run(savesequence);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string now = headless::read_file("default.frq");
    const bool has_editor = now.find(editor + "\n") != std::string::npos;
    const bool has_import = now.find(imported + "\n146.520004\n") != std::string::npos;
    if (question) {
      ++asked;
      EXPECT_TRUE(has_import) << "round " << round;
    } else if (has_editor && has_import) {
      ++both;
    } else {
      ++lost;
    }
  }
  std::printf("[ figures  ] F2 during an import, %d rounds: asked %d, both kept %d, lost without a word %d\n", rounds,
              asked, both, lost);
  EXPECT_EQ(lost, 0);
}

// F2 lets go of the file's lock before any question or notice waits for
// the user: while "File saved as default" stands, on a list with a second
// name (rewritten in place) and on a plain one (renamed over), a writer
// that opened the file before the save (the test, on a descriptor of its
// own) takes the lock at once, and an import of another bank (the real
// command) lands at once; so does the writer while F2 asks about channels
// not loaded.
TEST_F(ChannelFile, F2HoldsNoLockWhileItsQuestionOrNoticeWaits) {
  const std::string convert = TUNELOG_BUILD_DIR "/tunelog-convert";
  const std::string import = convert + " import chirp b7.csv --bank 7 2>import.err";
  headless::write_file("b7.csv", "Location,Name,Frequency\n1,Seven,151.52\n");
  for (bool linked : {true, false}) {
    SCOPED_TRACE(linked ? "a list with a second name" : "a plain list");
    fs::remove("other.frq");
    fs::remove("default.frq~");
    fill_table("Old list", 121.5f);
    headless::write_file("default.frq", table_bytes());
    if (linked) fs::create_hard_link("default.frq", "other.frq");
    reset_channels();
    std::strcpy(channels[1].name, "Typed here");
    forget_channel_file();
    const int before_save = open("default.frq", O_RDONLY);
    ASSERT_GE(before_save, 0);
    auto lock_now = [&] {
      const int r = flock(before_save, LOCK_EX | LOCK_NB);
      if (r == 0) flock(before_save, LOCK_UN);
      return r;
    };
    bool asked = false;
    int at_question = -1, at_notice = -1, imported = -1;
    std::string notice;
    host.load(headless::Script()
                  .key('y')
                  .call([&] {
                    asked = row_text(11, 26, 52).find("holds channels") != std::string::npos;
                    at_question = lock_now();
                  })
                  .key('y')
                  .call([&] {
                    notice = box_text();
                    at_notice = lock_now();
                    imported = std::system(import.c_str());
                  })
                  .key(' '));
    headless::run(savesequence);
    close(before_save);
    EXPECT_TRUE(asked);
    EXPECT_EQ(at_question, 0);
    EXPECT_EQ(notice, "File saved as default");
    EXPECT_EQ(at_notice, 0) << "the lock is let go before the notice";
    EXPECT_EQ(imported, 0) << headless::read_file("import.err");
    const std::string now = headless::read_file("default.frq");
    EXPECT_NE(now.find("Typed here\n"), std::string::npos);
    EXPECT_NE(now.find("Seven\n151.520004\n"), std::string::npos) << "the import's bank landed";
  }
}

// A first F2 in a run that has neither loaded nor saved default.frq (the
// table starts empty) over a file that holds channels the table would
// replace: after "Overwrite existing file?" the same box asks "default.frq
// holds channels not loaded. Overwrite them?"; n writes nothing (the file
// and its backup stay as they were), y saves.  Nothing more is asked once
// this run has saved it, nor for a table equal to the file, a file of empty
// channels or no file.
TEST_F(ChannelFile, AFirstF2OverChannelsNotLoadedAsksBeforeReplacingThem) {
  scratch.copy_sample("default.frq");
  const std::string sample = headless::read_file("default.frq");
  headless::write_file("default.frq~", "older\n1.000000\n");
  reset_channels();
  std::strcpy(channels[1].name, "Newcomer");
  channels[1].freq = 146.52f;
  for (char answer : {'n', 'y'}) {
    SCOPED_TRACE(std::string("answered ") + answer);
    forget_channel_file();
    std::vector<std::string> rows;
    std::string notice;
    host.load(headless::Script()
                  .key('y')
                  .call([&] {
                    for (int y = 10; y <= 14; ++y) rows.push_back(row_text(y, 25, 53));
                  })
                  .key(answer)
                  .call([&] { notice = box_text(); })
                  .key(' '));
    headless::run(savesequence);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "\xC9" + std::string(27, '\xCD') + "\xBB");
    EXPECT_EQ(rows[1], "\xBA" "default.frq holds channels \xBA");
    EXPECT_EQ(rows[2], "\xBAnot loaded. Overwrite them?\xBA");
    EXPECT_EQ(rows[3], "\xBA        [Yes/No]           \xBA");
    EXPECT_EQ(rows[4], "\xC8" + std::string(27, '\xCD') + "\xBC");
    if (answer == 'n') {
      EXPECT_EQ(notice, "");
      EXPECT_EQ(headless::read_file("default.frq"), sample);
      EXPECT_EQ(headless::read_file("default.frq~"), "older\n1.000000\n");
    } else {
      EXPECT_EQ(notice, "File saved as default");
      EXPECT_EQ(headless::read_file("default.frq"), table_bytes());
      EXPECT_EQ(headless::read_file("default.frq~"), sample);
    }
  }
  // Saved by this run: the one question only.
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  // Not loaded by this run, but the table is the file, then a file of
  // empty channels, then no file: nothing more either.
  forget_channel_file();
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  forget_channel_file();
  headless::write_file("default.frq", empty_file());
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  forget_channel_file();
  fs::remove("default.frq");
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  EXPECT_EQ(not_loaded_asked, 0);
  EXPECT_EQ(headless::read_file("default.frq"), table_bytes());
}

// On a disk that keeps times to the second (ext4 with 128-byte inodes, as
// FAT and some network file systems do), an import that rewrites the
// loaded list in place within the same second, with a name of the same
// length, leaves its identity, size and times as they were: F2 still sees
// the change, from the bytes, and asks before saving over it.
TEST_F(ChannelFile, F2SeesAChangeThatLeftTheFilesTimesAsTheyWere) {
  const std::string image = dir + "/seconds.img";
  fs::create_directory("seconds");
  const std::string made = "mkfs.ext4 -q -F -I 128 " + image + " 8M >/dev/null 2>&1 && mount -o loop " + image + " " +
                           dir + "/seconds 2>/dev/null";
  if (std::system(made.c_str()) != 0) GTEST_SKIP() << "cannot make and mount an ext4 image with 128-byte inodes here";
  mounts.push_back(dir + "/seconds");
  fs::current_path(dir + "/seconds");
  const std::string convert = TUNELOG_BUILD_DIR "/tunelog-convert";
  const std::string import = convert + " import chirp b7.csv --bank 7 2>/dev/null";
  headless::write_file("b7.csv", "Location,Name,Frequency\n1,Eight,152.52\n");
  int frozen = 0;
  for (int tries = 0; tries < 5 && frozen == 0; ++tries) {
    reset_channels();
    std::strcpy(channels[241].name, "Seven");
    channels[241].freq = 151.52f;
    fs::remove("other.frq");
    headless::write_file("default.frq", table_bytes());
    fs::create_hard_link("default.frq", "other.frq");
    // Just past the turn of a second, so that the load and the import fall
    // within one.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    usleep(static_cast<useconds_t>((1'000'000'000L - now.tv_nsec) / 1000 + 20'000));
    headless::write_file("default.frq", table_bytes());  // this second's times
    EXPECT_EQ(run_dialog([] { opensequence(3); }), "");
    struct stat before, after;
    ASSERT_EQ(stat("default.frq", &before), 0);
    ASSERT_EQ(std::system(import.c_str()), 0);
    ASSERT_EQ(stat("default.frq", &after), 0);
    if (before.st_ino != after.st_ino || before.st_size != after.st_size ||
        before.st_mtim.tv_sec != after.st_mtim.tv_sec || before.st_mtim.tv_nsec != after.st_mtim.tv_nsec ||
        before.st_ctim.tv_sec != after.st_ctim.tv_sec || before.st_ctim.tv_nsec != after.st_ctim.tv_nsec)
      continue;  // a second turned between them: again
    ++frozen;
    ASSERT_NE(headless::read_file("default.frq").find("Eight\n152.520004\n"), std::string::npos);
    bool asked = false;
    host.load(headless::Script()
                  .key('y')
                  .call([&] { asked = row_text(11, 26, 52).find("changed since") != std::string::npos; })
                  .key('n'));
    headless::run(savesequence);
    EXPECT_TRUE(asked) << "F2 asks before saving over the import";
    EXPECT_NE(headless::read_file("default.frq").find("Eight\n152.520004\n"), std::string::npos);
  }
  fs::current_path(dir);
  ASSERT_EQ(frozen, 1) << "the import never fell within the second of the load";
}

// F2 and F3 in a process that can open no more files (ulimit -n) say so,
// not "File not found" for a file that is there, and change nothing.
TEST_F(ChannelFile, NoDescriptorLeftIsSaidAsSuch) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own to check a call";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own to check a call";
#endif
#endif
  const std::string old = "old list\n150.000000\n";
  headless::write_file("default.frq", old);
  fill_table("table", 2.0f);
  const int lowest = open("/dev/null", O_RDONLY);
  ASSERT_GE(lowest, 0);
  close(lowest);
  struct rlimit was;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
  const struct rlimit tight = {static_cast<rlim_t>(lowest), was.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  const std::string saved = run_dialog(savesequence);
  const std::string loaded = run_dialog([] { opensequence(3); });
  setrlimit(RLIMIT_NOFILE, &was);
  EXPECT_EQ(saved, "Too many open files");
  EXPECT_EQ(loaded, "Too many open files");
  EXPECT_EQ(headless::read_file("default.frq"), old);
  EXPECT_STREQ(channels[1].name, "table");
  EXPECT_EQ(stray_files(".", {"default.frq"}), std::vector<std::string>{});
}
