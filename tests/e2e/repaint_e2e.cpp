// A full repaint, on a terminal that lost what it showed, brings back every
// cell exactly as the updates before it had drawn it: glyph, colours and
// attributes, on each kind of terminal the writers serve.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e/tunelog_run.h"
#include "e2e/vterm_terminal.h"

namespace {

namespace keys = e2e::keys;

TEST(RepaintE2E, AFullRepaintShowsEveryCellAsTheUpdatesDid) {
  struct Case {
    const char* term;
    std::string keys;  // from the main screen, drawn by updates only
    const char* wait_for;
  } cases[] = {
      {"xterm-256color", "", "ESC-Quit"},
      {"xterm-256color", std::string(keys::kDown) + keys::kRight + keys::kPgDn, "Bank  2"},
      {"xterm-256color", keys::kEsc, "Do you want to exit?"},
      {"xterm-256color", keys::F(7), "Enter frequency:"},
      {"xterm", std::string(keys::kDown) + keys::kRight, "ESC-Quit"},
      {"xterm", keys::kEsc, "Do you want to exit?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + ", after " + std::to_string(c.keys.size()) + " bytes of keys: " + c.wait_for);
    e2e::Scratch dir;
    e2e::Terminal t(e2e::tunelog_in(dir, c.term));
    ASSERT_TRUE(e2e::to_main_screen(t));
    t.send(c.keys);
    ASSERT_TRUE(t.wait_text(c.wait_for)) << t.screen_text();
    e2e::settle(t);
    e2e::Snapshot drawn = e2e::snapshot(t);
    t.feed_emulator("\x1b[m\x1b[H\x1b[2J");  // the terminal forgets what it showed
    t.kill_signal(SIGWINCH);
    ASSERT_TRUE(t.wait_text(c.wait_for)) << t.screen_text();
    e2e::settle(t);
    e2e::Snapshot repainted = e2e::snapshot(t);
    EXPECT_EQ(e2e::compare(repainted, drawn), "equal");
    EXPECT_EQ(repainted.cursor, drawn.cursor);
    EXPECT_EQ(repainted.cursor_visible, drawn.cursor_visible);
  }
}

}  // namespace
