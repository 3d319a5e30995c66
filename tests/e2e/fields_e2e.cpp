// The real tunelog binary in the terminal emulator with a channel's fields:
// the pair loaded by F3, Shift+Tab's box as xterm sends the key (ESC [ Z),
// its glyphs and colours, keys and clicks in it, the screen given back, and
// F2 writing the fields file beside a list that keeps its bytes.
//
// Rows and columns are the emulator's, 0-based: the box stands at screen
// columns 25-53, rows 8-16, so here at columns 24-52, rows 7-15.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/tunelog_run.h"
#include "e2e/vterm_terminal.h"

namespace {

namespace keys = e2e::keys;
using e2e::Scratch;

constexpr const char* kShiftTab = "\x1b[Z";
constexpr int kBlack = 0, kBlue = 4, kCyan = 6, kYellow = 11, kWhite = 15;  // ANSI indexes of the PC colours

const std::string kFields =
    "# TUNELOG channel fields 1\n"
    "# channel frequency fields \"description\"\n"
    "2 155.475006 mod=FM tone=123.0 \"County Sheriff\"\n";

class FieldsE2E : public ::testing::Test {
 protected:
  void TearDown() override { term_.reset(); }

  // The list with channel 2's fields beside it, loaded, the bar on channel 2.
  void start_loaded() {
    list_ = e2e::channel_file({{1, {"Marine 16", "156.800003"}}, {2, {"County Sheriff", "155.475006"}}});
    dir_.write_file("default.frq", list_);
    dir_.write_file("default.frq.fields", kFields);
    term_ = std::make_unique<e2e::Terminal>(e2e::tunelog_in(dir_));
    ASSERT_TRUE(e2e::reach_main_screen(t())) << t().screen_text();
    t().send(keys::F(3));
    ASSERT_TRUE(t().wait_text("Open default file?")) << t().screen_text();
    t().send("y");
    ASSERT_TRUE(t().wait_row(4, "County Sheriff")) << t().screen_text();
    t().send(keys::kDown);
    ASSERT_TRUE(t().wait_until([&] { return bar() == 4; })) << t().screen_text();
    e2e::settle(t());
  }

  bool box_row(int row, const std::string& text) {
    return t().wait_until([&] { return e2e::cells(t(), row, 24, 29) == text; });
  }

  e2e::Terminal& t() { return *term_; }
  // The list row of the highlight bar (yellow on blue).
  int bar() {
    return e2e::bar_row(t(), [](const e2e::Cell& c) { return c.fg.is(kYellow) && c.bg.is(kBlue); });
  }

  Scratch dir_;
  std::string list_;
  std::unique_ptr<e2e::Terminal> term_;
};

TEST_F(FieldsE2E, ShiftTabShowsTheChannelsFieldsAndEnterKeepsWhatWasChanged) {
  ASSERT_NO_FATAL_FAILURE(start_loaded());
  // Channel 2's tone shows as a note in the blank cell before its frequency.
  EXPECT_EQ(e2e::cells(t(), 4, 1, 39), "   2.County Sheriff           ♪155.4750") << t().screen_text();
  EXPECT_EQ(e2e::cells(t(), 3, 1, 39), "   1.Marine 16                 156.8000") << "no fields, no sign";
  const e2e::Snapshot before = e2e::snapshot(t());
  t().send(kShiftTab);
  ASSERT_TRUE(box_row(8, "║         Channel 2         ║")) << t().screen_text();
  e2e::settle(t());
  EXPECT_EQ(e2e::cells(t(), 7, 24, 29), "╔═══════════════════════════╗");
  EXPECT_EQ(e2e::cells(t(), 9, 24, 29), "║ Modulation  ◄FM       ►   ║");
  EXPECT_EQ(e2e::cells(t(), 10, 24, 29), "║ Tone        ◄123.0 Hz ►   ║");
  EXPECT_EQ(e2e::cells(t(), 11, 24, 29), "║ Delay       ◄2 s      ►   ║");
  EXPECT_EQ(e2e::cells(t(), 12, 24, 29), "║ Lockout     ◄no       ►   ║");
  EXPECT_EQ(e2e::cells(t(), 13, 24, 29), "║ Priority    ◄no       ►   ║");
  EXPECT_EQ(e2e::cells(t(), 14, 24, 29), "║      [OK]  [Cancel]       ║");
  EXPECT_EQ(e2e::cells(t(), 15, 24, 29), "╚═══════════════════════════╝");
  EXPECT_TRUE(t().cell(10, 26).fg.is(kYellow) && t().cell(10, 26).bg.is(kBlue)) << "the box's colours";
  EXPECT_TRUE(t().cell(9, 40).fg.is(kBlack) && t().cell(9, 40).bg.is(kCyan)) << "the chosen row's value";
  EXPECT_TRUE(t().cell(14, 31).fg.is(kWhite) && t().cell(14, 31).bg.is(kBlue)) << "the buttons";

  // Right on the modulation, Down to the tone, a DCS code typed; Enter.
  t().send(keys::kRight);
  ASSERT_TRUE(box_row(9, "║ Modulation  ◄NFM      ►   ║")) << t().screen_text();
  t().send(keys::kDown);
  t().send("d023");
  ASSERT_TRUE(box_row(10, "║ Tone        ◄DCS 023  ►   ║")) << t().screen_text();
  t().send(keys::kEnter);
  ASSERT_TRUE(t().wait_until([&] { return e2e::main_screen(t()); })) << t().screen_text();
  e2e::settle(t());
  const e2e::Snapshot after = e2e::snapshot(t());
  for (std::size_t i = 0; i < after.cells.size(); ++i)
    ASSERT_TRUE(e2e::same_cell(before.cells[i], after.cells[i]))
        << "cell " << i << " differs: U+" << std::hex << static_cast<unsigned>(before.cells[i].ch) << " fg "
        << before.cells[i].fg.index << " bg " << before.cells[i].bg.index << ", now U+"
        << static_cast<unsigned>(after.cells[i].ch) << " fg " << after.cells[i].fg.index << " bg "
        << after.cells[i].bg.index << "\n"
        << t().screen_text();
  EXPECT_EQ(after.cursor, before.cursor);

  t().send(keys::F(2));
  ASSERT_TRUE(t().wait_text("Overwrite existing file?")) << t().screen_text();
  t().send("y");
  ASSERT_TRUE(t().wait_text("File saved as default")) << t().screen_text();
  EXPECT_EQ(dir_.read_file("default.frq"), list_) << "the list keeps its bytes";
  EXPECT_EQ(dir_.read_file("default.frq.fields"),
            "# TUNELOG channel fields 1\n"
            "# channel frequency fields \"description\"\n"
            "2 155.475006 mod=NFM tone=DCS023 \"County Sheriff\"\n");
}

TEST_F(FieldsE2E, ClicksStepAValueAndCancelAndEscLeaveTheChannelAsItWas) {
  ASSERT_NO_FATAL_FAILURE(start_loaded());
  t().send(kShiftTab);
  ASSERT_TRUE(box_row(8, "║         Channel 2         ║")) << t().screen_text();
  // The lockout's right arrow (screen column 49, row 13), pressed and let go.
  t().send(keys::mouse_press(48, 12));
  t().send(keys::mouse_release(48, 12));
  ASSERT_TRUE(box_row(12, "║ Lockout     ◄yes      ►   ║")) << t().screen_text();
  t().send(keys::mouse_press(40, 14));  // "[Cancel]"
  t().send(keys::mouse_release(40, 14));
  ASSERT_TRUE(t().wait_until([&] { return e2e::main_screen(t()); })) << t().screen_text();
  EXPECT_EQ(bar(), 4) << "the click that closed the box stays in it";

  t().send(kShiftTab);
  ASSERT_TRUE(box_row(12, "║ Lockout     ◄no       ►   ║")) << "Cancel kept nothing\n" << t().screen_text();
  t().send(keys::kUp);
  t().send(" ");
  ASSERT_TRUE(box_row(13, "║ Priority    ◄yes      ►   ║")) << t().screen_text();
  t().send(keys::kEsc);
  ASSERT_TRUE(t().wait_until([&] { return e2e::main_screen(t()); })) << t().screen_text();

  t().send(keys::F(2));
  ASSERT_TRUE(t().wait_text("Overwrite existing file?")) << t().screen_text();
  t().send("y");
  ASSERT_TRUE(t().wait_text("File saved as default")) << t().screen_text();
  EXPECT_EQ(dir_.read_file("default.frq.fields"), kFields);
}

}  // namespace
