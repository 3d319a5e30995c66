// The real tunelog binary given "default.frq" and "code.dat" that are not
// files: a FIFO with no writer, /dev/zero, the program's own terminal, a
// directory, a chain of links that never ends.  F2, F3 and F6 each answer
// as for a missing file within a bound, nothing is written to them, and the
// program still takes every key afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "e2e/tunelog_run.h"
#include "e2e/vterm_terminal.h"

namespace {

namespace fs = std::filesystem;
namespace keys = e2e::keys;

// An answer that takes longer than this counts as a hang.
constexpr int kBoundMs = 5000;

struct OddFile {
  const char* name;
  // Makes `file` (a full path) the odd thing.
  std::function<void(const std::string& file)> make;
};

const OddFile kOddFiles[] = {
    {"a FIFO without a writer", [](const std::string& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }},
    {"a link to /dev/zero", [](const std::string& f) { fs::create_symlink("/dev/zero", f); }},
    {"a link to /dev/tty", [](const std::string& f) { fs::create_symlink("/dev/tty", f); }},
    {"a directory", [](const std::string& f) { fs::create_directory(f); }},
    {"a link loop", [](const std::string& f) {
       fs::create_symlink(f + ".loop", f);
       fs::create_symlink(f, f + ".loop");
     }},
};

struct Command {
  const char* name;
  std::string key;
  const char* question;  // answered yes; null when none is asked
  const char* notice;
};

const Command kCommands[] = {
    {"F2", keys::F(2), "Overwrite existing file?", "File not found"},
    {"F3", keys::F(3), "Open default file?", "File not found"},
    {"F6", keys::F(6), nullptr, "Missing File: code.dat"},
};

fs::file_type kind(const std::string& path) { return fs::symlink_status(path).type(); }

TEST(OddFilesE2E, F2F3AndF6AnswerAsForAMissingFileAndKeysStillWork) {
  for (const auto& odd : kOddFiles) {
    SCOPED_TRACE(odd.name);
    e2e::Scratch dir;
    odd.make(dir.file("default.frq"));
    odd.make(dir.file("code.dat"));
    const fs::file_type frq_kind = kind(dir.file("default.frq"));
    const fs::file_type code_kind = kind(dir.file("code.dat"));

    e2e::Terminal t(e2e::tunelog_in(dir));
    ASSERT_TRUE(e2e::reach_main_screen(t)) << t.screen_text();

    for (const auto& cmd : kCommands) {
      SCOPED_TRACE(cmd.name);
      t.send(cmd.key);
      if (cmd.question) {
        ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t, cmd.question); }, kBoundMs)) << t.screen_text();
        t.send("y");
      }
      ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t, cmd.notice); }, kBoundMs)) << t.screen_text();
      t.send(" ");
      ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t); }, kBoundMs)) << t.screen_text();
    }

    // Nothing was put in their place, and no file was made beside them.
    EXPECT_EQ(kind(dir.file("default.frq")), frq_kind);
    EXPECT_EQ(kind(dir.file("code.dat")), code_kind);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("default.frq~"))));
    for (const auto& e : fs::directory_iterator(dir.path())) {
      std::string name = e.path().filename().string();
      EXPECT_NE(name[0], '.') << "a temporary file was left: " << name;
    }

    // Every key still arrives: typed text shows in channel 1.
    t.send("typed");
    ASSERT_TRUE(t.wait_until([&] { return t.row_text(3).find("typed") != std::string::npos; }, kBoundMs))
        << t.screen_text();
    t.send(keys::kEsc);
    ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t, e2e::kExitUnsaved); }, kBoundMs))
        << t.screen_text();
    t.send("y");
    ASSERT_TRUE(t.wait_exit(kBoundMs));
    e2e::expect_quit_and_given_back(t);
  }
}

}  // namespace
