// F2 and F3 with the fields file beside the list: the pair's bytes, a list
// that never had fields, lines set aside when another program changed the
// list, a save that fails part way, and undo of a load.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/filecmds.h"
#include "bank/bank.h"
#include "harness/fields.h"
#include "harness/file_size_limit.h"
#include "harness/headless.h"
#include "harness/scratch.h"
#include "model/chanfile.h"
#include "model/fields.h"

namespace fs = std::filesystem;
using harness::fields;
using headless::row_text;
using model::Fields;
using model::Modulation;

namespace {

constexpr const char* kList = "default.frq";
constexpr const char* kFields = "default.frq.fields";
constexpr const char* kHeader =
    "# TUNELOG channel fields 1\n"
    "# channel frequency fields \"description\"\n";

void set(int n, const char* name, float freq, Fields f = {}) {
  std::memset(channels[n].name, 0, sizeof channels[n].name);
  std::strncpy(channels[n].name, name, sizeof channels[n].name - 1);
  channels[n].freq = freq;
  channels[n].fields = f;
}

// Three channels with fields, one without.
void sample() {
  set(12, "County Sheriff", 155.475f, fields(Modulation::fm, 82));
  set(13, "Plain Channel", 154.43f);
  set(57, "Fire Ground", 460.25f, fields(Modulation::automatic, 128, 2, true));
  set(201, "Tower", 118.1f, fields(Modulation::am, 0, 5, false, true));
}

const std::string kSampleFields = std::string(kHeader) +
                                  "12 155.475006 mod=FM tone=123.0 \"County Sheriff\"\n"
                                  "57 460.250000 tone=DCS023 lockout \"Fire Ground\"\n"
                                  "201 118.099998 mod=AM delay=5 priority \"Tower\"\n";

std::vector<Fields> all_fields() {
  std::vector<Fields> v;
  for (int n = 1; n <= model::kChannels; ++n) v.push_back(channels[n].fields);
  return v;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename());
  std::sort(v.begin(), v.end());
  return v;
}

using harness::under_file_size_limit;

class FieldsPair : public headless::Test {
 protected:
  // The notice a command shows after its questions (`yes` of them) are
  // answered y; empty when none came.
  std::string run_dialog(const std::function<void()>& command, int yes = 1) {
    std::string text;
    headless::Script s;
    for (int k = 0; k < yes; ++k) s.key('y');
    host.load(s.call([&] { text = box_text(); }).key(' '));
    headless::run(command);
    return text;
  }
  static std::string box_text() {
    std::string s = row_text(11, 26, 52);
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
  }
  static void load() { opensequence(3); }
  headless::ScratchDir scratch{"fieldsfile", headless::ScratchDir::Cwd::Enter};
  const std::string dir = scratch.path().string();
};

TEST_F(FieldsPair, F2WritesTheListAsAlwaysAndTheFieldsBesideItAndF3ReadsBothBack) {
  sample();
  const std::string list = channel_file_bytes(channels);
  const std::vector<Fields> saved = all_fields();
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  EXPECT_EQ(headless::read_file(kList), list) << "the list's bytes are those of a list without fields";
  EXPECT_EQ(headless::read_file(kFields), kSampleFields);

  for (int n = 1; n <= model::kChannels; ++n) channels[n].fields = fields(Modulation::nfm, 100, 0, true, true);
  EXPECT_EQ(run_dialog(load), "") << "no notice: every line fits its channel";
  EXPECT_EQ(all_fields(), saved);
  EXPECT_EQ(channel_file_bytes(channels), list);
}

TEST_F(FieldsPair, AListThatNeverHadFieldsGetsNoFieldsFileAndAnOlderListLoadsWithTheDefaults) {
  set(1, "Marine 16", 156.8f);
  const std::string list = channel_file_bytes(channels);
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{kList});
  EXPECT_EQ(headless::read_file(kList), list);

  // Fields set in this run give way to the defaults of a list without a
  // fields file: what the pair on the disk holds.
  set(1, "Typed", 150.0f, fields(Modulation::fm, 82));
  set(2, "Other", 151.0f, fields(Modulation::am, 0, 2, true));
  EXPECT_EQ(run_dialog(load), "");
  EXPECT_EQ(all_fields(), std::vector<Fields>(model::kChannels));
  EXPECT_STREQ(channels[1].name, "Marine 16");
  EXPECT_STREQ(channels[2].name, "");

  // A fields file that is there is kept up to date even when no channel
  // has fields any more: an old line must not come back.
  sample();
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  for (int n : {12, 57, 201}) channels[n].fields = Fields{};
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  EXPECT_EQ(headless::read_file(kFields), kHeader);
}

TEST_F(FieldsPair, ALineWhoseChannelAnotherProgramChangedIsSetAsideWithOneNoticeAndKeptAsAComment) {
  sample();
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  // Another program moves channel 12 to a new frequency and renames 57.
  channels[12].freq = 155.5f;
  std::strcpy(channels[57].name, "Fire Tac");
  scratch::write_file(kList, channel_file_bytes(channels));
  model::clear(channels);

  EXPECT_EQ(run_dialog(load), "Fields set aside: 2");
  EXPECT_EQ(channels[12].fields, Fields{}) << "not applied to the changed channel";
  EXPECT_EQ(channels[57].fields, Fields{});
  EXPECT_EQ(channels[201].fields, fields(Modulation::am, 0, 5, false, true));
  for (int n = 1; n <= model::kChannels; ++n) {
    if (n == 201) continue;
    EXPECT_EQ(channels[n].fields, Fields{}) << "channel " << n << ": nothing moved elsewhere";
  }

  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  const std::string now = headless::read_file(kFields);
  EXPECT_NE(now.find("# set aside: 12 155.475006 mod=FM tone=123.0 \"County Sheriff\"\n"), std::string::npos) << now;
  EXPECT_NE(now.find("# set aside: 57 460.250000 tone=DCS023 lockout \"Fire Ground\"\n"), std::string::npos) << now;
  EXPECT_EQ(run_dialog(load), "") << "a comment is set aside no more";
}

// Another program (a download) that changed only the fields file changed
// the pair: F2 asks before saving over it, and n writes nothing.
TEST_F(FieldsPair, F2AsksBeforeSavingOverAFieldsFileChangedSinceTheLoad) {
  sample();
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  EXPECT_EQ(run_dialog(load), "");
  const std::string theirs = std::string(kHeader) + "13 154.429993 tone=DCS754 \"Plain Channel\"\n";
  headless::write_file(kFields, theirs);
  const std::string list = headless::read_file(kList);
  std::strcpy(channels[1].name, "Typed");

  EXPECT_EQ(run_dialog(savesequence), "default.frq changed since") << "the question's first line, answered y";
  EXPECT_EQ(run_dialog(savesequence, 2), "File saved as default") << "y and y save";
  EXPECT_EQ(headless::read_file(kFields), kSampleFields);

  headless::write_file(kFields, theirs);
  host.load(headless::Script().key('y').key('n').call([] {}));
  EXPECT_FALSE(headless::run(savesequence)) << "n: F2 ends";
  EXPECT_FALSE(host.script_done()) << "n: no notice waits for a key";
  EXPECT_EQ(headless::read_file(kFields), theirs) << "n: nothing written";
  EXPECT_NE(headless::read_file(kList), list);
}

TEST_F(FieldsPair, AFieldsFileThatCannotBeReadLeavesTheTableAsItWas) {
  headless::write_file(kList, "On file\n150.000000\n");
  fs::create_directory(kFields);
  set(1, "Here", 140.0f, fields(Modulation::fm, 82));
  EXPECT_EQ(run_dialog(load), "File not read");
  EXPECT_STREQ(channels[1].name, "Here");
  EXPECT_EQ(channels[1].fields, fields(Modulation::fm, 82));
}

TEST_F(FieldsPair, AFieldsFileThatCannotBeWrittenStopsTheSaveBeforeTheList) {
  headless::write_file(kList, "old list\n150.000000\n");
  fs::create_directory(kFields);  // nothing a save replaces
  sample();
  // y again: the list holds channels the table would overwrite.
  EXPECT_EQ(run_dialog(savesequence, 2), "File not found");
  EXPECT_EQ(headless::read_file(kList), "old list\n150.000000\n");
}

// The fields file is written first, then the list; where the list fails the
// fields file is put back, and where that cannot be done the notice says so.
TEST_F(FieldsPair, ASaveThatFailsPartWayLeavesThePairAsItWasOrSaysWhatIsTrue) {
  const std::string old_list = "old list\n150.000000\n";
  // A small new fields file, and a list (4000 bytes and more) over the
  // limit.
  const rlim_t limit = 3000;
  struct Case {
    const char* what;
    bool old_fields;   // a fields file before the save
    bool no_backup;    // the fields file's backup cannot be made
    const char* notice;
    bool fields_new;   // the fields file holds the new bytes afterwards
  };
  const Case cases[] = {
      {"no fields file before: the new one is taken away", false, false, "File not saved", false},
      {"the old fields file comes back", true, false, "File not saved", false},
      {"the old one cannot come back", true, true, "Fields saved, list not", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir + "/" + kFields + "~");
    fs::remove(kFields);
    headless::write_file(kList, old_list);
    // An old fields file longer than the limit: putting its bytes back
    // fails under it.
    const std::string old_fields = std::string(kHeader) + "# " + std::string(limit + 500, 'x') + "\n";
    if (c.old_fields) headless::write_file(kFields, old_fields);
    if (c.no_backup) {
      fs::create_directory(std::string(kFields) + "~");
      headless::write_file(std::string(kFields) + "~/in the way", "");
    }
    model::clear(channels);
    set(1, "New", 160.0f, fields(Modulation::fm, 82));
    const std::string new_fields = std::string(kHeader) + "1 160.000000 mod=FM tone=123.0 \"New\"\n";
    std::string notice;
    // y again: the list holds channels the table would overwrite.
    under_file_size_limit(limit, [&] { notice = run_dialog(savesequence, 2); });
    EXPECT_EQ(notice, c.notice);
    EXPECT_EQ(headless::read_file(kList), old_list);
    if (c.fields_new) {
      EXPECT_EQ(headless::read_file(kFields), new_fields);
    } else if (c.old_fields) {
      EXPECT_EQ(headless::read_file(kFields), old_fields);
    } else {
      EXPECT_FALSE(fs::exists(kFields));
    }
    std::vector<std::string> expected{kList};
    if (c.old_fields || c.fields_new) expected.push_back(kFields);
    if (c.no_backup) expected.push_back(std::string(kFields) + "~");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir), expected) << "no temporary and no backup of bytes never saved";
  }
}

TEST_F(FieldsPair, UndoTakesBackALoadOfBothAsOneStep) {
  sample();
  EXPECT_EQ(run_dialog(savesequence), "File saved as default");
  model::clear(channels);
  set(12, "County Sheriff", 155.475f, fields(Modulation::nfm, 0, 0, true));  // the same channel, other fields
  set(300, "Here only", 140.0f, fields(Modulation::am, 200));
  const std::vector<Fields> before = all_fields();

  // From start-up: the keys set the table up first, then F3, y, and undo.
  headless::Script keys;
  keys.ext(61).key('y').call([&] {
        EXPECT_EQ(channels[12].fields, fields(Modulation::fm, 82)) << "loaded";
        EXPECT_EQ(channels[300].fields, Fields{});
      })
      .key(26)
      .call([&] {
        EXPECT_EQ(all_fields(), before) << "one undo takes back the list and the fields";
        EXPECT_STREQ(channels[300].name, "Here only");
      })
      .key(25)
      .call([&] { EXPECT_EQ(channels[12].fields, fields(Modulation::fm, 82)) << "redone"; })
      .key(26)
      .key(26);
  const int beeps = host.beeps;
  play(keys);
  EXPECT_EQ(all_fields(), before);
  EXPECT_EQ(host.beeps, beeps + 1) << "nothing more to undo: the load was a single step";
}

// A change of fields alone is work F2 has not saved: the quit question says
// so, until F2 saves it; a load of the pair is what was saved.
TEST_F(FieldsPair, TheQuitQuestionCountsAChangeOfFieldsAlone) {
  std::vector<std::string> asked;
  auto ask = [&] { asked.push_back(box_text()); };
  headless::Script s;
  s.ext(15).ext(77).key(13);               // Shift+Tab, Right, Enter: AUTO to AM
  s.key(27).call(ask).key('n');            // Esc
  s.ext(60).key('y').key(' ');             // F2, y, the notice
  s.key(27).call(ask).key('n');
  s.ext(15).key(' ').key(13).ext(61).key('y');  // a change, then F3 y: the pair as saved
  s.key(27).call(ask).key('n');
  play(s);
  EXPECT_EQ(asked, (std::vector<std::string>{"Exit without saving your", "Do you want to exit?", "Do you want to exit?"}));
  EXPECT_EQ(channels[1].fields.modulation, Modulation::am);
  EXPECT_EQ(headless::read_file(kFields), std::string(kHeader) + "1 0.000000 mod=AM \"\"\n");
}

}  // namespace
