// The quit question: it names unsaved changes only when the table differs
// from the one this run last loaded or saved (or, with neither, from the
// empty table it started with), and either way y ends the run and n leaves
// everything as it was.
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "bank/bank.h"
#include "harness/headless.h"
#include "harness/scratch.h"

namespace {

constexpr int kF2 = 60, kF3 = 61, kDown = 80;
constexpr int kCtrlZ = 26, kEsc = 27;
const char kPlain[] = "Do you want to exit?";
// The changes question is too wide for the box's inside: two lines.
const char kChangesFirst[] = "Exit without saving your";
const char kChangesSecond[] = "changes?";

std::string whole_screen() {
  std::string s;
  for (const std::string& line : headless::screen_lines()) s += line + "\n";
  return s;
}

class Quit : public headless::Test {
 protected:
  void fresh() {
    TearDown();
    host.script = headless::Script();
    SetUp();
  }
  scratch::ScratchDir dir{"quit", scratch::ScratchDir::Cwd::Enter};
};

// What each way to the question leaves in the table decides its text: the
// keys after the title screen, then Esc.
TEST_F(Quit, TheQuestionNamesChangesOnlyWhenTheTableDiffersFromTheLastLoadOrSave) {
  struct Case {
    const char* name;
    bool sample;  // the sample default.frq in the folder
    std::function<void(headless::Script&)> keys;
    bool changes;
  } cases[] = {
      {"nothing done", false, [](headless::Script&) {}, false},
      {"a description typed", false, [](headless::Script& s) { s.text("Fire"); }, true},
      {"a frequency entered", false, [](headless::Script& s) { s.key('\t').text("155.2").key('\r'); }, true},
      {"typed, then undone", false, [](headless::Script& s) { s.text("Fire").ext(kDown).key(kCtrlZ); }, false},
      {"only moves", false, [](headless::Script& s) { s.ext(kDown).ext(kDown).key('\r'); }, false},
      {"loaded", true, [](headless::Script& s) { s.ext(kF3).key('y'); }, false},
      {"loaded, then typed", true, [](headless::Script& s) { s.ext(kF3).key('y').text("x"); }, true},
      {"loaded, then the load undone", true, [](headless::Script& s) { s.ext(kF3).key('y').key(kCtrlZ); }, true},
      {"typed, then saved", false, [](headless::Script& s) { s.text("Fire").ext(kF2).key('y').key(' '); }, false},
      {"typed, saved, typed again", false,
       [](headless::Script& s) { s.text("Fire").ext(kF2).key('y').key(' ').ext(kDown).text("Police"); }, true},
      {"saved, then the typing undone", false,
       [](headless::Script& s) { s.text("Fire").ext(kDown).ext(kF2).key('y').key(' ').key(kCtrlZ); }, true},
      {"typed, then a save answered no", false, [](headless::Script& s) { s.text("Fire").ext(kF2).key('n'); }, true},
      {"typed, then the same file loaded", true,
       [](headless::Script& s) { s.text("Fire").ext(kDown).ext(kF3).key('y'); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    dir.clear();
    if (c.sample) dir.copy_sample("default.frq");
    std::string shown;
    std::vector<unsigned char> before, after_no;
    headless::Script s;
    s.key(' ');
    c.keys(s);
    s.call([&] { before = headless::snapshot(); })
        .key(kEsc)
        .call([&] { shown = whole_screen(); })
        .key('n')
        .call([&] { after_no = headless::snapshot(); })
        .key(kEsc)
        .key('y');
    host.load(s);
    EXPECT_EQ(headless::run_to_exit(program_main), 1);
    EXPECT_EQ(after_no, before) << "answered no, the screen is as before";
    if (c.changes) {
      EXPECT_NE(shown.find(std::string(kChangesFirst) + " "), std::string::npos) << shown;
      EXPECT_NE(shown.find(kChangesSecond), std::string::npos) << shown;
      EXPECT_EQ(shown.find(kPlain), std::string::npos) << shown;
    } else {
      EXPECT_NE(shown.find(kPlain), std::string::npos) << shown;
      EXPECT_EQ(shown.find(kChangesFirst), std::string::npos) << shown;
    }
  }
}

// The changes question in its box, as it stands over the main screen, and
// the bar's "ESC-Quit" asks it too; its "Yes" ends the run.
TEST_F(Quit, TheChangesQuestionsBoxAndTheBarsQuit) {
  std::vector<std::string> lines;
  headless::Script s;
  s.key(' ').text("Fire").click(70, 24).call([&] { lines = headless::screen_lines(); });
  // "Yes" on the box's answer row, one row lower in the taller box.
  s.click(35, 12).tick();
  host.load(s);
  EXPECT_EQ(headless::run_to_exit(program_main), 1);
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[9].substr(24, 29),
            "\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd"
            "\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb");
  EXPECT_EQ(lines[10].substr(24, 29), "\xba Exit without saving your  \xba");
  EXPECT_EQ(lines[11].substr(24, 29), "\xba         changes?          \xba");
  EXPECT_EQ(lines[12].substr(24, 29), "\xba        [Yes/No]           \xba");
}

}  // namespace
