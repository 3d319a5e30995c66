// export cubicsdr and sdrpp --into: the user's file merged with a backup,
// another kind of file refused, and no merge while the program runs with
// the file (it would write its own copy back over the merge when it
// closes) or while any process holds it open.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness/channel_file.h"
#include "harness/command_output.h"
#include "harness/process.h"
#include "harness/scratch.h"

namespace fs = std::filesystem;

namespace {

using Result = harness::CommandResult;
using harness::channel_file;

Result run(const std::vector<std::string>& args) { return harness::run_convert(args); }

// A process that stands in for the program (a link to sleep named as its
// command) with HOME set, or a shell that opens a file and becomes sleep;
// ready once its command name is `ready`.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args, const std::string& home,
        const std::string& ready) {
    pid_ = fork();
    if (pid_ == 0) {
      setenv("HOME", home.c_str(), 1);
      std::vector<std::string> all{program};
      all.insert(all.end(), args.begin(), args.end());
      process::exec_args(all);
    }
    // Until it has become the program: its command name shows it.  On a
    // loaded machine the exec can take a while, so the bound is generous and
    // a child that never got there fails the test here, not later.
    bool became = false;
    for (int k = 0; k < 2000 && !became; ++k) {
      // The environment is readable only once the new program's stack is
      // laid out, a moment after the name changes.
      const std::string proc = "/proc/" + std::to_string(pid_);
      became = scratch::read_file(proc + "/comm") == ready + "\n" &&
               scratch::read_file(proc + "/environ").find("HOME=") != std::string::npos;
      if (!became) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(became) << program << " did not start";
  }
  ~Child() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

class SdrInto : public ::testing::Test {
 protected:
  headless::ScratchDir dir{"sdr-into", headless::ScratchDir::Cwd::Enter};
};

const std::string kUsersXml =
    "<?xml version=\"1.0\" ?>\n<cubicsdr_bookmarks>\n    <ranges />\n    <modems>\n"
    "        <group name=\"Ham\" expanded=\"true\">\n"
    "            <modem><frequency>144800000</frequency><type>NBFM</type><bandwidth>12500</bandwidth>"
    "<user_label>%41%50%52%53</user_label></modem>\n"
    "        </group>\n"
    "        <group name=\"Bank 1\" expanded=\"true\">\n"
    "            <modem><frequency>150000000</frequency><type>NBFM</type><bandwidth>12500</bandwidth>"
    "<user_label>%4f%6c%64</user_label></modem>\n"
    "        </group>\n    </modems>\n</cubicsdr_bookmarks>\n";

const std::string kUsersJson =
    "{\n    \"bookmarkDisplayMode\": 1,\n    \"lists\": {\n        \"General\": {\n"
    "            \"bookmarks\": {},\n            \"showOnWaterfall\": true\n        }\n    },\n"
    "    \"selectedList\": \"General\"\n}\n";

TEST_F(SdrInto, MergesWithABackupAndRefusesAnotherKindOfFile) {
  dir.write_file("default.frq", channel_file({{1, "Fire\n154.429993\n"}}));
  struct Case {
    const char* format;
    const char* file;
    std::string users;
    std::string other;  // a file of another kind at that path
    const char* refusal;
  };
  const std::vector<Case> cases = {
      {"cubicsdr", "bookmarks.xml", kUsersXml, "<?xml version=\"1.0\" ?>\n<cubicsdr_config>\n</cubicsdr_config>\n",
       "bookmarks.xml: not a CubicSDR bookmarks.xml: its root element is <cubicsdr_config>, not "
       "<cubicsdr_bookmarks>; nothing written\n"},
      {"sdrpp", "frequency_manager_config.json", kUsersJson, "{\"lists\": {\"General\": {\"bookmarks\": {}}}}\n",
       "frequency_manager_config.json: not an SDR++ frequency_manager_config.json that SDR++ loads: the list "
       "\"General\" has no showOnWaterfall true or false; nothing written\n"},
  };
  // Every file is written first: --into waits until a file has stood a
  // second unchanged, and so that wait comes once for all of them.
  auto name = [](const Case& c, const char* kind) { return std::string(kind) + "-" + c.file; };
  for (const Case& c : cases) {
    dir.write_file(name(c, "users"), c.users);
    dir.write_file(name(c, "other"), c.other);
    // Without a line end at its end (whether SDR++ writes one is not known).
    dir.write_file(name(c, "unended"), c.users.substr(0, c.users.size() - 1));
    // Cut short, as by a save of the program's under way.
    dir.write_file(name(c, "cut"), c.users.substr(0, c.users.size() / 2));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  for (const Case& c : cases) {
    Result r = run({"export", c.format, "--into", name(c, "users")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    const std::string merged = dir.read_file(name(c, "users"));
    EXPECT_EQ(dir.read_file(name(c, "users") + "~"), c.users) << c.format;
    EXPECT_NE(merged.find(c.format == std::string("sdrpp") ? "\"Fire\"" : "%46%69%72%65"), std::string::npos);
    EXPECT_NE(merged.find(c.format == std::string("sdrpp") ? "\"General\"" : "%41%50%52%53"), std::string::npos);
    EXPECT_EQ(merged.find("%4f%6c%64"), std::string::npos);

    r = run({"export", c.format, "--into", name(c, "other")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tunelog-convert: other-" + std::string(c.refusal));
    EXPECT_EQ(dir.read_file(name(c, "other")), c.other);

    r = run({"export", c.format, "--into", name(c, "unended")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read_file(name(c, "unended") + "~"), c.users.substr(0, c.users.size() - 1));

    r = run({"export", c.format, "--into", name(c, "cut")});
    EXPECT_EQ(r.status, 2) << c.format;
    EXPECT_EQ(dir.read_file(name(c, "cut")), c.users.substr(0, c.users.size() / 2));

    // A file that is not there yet gets the export.
    r = run({"export", c.format, "--into", name(c, "new")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read_file(name(c, "new")), run({"export", c.format}).out);
  }
}

TEST_F(SdrInto, RefusedWhileTheProgramRunsWithTheFileOrAProcessHoldsItOpen) {
  dir.write_file("default.frq", channel_file({{1, "Fire\n154.429993\n"}}));
  const fs::path home = dir.path() / "home";
  fs::create_directories(home / ".CubicSDR");
  fs::create_directories(home / ".config" / "sdrpp");
  fs::create_directories(dir.path() / "bin");
  struct Case {
    const char* format;
    const char* command;  // the program's command name
    const char* program;  // as messages name it
    fs::path file;
    std::string users;
  };
  const std::vector<Case> cases = {
      {"cubicsdr", "CubicSDR", "CubicSDR", home / ".CubicSDR" / "bookmarks.xml", kUsersXml},
      {"sdrpp", "sdrpp", "SDR++", home / ".config" / "sdrpp" / "frequency_manager_config.json", kUsersJson},
  };
  for (const Case& c : cases) {
    const fs::path stand_in = dir.path() / "bin" / c.command;
    fs::create_symlink("/bin/sleep", stand_in);
    for (bool exists : {true, false}) {
      if (exists)
        scratch::write_file(c.file, c.users);
      else
        fs::remove(c.file);
      Child program(stand_in.string(), {"30"}, home.string(), c.command);
      Result r = run({"export", c.format, "--into", c.file.string()});
      EXPECT_EQ(r.status, 1) << c.format;
      EXPECT_EQ(r.err, "tunelog-convert: " + c.file.string() + ": " + c.program + " is running (process " +
                           std::to_string(program.pid()) +
                           ") and writes this file when it closes; close it and try again; nothing written\n");
      EXPECT_EQ(scratch::read_file(c.file), exists ? c.users : "");
      EXPECT_EQ(fs::exists(c.file), exists);
    }
    // The same program with another HOME uses another file.
    scratch::write_file(c.file, c.users);
    {
      Child elsewhere(stand_in.string(), {"30"}, dir.path().string(), c.command);
      EXPECT_EQ(run({"export", c.format, "--into", c.file.string()}).status, 0);
    }
    // Any process with the file open.
    scratch::write_file(c.file, c.users);
    {
      Child holder("/bin/sh", {"-c", "exec 3<\"$0\"; exec sleep 30", c.file.string()}, home.string(), "sleep");
      Result r = run({"export", c.format, "--into", c.file.string()});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "tunelog-convert: " + c.file.string() + ": process " + std::to_string(holder.pid()) +
                           " (sleep) has it open; close it and try again; nothing written\n");
      EXPECT_EQ(scratch::read_file(c.file), c.users);
    }
    EXPECT_EQ(run({"export", c.format, "--into", c.file.string()}).status, 0);
  }
}

}  // namespace
