// The help screen of F10 and Alt+H: every key and click of the bank screen
// in two columns over the list, on the rows every terminal size shows, and
// gone, with the screen as it was, on any key or click; README and
// tunelog(1) name every key it names.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/help.h"
#include "bank/bank.h"
#include "harness/headless.h"

using namespace pc;
using headless::attr_at;
using headless::row_text;

namespace {

constexpr int kF10 = 68, kDown = 80;

class Help : public headless::Test {};

std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

TEST_F(Help, EveryKeyInTwoColumnsOnTheRowsEverySizeShows) {
  std::strcpy(channels[1].name, "County Fire");
  std::vector<std::string> rows;
  std::vector<unsigned char> before;
  std::vector<std::string> edges, edges_shown;  // rows 1, 2, 24 and 25, before and while it shows
  headless::Script s;
  s.call([&] {
     before = headless::snapshot();
     for (int y : {1, 2, 24, 25}) edges.push_back(row_text(y));
   })
      .ext(kF10)
      .call([&] {
        for (int y = 3; y <= 23; ++y) rows.push_back(row_text(y, 2, 79));
        for (int y : {1, 2, 24, 25}) edges_shown.push_back(row_text(y));
        EXPECT_EQ(attr_at(4, 4), 0x1F) << "the keys in white on blue";
        EXPECT_EQ(attr_at(22, 4), 30) << "what they do in yellow on blue";
      });
  s.key(' ').call([&] {
    EXPECT_EQ(headless::snapshot(), before) << "closed: the screen as it was";
    headless::expect_list_state("after the help");
  });
  play(s);
  ASSERT_EQ(rows.size(), 21u);
  EXPECT_EQ(rows[0], "\xC9" + std::string(31, '\xCD') + " TUNELOG keys " + std::string(31, '\xCD') + "\xBB");
  EXPECT_EQ(rows[20],
            "\xC8" + std::string(23, '\xCD') + " Any key or click closes this " + std::string(23, '\xCD') + "\xBC");
  // Line i stands in the first column's row i or the second's.
  std::size_t i = 0;
  for (const HelpLine& l : help_lines()) {
    SCOPED_TRACE(l.keys);
    const std::string& row = rows[1 + i % 19];
    std::size_t at = i < 19 ? 2 : 40;  // in the row from screen column 2
    EXPECT_EQ(row.substr(at, 36), pad(pad(l.keys, 18) + l.what, 36));
    ++i;
  }
  EXPECT_GE(i, 30u);
  for (std::size_t r = 1; r < 20; ++r)
    EXPECT_EQ(rows[r].substr(1, 1) + rows[r].substr(38, 2) + rows[r].substr(76, 1), "    ") << rows[r];
  // Rows 2 and 24, which 80 x 24 and 80 x 23 leave out, hold nothing of it,
  // nor do the title and the function-key bar.
  EXPECT_EQ(edges_shown, edges);
  EXPECT_EQ(std::string(channels[1].name), "County Fire") << "the space that closed it typed nothing";
}

TEST_F(Help, AnyKeyOrClickClosesItAndDoesNothingElse) {
  struct Case {
    const char* what;
    headless::Script open, close;
  };
  const Case cases[] = {
      {"F10, then Down", headless::Script().ext(kF10), headless::Script().ext(kDown)},
      {"Alt+H as a terminal sends it, then a letter", headless::Script().bytes("\x1bh"), headless::Script().key('x')},
      {"F10 as xterm sends it, then Esc", headless::Script().bytes("\x1b[21~"), headless::Script().key(27)},
      {"Alt+H, then a click on channel 5", headless::Script().ext(35), headless::Script().click(6, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    headless::Test::TearDown();
    headless::Test::SetUp();
    std::vector<unsigned char> before;
    bool shown = false;
    headless::Script s;
    s.call([&] { before = headless::snapshot(); });
    for (const auto& st : c.open.steps) s.steps.push_back(st);
    s.call([&] { shown = row_text(3, 34, 47) == " TUNELOG keys "; });
    for (const auto& st : c.close.steps) s.steps.push_back(st);
    s.tick().call([&] {
      EXPECT_EQ(headless::snapshot(), before);
      EXPECT_EQ(oldchan, 1) << "the bar did not move";
      EXPECT_EQ(std::string(channels[1].name), "");
    });
    play(s);
    EXPECT_TRUE(shown);
    EXPECT_EQ(host.beeps, 0);
  }
}

// The text of a file of the source tree from the line holding `from` to the
// next line starting with `to`.
std::string section(const char* file, const std::string& from, const std::string& to) {
  std::ifstream in(std::string(TUNELOG_SOURCE_DIR) + "/" + file);
  std::string line, text;
  bool inside = false;
  while (std::getline(in, line)) {
    if (inside && line.rfind(to, 0) == 0) break;
    if (line.find(from) != std::string::npos) inside = true;
    if (inside) text += line + "\n";
  }
  return text;
}

TEST(HelpAndDocuments, ReadmeAndTheManPageNameEveryKey) {
  const std::string readme = section("README.md", "### Keys", "### ");
  const std::string man = section("man/tunelog.1", ".SH KEYS", ".SH MOUSE");
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(man.empty());
  for (const HelpLine& l : help_lines()) {
    std::string keys = l.keys;
    if (keys.rfind("Click", 0) == 0 || keys == "Typing") continue;  // the mouse and typing have their own sections
    std::stringstream names(keys);
    std::string name;
    while (std::getline(names, name, ',')) {
      if (name[0] == ' ') name.erase(0, 1);
      if (name == "Down" && keys == "Shift+Up, Down") name = "Shift+Down";
      EXPECT_NE(readme.find(name), std::string::npos) << "README's key table names " << name;
      EXPECT_NE(man.find(name), std::string::npos) << "tunelog(1)'s KEYS names " << name;
    }
  }
}

}  // namespace
