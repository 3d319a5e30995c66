// The terminal backend seen from a real terminal emulator, through the
// console test program (tunelog_console_demo): glyphs and colours, keys and
// mouse reports, size handling, and the terminal given back on every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e/vterm_terminal.h"

namespace {

using e2e::Terminal;
namespace keys = e2e::keys;

e2e::Options demo(std::string term = "xterm-256color") {
  e2e::Options o;
  o.binary = TUNELOG_DEMO;
  o.term = std::move(term);
  return o;
}

// Rows of the demo's screen, 0-based.
constexpr int kTitleRow = 0;
constexpr int kChartRow = 2;
constexpr int kFgRow = 11;
constexpr int kBgRow = 12;
constexpr int kBlinkRow = 13;
constexpr int kLastLogRow = 22;
constexpr int kStatusRow = 23;

// Starts the demo and waits for its first screen.
void started(Terminal& t) {
  ASSERT_TRUE(t.wait_row(kStatusRow, "EVENTS 0")) << t.screen_text();
}

}  // namespace

TEST(TerminalE2E, StartsAndShowsTitle) {
  Terminal t(demo());
  started(t);
  EXPECT_EQ(t.row_text(kTitleRow), "CONSOLE DEMO buttons=3 mode=3 rows=25");
}
