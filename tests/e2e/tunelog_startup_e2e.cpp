// The real tunelog binary in the terminal emulator: start-up to the main
// screen, the quit path, and the missing mouse.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <vterm.h>

#include <filesystem>
#include <string>

#include "e2e/vterm_terminal.h"

namespace {

// A scratch directory of its own for each run: the program reads and writes
// its files in the current directory.
struct Scratch {
  Scratch() {
    char tmpl[] = "/tmp/tunelog_e2e_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Scratch() { std::filesystem::remove_all(path); }
  std::string path;
};

e2e::Options tunelog(const Scratch& dir, std::string term = "xterm-256color") {
  e2e::Options o;
  o.binary = TUNELOG_BINARY;
  o.cwd = dir.path;
  o.term = std::move(term);
  return o;
}

}  // namespace

TEST(TunelogE2E, StartsWithTitleScreenThenMainScreenAndQuits) {
  Scratch dir;
  e2e::Terminal t(tunelog(dir));
  ASSERT_TRUE(t.wait_text("TUNELOG FREQUENCY MANAGEMENT")) << t.screen_text();
  EXPECT_TRUE(t.modes().altscreen);
  EXPECT_EQ(t.modes().mouse, VTERM_PROP_MOUSE_MOVE);
  // The shaded backdrop in attribute 3 (cyan on black) inside a double border.
  EXPECT_EQ(t.glyph(0, 0), U'╔');
  e2e::Cell shade = t.cell(1, 1);
  EXPECT_EQ(shade.ch, U'▒');
  EXPECT_TRUE(shade.fg.is(6));
  EXPECT_TRUE(shade.bg.is(0));
  EXPECT_FALSE(t.modes().cursor_visible);

  t.send("x");  // any key leaves the title screen
  ASSERT_TRUE(t.wait_text("TUNELOG v.1.1")) << t.screen_text();
  ASSERT_TRUE(t.wait_text("Bank  1")) << t.screen_text();
  EXPECT_TRUE(t.wait_until([&] { return t.modes().cursor_visible; }));

  t.send(e2e::keys::kEsc);
  ASSERT_TRUE(t.wait_text("Do you want to exit?")) << t.screen_text();
  std::size_t before = t.bytes_received();
  t.send("y");
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(t.status(), 1);
  EXPECT_FALSE(t.modes().altscreen);
  EXPECT_EQ(t.modes().mouse, 0);
  EXPECT_TRUE(t.modes().cursor_visible);
  EXPECT_NE(t.output().find("\x1b[?1006l", before), std::string::npos);
}

TEST(TunelogE2E, TerminalWithoutMouseGetsTheMessage) {
  Scratch dir;
  e2e::Terminal t(tunelog(dir, "vt100"));
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(t.status(), 1);
  std::size_t msg = t.output().find("This program requires a mouse\r\n");  // the pty adds the CR
  ASSERT_NE(msg, std::string::npos) << t.output();
  EXPECT_EQ(t.output().find('\x1b', msg), std::string::npos);  // written after the terminal was given back
}
