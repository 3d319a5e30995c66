// Two editors saving one channel file at the same moment, a third process
// loading it all the while, and saves killed outright at random points:
// real processes (forked), the program's own save and load.  Every result
// must be one whole version: the file, its backup and every load.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/filecmds.h"
#include "bank/bank.h"
#include "harness/scratch.h"

namespace fs = std::filesystem;

namespace {

// Every channel named with `name` (cut to fit) at `freq`.
void fill(const std::string& name, float freq) {
  for (int n = 1; n <= 400; ++n) {
    std::snprintf(channels[n].name, sizeof channels[n].name, "%s", name.c_str());
    channels[n].freq = freq;
  }
}

// The file a table saves as, through the program's own save.
std::string saved_bytes(const std::string& name, float freq) {
  scratch::ScratchDir d("race-render", scratch::ScratchDir::Cwd::Enter);
  fill(name, freq);
  EXPECT_EQ(save_channels("default.frq"), SaveResult::saved);
  return scratch::read_file("default.frq");
}

bool read_byte(int fd) {
  char c;
  ssize_t n;
  do n = read(fd, &c, 1);
  while (n < 0 && errno == EINTR);
  return n == 1;
}

void write_byte(int fd, char c) {
  while (write(fd, &c, 1) < 0 && errno == EINTR) {
  }
}

// A saver in a process of its own: on each 'g' from `go` it saves its
// table and answers with the result; 'q' ends it.
pid_t start_saver(const std::string& name, float freq, int go, int done) {
  pid_t pid = fork();
  if (pid == 0) {
    fill(name, freq);
    char c = 0;
    while (read(go, &c, 1) == 1 && c == 'g') write_byte(done, static_cast<char>(save_channels("default.frq")));
    _exit(0);
  }
  return pid;
}

struct ReadCount {
  long reads = 0;
  long torn = 0;
};

// A process that loads the file as F3 does, over and over, until `stop`
// is readable; it reports how many loads it made and how many were no
// whole version.
pid_t start_reader(const std::vector<std::string>& versions, int stop, int report) {
  pid_t pid = fork();
  if (pid == 0) {
    ReadCount count;
    struct pollfd p = {stop, POLLIN, 0};
    while (poll(&p, 1, 0) == 0) {
      std::FILE* f = open_channel_file("default.frq");
      if (!f) continue;
      std::string bytes;
      char buf[65536];
      std::size_t got;
      while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, got);
      std::fclose(f);
      ++count.reads;
      bool whole = false;
      for (const std::string& v : versions) whole = whole || bytes == v;
      if (!whole) ++count.torn;
    }
    ssize_t ignored = write(report, &count, sizeof count);
    (void)ignored;
    _exit(0);
  }
  return pid;
}

std::vector<std::string> hidden_names(const fs::path& dir) {
  std::vector<std::string> hidden;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename();
    if (!n.empty() && n[0] == '.') hidden.push_back(n);
  }
  return hidden;
}

bool one_of(const std::string& bytes, const std::vector<std::string>& versions) {
  for (const std::string& v : versions)
    if (bytes == v) return true;
  return false;
}

// Rounds per attack; TUNELOG_RACE_ROUNDS asks for more when measuring.
int rounds() {
  const char* env = std::getenv("TUNELOG_RACE_ROUNDS");
  int n = env ? std::atoi(env) : 0;
  return n > 0 ? n : 30;
}

}  // namespace

// Two editors with different tables press F2, y at the same moment, round
// after round, on a file with a second name (so both rewrite it in place)
// and on a plain file (both rename a new file over it).  Each round the
// file is one table whole and the backup one whole earlier version, the
// hard link holds, nothing hidden is left, and a reader loading all the
// while never sees anything else.
TEST(SaveRace, TwoEditorsSavingAtOnceLeaveWholeFiles) {
  const std::string a = saved_bytes("Editor A wrote this name", 146.52f);
  const std::string b = saved_bytes("B's", 155.55f);
  const std::string old = saved_bytes("the list before", 121.5f);
  const std::vector<std::string> versions = {old, a, b};
  for (bool linked : {true, false}) {
    SCOPED_TRACE(linked ? "a file with a second name" : "a plain file");
    scratch::ScratchDir dir("race", scratch::ScratchDir::Cwd::Enter);
    scratch::write_file("default.frq", old);
    if (linked) fs::create_hard_link("default.frq", "other.frq");
    struct stat before;
    ASSERT_EQ(stat("default.frq", &before), 0);

    int go_a[2], go_b[2], done[2], stop[2], report[2];
    ASSERT_EQ(pipe(go_a) | pipe(go_b) | pipe(done) | pipe(stop) | pipe(report), 0);
    pid_t saver_a = start_saver("Editor A wrote this name", 146.52f, go_a[0], done[1]);
    pid_t saver_b = start_saver("B's", 155.55f, go_b[0], done[1]);
    pid_t reader = start_reader(versions, stop[0], report[1]);

    int torn_file = 0, torn_backup = 0, torn_both = 0, not_saved = 0;
    for (int round = 0; round < rounds(); ++round) {
      write_byte(go_a[1], 'g');
      write_byte(go_b[1], 'g');
      for (int k = 0; k < 2; ++k) {
        char result = 0;
        ASSERT_EQ(read(done[0], &result, 1), 1);
        if (result != static_cast<char>(SaveResult::saved)) ++not_saved;
      }
      bool file_whole = one_of(scratch::read_file("default.frq"), {a, b});
      bool backup_whole = one_of(scratch::read_file("default.frq~"), versions);
      torn_file += !file_whole;
      torn_backup += !backup_whole;
      torn_both += !file_whole && !backup_whole;
    }
    write_byte(go_a[1], 'q');
    write_byte(go_b[1], 'q');
    write_byte(stop[1], 's');
    ReadCount reads;
    ASSERT_EQ(read(report[0], &reads, sizeof reads), static_cast<ssize_t>(sizeof reads));
    for (pid_t p : {saver_a, saver_b, reader}) waitpid(p, nullptr, 0);
    for (int fd : {go_a[0], go_a[1], go_b[0], go_b[1], done[0], done[1], stop[0], stop[1], report[0], report[1]})
      close(fd);

    std::vector<std::string> hidden = hidden_names(dir.path());
    std::printf("[ figures  ] %s, %d rounds: torn file %d, torn backup %d, both %d, not saved %d, "
                "hidden files left %zu; reader: %ld of %ld loads torn\n",
                linked ? "hard-linked" : "plain", rounds(), torn_file, torn_backup, torn_both, not_saved,
                hidden.size(), reads.torn, reads.reads);
    EXPECT_EQ(torn_file, 0);
    EXPECT_EQ(torn_backup, 0);
    EXPECT_EQ(not_saved, 0) << "each save waits for the other";
    EXPECT_EQ(hidden, std::vector<std::string>{});
    EXPECT_GT(reads.reads, 0);
    EXPECT_EQ(reads.torn, 0);
    if (linked) {
      struct stat other, now;
      ASSERT_EQ(stat("other.frq", &other), 0);
      ASSERT_EQ(stat("default.frq", &now), 0);
      EXPECT_EQ(now.st_ino, before.st_ino) << "the hard link holds";
      EXPECT_EQ(other.st_ino, before.st_ino);
    }
  }
}

// A save killed outright (SIGKILL, which no handler sees) at a random
// moment, round after round, on a plain file: whatever it leaves, the file
// and the backup are whole, and the next save clears the leftovers and
// still replaces the file by a rename (a leftover link does not count as a
// second name of the file).
TEST(SaveRace, SavesKilledOutrightLeaveNothingTheNextSaveKeeps) {
  const std::string a = saved_bytes("Killed saver's table", 146.52f);
  const std::string old = saved_bytes("the list before", 121.5f);
  scratch::ScratchDir dir("killed", scratch::ScratchDir::Cwd::Enter);
  scratch::write_file("default.frq", old);
  std::mt19937 rng(18);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  std::size_t left_total = 0, left_links = 0;
  for (int round = 0; round < rounds(); ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
      fill("Killed saver's table", 146.52f);
      write_byte(ready[1], 'r');
      for (;;) save_channels("default.frq");
    }
    close(ready[1]);
    read_byte(ready[0]);
    close(ready[0]);
    usleep(static_cast<useconds_t>(delay_us(rng)));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(one_of(scratch::read_file("default.frq"), {old, a})) << "round " << round;
    if (fs::exists("default.frq~")) {
      EXPECT_TRUE(one_of(scratch::read_file("default.frq~"), {old, a}));
    }
    struct stat file;
    ASSERT_EQ(stat("default.frq", &file), 0);
    for (const std::string& n : hidden_names(dir.path())) {
      ++left_total;
      struct stat st;
      if (lstat(n.c_str(), &st) == 0 && st.st_ino == file.st_ino) ++left_links;
    }

    // The next save, by another process: leftovers gone, still a rename.
    fill("the list before", 121.5f);
    ASSERT_EQ(save_channels("default.frq"), SaveResult::saved);
    struct stat after;
    ASSERT_EQ(stat("default.frq", &after), 0);
    EXPECT_NE(after.st_ino, file.st_ino) << "round " << round << ": a new file renamed over the old";
    EXPECT_EQ(after.st_nlink, 1u);
    EXPECT_EQ(hidden_names(dir.path()), std::vector<std::string>{}) << "round " << round;
  }
  std::printf("[ figures  ] killed saves, %d rounds: %zu hidden files left before the next save, %zu of them "
              "names of the file; none after it\n",
              rounds(), left_total, left_links);
}
