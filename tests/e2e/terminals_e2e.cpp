// The smoke run of the real tunelog binary (start-up, a highlight move, a
// dialog, a load, quit) on each terminal type it meets: the glyphs and the
// colours as that terminal can show them, and the monochrome behaviour on a
// terminal without colours.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <vterm.h>

#include <string>

#include "e2e/tunelog_run.h"

namespace {

using e2e::Cell;
using e2e::Terminal;
namespace keys = e2e::keys;

enum class Colours {
  Sixteen,  // 256-colour terminals: bright colours as indexes 8-15
  Eight,    // bright foregrounds as bold over the eight colours
  Direct,   // RGB colour numbers
  None,     // monochrome: video attributes only
};

struct TermCase {
  const char* term;
  Colours colours;
};

std::ostream& operator<<(std::ostream& os, const TermCase& c) { return os << c.term; }

bool terminfo_exists(const std::string& term) {
  std::string cmd = "infocmp " + term + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The PC palette's RGB values as the backend sends them to a direct-colour
// terminal, in xterm-direct's SGR form.  (libvterm 0.1.4 misreads the
// colon form with its empty colour-space field, so for this type the bytes
// are checked, not the cells.)
std::string direct_fg(int r, int g, int b) {
  return "\x1b[38:2::" + std::to_string(r) + ":" + std::to_string(g) + ":" + std::to_string(b) + "m";
}
std::string direct_bg(int r, int g, int b) {
  return "\x1b[48:2::" + std::to_string(r) + ":" + std::to_string(g) + ":" + std::to_string(b) + "m";
}

class TunelogTerminalE2E : public testing::TestWithParam<TermCase> {
 protected:
  // The highlight bar's cells: attribute 30, yellow on blue.
  bool is_bar(const Cell& c) const {
    switch (GetParam().colours) {
      case Colours::Sixteen:
      case Colours::Eight: return c.bg.is(4);
      case Colours::Direct: return c.bg.kind == e2e::Colour::Kind::Rgb;
      case Colours::None: return c.reverse;
    }
    return false;
  }

  // Where the bar is, once it stands on exactly that row.
  bool bar_on(const Terminal& t, int row) const {
    return e2e::bar_row(t, [&](const Cell& c) { return is_bar(c); }) == row && is_bar(t.cell(row, 6));
  }
};

TEST_P(TunelogTerminalE2E, SmokeRun) {
  const TermCase& tc = GetParam();
  if (!terminfo_exists(tc.term)) GTEST_SKIP() << "no terminfo entry for " << tc.term << " on this machine";
  e2e::Scratch dir;
  dir.copy_sample("default.frq");
  Terminal t(e2e::tunelog_in(dir, tc.term));

  // Start-up: the title screen, then the whole main screen.
  ASSERT_TRUE(t.wait_text("TUNELOG FREQUENCY MANAGEMENT")) << t.screen_text();
  EXPECT_EQ(t.glyph(1, 1), U'▒');
  EXPECT_EQ(t.modes().mouse, VTERM_PROP_MOUSE_MOVE);
  t.send("x");
  ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t); })) << t.screen_text();
  EXPECT_EQ(t.glyph(0, 0), U'╔');
  EXPECT_EQ(t.glyph(0, 1), U'═');
  EXPECT_EQ(t.glyph(5, 0), U'║');
  EXPECT_EQ(t.glyph(2, 79), U'▲');
  EXPECT_EQ(t.glyph(3, 79), U'■');
  EXPECT_EQ(t.glyph(4, 79), U'▒');
  EXPECT_EQ(t.glyph(22, 79), U'▼');
  ASSERT_TRUE(t.wait_until([&] { return bar_on(t, 3); })) << "bar not on channel 1";

  // Colours: frame 30 (yellow on blue; 14 in monochrome), key bar 26 (light
  // green on blue; 10), list 3 (cyan on black), bar 30.
  Cell frame = t.cell(0, 0), bar_text = t.cell(24, 4), list = t.cell(2, 1), bar = t.cell(3, 6);
  switch (tc.colours) {
    case Colours::Sixteen:
      EXPECT_TRUE(frame.fg.is(11) && frame.bg.is(4) && !frame.bold);
      EXPECT_TRUE(bar_text.fg.is(10) && bar_text.bg.is(4) && !bar_text.bold);
      EXPECT_TRUE(list.fg.is(6) && list.bg.is(0) && !list.bold);
      EXPECT_TRUE(bar.fg.is(11) && bar.bg.is(4));
      break;
    case Colours::Eight:
      EXPECT_TRUE(frame.fg.is(3) && frame.bg.is(4) && frame.bold);
      EXPECT_TRUE(bar_text.fg.is(2) && bar_text.bg.is(4) && bar_text.bold);
      EXPECT_TRUE(list.fg.is(6) && list.bg.is(0) && !list.bold);
      EXPECT_TRUE(bar.fg.is(3) && bar.bg.is(4) && bar.bold);
      break;
    case Colours::Direct:
      for (const std::string& seq : {direct_fg(255, 255, 85), direct_bg(0, 0, 170), direct_fg(85, 255, 85)})
        EXPECT_NE(t.output().find(seq), std::string::npos) << "colour not sent: " << seq.substr(1);
      break;
    case Colours::None:
      EXPECT_TRUE(frame.fg.kind == e2e::Colour::Kind::Default && frame.bg.kind == e2e::Colour::Kind::Default);
      EXPECT_TRUE(frame.bold && !frame.reverse);
      EXPECT_TRUE(bar_text.bold && !bar_text.reverse);
      EXPECT_TRUE(!list.bold && !list.reverse && list.fg.kind == e2e::Colour::Kind::Default);
      EXPECT_TRUE(bar.reverse);
      break;
  }

  // A highlight move.
  t.send(keys::kDown);
  ASSERT_TRUE(t.wait_until([&] { return bar_on(t, 4); })) << "bar did not move to channel 2";

  // A dialog, answered no: the screen as before.
  t.send(keys::kEsc);
  ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t, "Do you want to exit?"); })) << t.screen_text();
  t.send("n");
  ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t) && bar_on(t, 4); })) << t.screen_text();

  // The channel file loaded: descriptions in their keyword colours, or all
  // alike in monochrome.
  std::size_t before_load = t.bytes_received();
  t.send(keys::F(3));
  ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t, "Open default file?"); })) << t.screen_text();
  t.send("y");
  ASSERT_TRUE(t.wait_until([&] {
    return e2e::main_screen(t) && t.row_text(3).find("County Fire Dispatch") != std::string::npos;
  })) << t.screen_text();
  Cell fire = t.cell(3, 6);  // "County Fire Dispatch", not under the bar
  switch (tc.colours) {
    case Colours::Sixteen:
    case Colours::Eight: EXPECT_TRUE(fire.fg.is(1) && fire.bg.is(0) && !fire.bold); break;
    case Colours::Direct:
      EXPECT_NE(t.output().find(direct_fg(170, 0, 0), before_load), std::string::npos) << "no red description";
      break;
    case Colours::None:
      EXPECT_TRUE(fire.fg.kind == e2e::Colour::Kind::Default && fire.bold && !fire.reverse);
      break;
  }

  if (tc.colours == Colours::None) {
    // F4 does nothing at all on a monochrome screen: no dual view, no bell.
    std::size_t before = t.bytes_received();
    t.send(keys::F(4));
    t.send(keys::kDown);  // taken after F4: once the bar has moved, F4 is done
    ASSERT_TRUE(t.wait_until([&] { return bar_on(t, 5); })) << t.screen_text();
    std::string tail = t.output().substr(before);
    EXPECT_EQ(tail.find('\a'), std::string::npos) << "F4 rang the bell";
    EXPECT_EQ(tail.find("DUALVIEW"), std::string::npos);
    EXPECT_EQ(t.rows(), 25);
    for (const auto& req : t.size_requests()) EXPECT_NE(req.first, 50) << "asked for 50 rows";
    EXPECT_TRUE(e2e::main_screen(t));
  }

  // Quit: Esc answered yes, exit status 1, the terminal given back.
  t.send(keys::kEsc);
  ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t, "Do you want to exit?"); })) << t.screen_text();
  t.send("y");
  ASSERT_TRUE(t.wait_exit());
  e2e::expect_quit_and_given_back(t);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TunelogTerminalE2E,
                         testing::Values(TermCase{"xterm-256color", Colours::Sixteen},
                                         TermCase{"xterm", Colours::Eight},
                                         TermCase{"screen-256color", Colours::Sixteen},
                                         TermCase{"tmux-256color", Colours::Sixteen},
                                         TermCase{"xterm-direct", Colours::Direct},
                                         TermCase{"xterm-mono", Colours::None}),
                         [](const testing::TestParamInfo<TermCase>& param_info) {
                           std::string n = param_info.param.term;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// The Linux console reports the mouse only through the system's mouse
// service (gpm).  Without it the program says it needs a mouse and ends with
// status 1; with it, it starts.
TEST(TunelogLinuxConsoleE2E, MouseThroughGpmOrTheMouseMessage) {
  if (!terminfo_exists("linux")) GTEST_SKIP() << "no terminfo entry for linux on this machine";
  e2e::Scratch dir;
  Terminal t(e2e::tunelog_in(dir, "linux"));
  if (access("/dev/gpmctl", F_OK) == 0) {
    ASSERT_TRUE(e2e::reach_main_screen(t)) << t.screen_text();
    return;
  }
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(t.status(), 1);
  EXPECT_NE(t.output().find("This program requires a mouse\r\n"), std::string::npos) << t.output();
  EXPECT_TRUE(t.wait_text("This program requires a mouse"));
}

}  // namespace
