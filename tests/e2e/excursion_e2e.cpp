// The real tunelog binary while the F9 shell has the terminal: back from the
// shell, the screen is taken again and painted whole once, not a second time
// for a continue that came while it was away.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <functional>
#include <string>

#include "e2e/tunelog_run.h"
#include "e2e/vterm_terminal.h"

namespace {

namespace keys = e2e::keys;

// Each time the program takes the screen it switches to the alternate
// screen; each whole repaint follows one of these.
const std::string kTakeScreen = "\x1b[?1049h";

std::size_t count(const std::string& text, const std::string& what, std::size_t from) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what, from); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

// A shell of the test's own: says it runs, waits for a line, ends.
std::string waiting_shell(const e2e::Scratch& dir) {
  dir.write_file("waits.sh", "#!/bin/sh\necho SHELL-WAITING\nread x\nexit 0\n", true);
  return dir.file("waits.sh").string();
}

}  // namespace

// Left alone, stopped and continued, or made smaller while the shell runs:
// back from it the screen is taken once and painted whole for the
// terminal's size then.
TEST(ExcursionE2E, BackFromTheShellTheScreenIsTakenOnce) {
  struct Case {
    const char* name;
    std::function<void(e2e::Terminal&)> while_away;
  } cases[] = {
      {"left alone", [](e2e::Terminal&) {}},
      {"stopped and continued",
       [](e2e::Terminal& t) {
         t.kill_signal(SIGSTOP);
         ASSERT_TRUE(t.wait_until([&] { return t.stopped(); }));
         t.kill_signal(SIGCONT);
         ASSERT_TRUE(t.wait_until([&] { return !t.stopped(); }));
       }},
      // 24 rows: the screen then leaves out its next-to-last row.
      {"resized", [](e2e::Terminal& t) { t.resize(24, 80); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Scratch dir;
    e2e::Options o = e2e::tunelog_in(dir);
    o.honour_resize = false;  // the size stays as the test sets it
    o.env = {{"SHELL", waiting_shell(dir)}, {"HOME", dir.path().string()}};
    e2e::Terminal t(o);
    ASSERT_TRUE(e2e::reach_main_screen(t)) << t.screen_text();
    t.send(keys::kDown);  // the bar on channel 2, to find it there afterwards
    ASSERT_TRUE(t.wait_until([&] { return t.cell(4, 6).bg.is(4); })) << t.screen_text();

    t.send(keys::F(9));
    ASSERT_TRUE(t.wait_text("SHELL-WAITING")) << t.screen_text();
    e2e::settle(t);
    ASSERT_FALSE(t.modes().altscreen);
    EXPECT_EQ(e2e::alt_modes(t.output()), e2e::kAltUsers) << "the shell gets the terminal's own Alt keys";
    std::size_t away = t.bytes_received();
    c.while_away(t);
    if (::testing::Test::HasFatalFailure()) return;
    e2e::settle(t);
    EXPECT_FALSE(t.modes().altscreen) << "the program took the screen from the shell";
    auto whole = [&] {
      if (t.rows() == 24)
        return t.row_text(0).find("Bank  1") != std::string::npos &&
               t.row_text(23).find("ESC-Quit") != std::string::npos && t.glyph(23, 0) == U'╚' &&
               t.glyph(22, 79) == U'▼';
      return e2e::main_screen(t);
    };

    std::size_t shell_ends = t.bytes_received();
    t.send("\r");  // the shell ends
    ASSERT_TRUE(t.wait_until([&] { return whole() && t.cell(4, 6).bg.is(4); })) << t.screen_text();
    e2e::settle(t);
    t.pump(300);  // a note still waiting would be read by now
    EXPECT_EQ(count(t.output(), kTakeScreen, away), 1u);
    std::printf("%s: %zu bytes from the shell's end on\n", c.name, t.bytes_received() - shell_ends);
    EXPECT_TRUE(t.modes().altscreen);
    EXPECT_EQ(e2e::alt_modes(t.output()), e2e::kAltEscape);

    // Still taking keys.
    t.send(keys::kDown);
    EXPECT_TRUE(t.wait_until([&] { return t.cell(5, 6).bg.is(4) && !t.cell(4, 6).bg.is(4); })) << t.screen_text();
    t.send(keys::kEsc);
    ASSERT_TRUE(t.wait_text("Do you want to exit?"));
    t.send("y");
    ASSERT_TRUE(t.wait_exit());
    e2e::expect_quit_and_given_back(t);
  }
}
