// The real tunelog binary in the terminal emulator: start-up to the main
// screen, the quit path, and the missing mouse.
#include <gtest/gtest.h>
#include <vterm.h>

#include <string>

#include "e2e/tunelog_run.h"
#include "e2e/vterm_terminal.h"

using e2e::Scratch;

TEST(TunelogE2E, StartsWithTitleScreenThenMainScreenAndQuits) {
  Scratch dir;
  e2e::Terminal t(e2e::tunelog_in(dir));
  ASSERT_TRUE(t.wait_text("TUNELOG FREQUENCY MANAGEMENT")) << t.screen_text();
  EXPECT_TRUE(t.modes().altscreen);
  EXPECT_EQ(t.modes().mouse, VTERM_PROP_MOUSE_MOVE);
  // Alt keys asked for as Esc and the key, the terminal's own setting saved
  // first.
  EXPECT_NE(t.output().find("\x1b[?1036;1039s\x1b[?1036;1039h"), std::string::npos);
  EXPECT_EQ(e2e::alt_modes(t.output()), e2e::kAltEscape);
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
  e2e::expect_quit_and_given_back(t);
  EXPECT_NE(t.output().find("\x1b[?1006l", before), std::string::npos);
  EXPECT_NE(t.output().find("\x1b[?1036;1039r", before), std::string::npos);
}

TEST(TunelogE2E, TerminalWithoutMouseGetsTheMessage) {
  Scratch dir;
  e2e::Terminal t(e2e::tunelog_in(dir, "vt100"));
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(t.status(), 1);
  std::size_t msg = t.output().find("This program requires a mouse\r\n");  // the pty adds the CR
  ASSERT_NE(msg, std::string::npos) << t.output();
  EXPECT_EQ(t.output().find('\x1b', msg), std::string::npos);  // written after the terminal was given back
}
