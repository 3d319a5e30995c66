// The backups an upload leaves: a new file for each state the scanner was
// in, however alike two states look and however close together they come,
// and none for a state the newest backup holds already.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "harness/scratch.h"
#include "scanner/backup.h"

namespace {

std::tm at(int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = 2027 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 4;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// What the scanner held: one channel, at the frequency given.
std::string scanner_state(const char* mhz) {
  return std::string("Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority\n# Bank 1\n1,Calling,") +
         mhz + ",FM,none,2,no,no\n";
}

TEST(Backups, EachNewStateGetsAFileOfItsOwn) {
  scratch::ScratchDir dir("backups");
  // 146.5200 and 146.5400: two states of the same length.
  const std::string a = scanner_state("146.5200"), b = scanner_state("146.5400"), c = scanner_state("146.5600");
  const std::tm noon = at(12, 0, 0), second_later = at(12, 0, 1);
  struct Step {
    const char* what;
    const std::string& bytes;
    std::tm when;
    bool fresh;
    const char* name;
  } steps[] = {
      {"the first", a, noon, true, "bc125at-backup-20270104-120000.csv"},
      {"the same state again", a, noon, false, "bc125at-backup-20270104-120000.csv"},
      {"another state of the same length in the same second", b, noon, true, "bc125at-backup-20270104-120000-2.csv"},
      {"that state a second later", b, second_later, false, "bc125at-backup-20270104-120000-2.csv"},
      {"the first state back, in that first second", a, noon, true, "bc125at-backup-20270104-120000-3.csv"},
      {"a third state, a second later", c, second_later, true, "bc125at-backup-20270104-120001.csv"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const scanner::BackupResult r = scanner::save_backup(dir.path().string(), s.bytes, s.when);
    EXPECT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.fresh, s.fresh);
    EXPECT_EQ(r.name, s.name);
    EXPECT_EQ(dir.read_file(r.name), s.bytes);
    EXPECT_EQ(scanner::newest_backup(dir.path().string()), s.name);
  }
  // Every file still holds the state it was saved with.
  EXPECT_EQ(dir.read_file("bc125at-backup-20270104-120000.csv"), a);
  EXPECT_EQ(dir.read_file("bc125at-backup-20270104-120000-2.csv"), b);
  EXPECT_EQ(dir.read_file("bc125at-backup-20270104-120000-3.csv"), a);
  EXPECT_EQ(dir.read_file("bc125at-backup-20270104-120001.csv"), c);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 4);
}

// The newest backup, which decides whether a state is saved already, goes
// by the time in its name and then by its number, as a number, whatever
// order the files were made in; a link is no backup.
TEST(Backups, TheNewestGoesByTimeThenNumber) {
  scratch::ScratchDir dir("backups");
  for (const char* name : {"bc125at-backup-20270104-120000-9.csv", "bc125at-backup-20270104-120000.csv",
                           "bc125at-backup-20270104-120000-10.csv", "bc125at-backup-20270104-115959-11.csv",
                           "bc125at-backup-20270104-12000.csv", "bc125at-backup-20270104-120000-1.csv",
                           "bc125at-backup-20270104-120000-2.csv"})
    dir.write_file(name, "x");
  std::filesystem::create_symlink("bc125at-backup-20270104-120000.csv",
                                  dir.file("bc125at-backup-20270104-120001.csv"));
  EXPECT_EQ(scanner::newest_backup(dir.path().string()), "bc125at-backup-20270104-120000-10.csv");
}

}  // namespace
