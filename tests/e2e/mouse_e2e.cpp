// The mouse on the real binary in the terminal emulator, with SGR reports:
// list rows, the scroll bar, the key-bar labels and the question boxes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "e2e/tunelog_run.h"
#include "e2e/vterm_terminal.h"

namespace {

using e2e::Scratch;
namespace keys = e2e::keys;

// The bar is yellow on blue (PC attribute 30); the rest of the list cyan on
// black.  The bar covers the 24 cells of a half's description field.
constexpr int kBarFg = 11, kBarBg = 4;
constexpr int kLeftField = 6, kFieldWidth = 24;

// Row `row` of the left half carries the bar: all its field cells but the
// one under the mouse pointer (drawn inverted) in the bar's colours.
bool bar_on(const e2e::Terminal& t, int row, int pointer_col = -1) {
  for (int c = kLeftField; c < kLeftField + kFieldWidth; ++c) {
    if (c == pointer_col) continue;
    e2e::Cell cell = t.cell(row, c);
    if (!cell.fg.is(kBarFg) || !cell.bg.is(kBarBg)) return false;
  }
  return true;
}

// The rows of the left half that carry bar colours anywhere in the field.
std::string bar_rows(const e2e::Terminal& t) {
  std::string rows;
  for (int r = 3; r <= 22; ++r)
    for (int c = kLeftField; c < kLeftField + kFieldWidth; ++c)
      if (t.cell(r, c).bg.is(kBarBg)) {
        rows += std::to_string(r) + " ";
        break;
      }
  return rows;
}

// Every list row shows the channel numbers of bank `bank` (1 to 10).
bool numbers_of_bank(const e2e::Terminal& t, int bank) {
  for (int r = 3; r <= 22; ++r) {
    char left[8], right[8];
    std::snprintf(left, sizeof left, "%4d.", 40 * (bank - 1) + r - 2);
    std::snprintf(right, sizeof right, "%4d.", 40 * (bank - 1) + r + 18);
    std::string text = t.row_text(r);
    std::size_t l = text.find(left);
    if (l == std::string::npos || text.find(right, l + 5) == std::string::npos) return false;
  }
  return true;
}

class MouseE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    t_ = std::make_unique<e2e::Terminal>(e2e::tunelog_in(dir_));
    ASSERT_TRUE(e2e::to_main_screen(*t_));
    ASSERT_TRUE(bar_on(*t_, 3)) << "the bar starts on channel 1";
  }
  void click(int col, int row, int button = 0) {
    t_->send(keys::mouse_press(col, row, button) + keys::mouse_release(col, row, button));
  }
  Scratch dir_;
  std::unique_ptr<e2e::Terminal> t_;
};

TEST_F(MouseE2E, AClickOnAListRowMovesTheBarThere) {
  e2e::Terminal& t = *t_;
  click(10, 7);
  ASSERT_TRUE(t.wait_until([&] { return bar_on(t, 7, 10) && bar_rows(t) == "7 "; })) << bar_rows(t);
  // Channel 5's row: the number at the left of the bar.
  EXPECT_EQ(t.row_text(7).rfind("║   5.", 0), 0u) << t.row_text(7);
  EXPECT_FALSE(t.cell(3, 20).bg.is(kBarBg));
  EXPECT_TRUE(t.cell(3, 20).fg.is(6) && t.cell(3, 20).bg.is(0));
}

TEST_F(MouseE2E, TheScrollBarsDownArrowShowsTheNextBankOncePerPress) {
  e2e::Terminal& t = *t_;
  t.send(keys::mouse_press(79, 22));
  ASSERT_TRUE(t.wait_row(0, "Bank  2")) << t.screen_text();
  ASSERT_TRUE(t.wait_until([&] { return numbers_of_bank(t, 2); })) << t.screen_text();
  EXPECT_EQ(t.glyph(5, 79), U'■') << "the thumb stands for bank 2";
  EXPECT_EQ(t.glyph(3, 79), U'▒');
  // Held, the button pages no further.
  e2e::settle(t);
  EXPECT_NE(t.row_text(0).find("Bank  2"), std::string::npos) << t.row_text(0);
  t.send(keys::mouse_release(79, 22));
  e2e::settle(t);
  EXPECT_NE(t.row_text(0).find("Bank  2"), std::string::npos) << t.row_text(0);
  // The next press pages again.
  click(79, 22);
  ASSERT_TRUE(t.wait_row(0, "Bank  3")) << t.screen_text();
  ASSERT_TRUE(t.wait_until([&] { return numbers_of_bank(t, 3); })) << t.screen_text();
}

TEST_F(MouseE2E, F2SaveThenYesWritesTheDefaultFile) {
  e2e::Terminal& t = *t_;
  click(15, 24);
  ASSERT_TRUE(t.wait_text("Overwrite existing file?")) << t.screen_text();
  click(35, 11);
  ASSERT_TRUE(t.wait_text("File saved as default")) << t.screen_text();
  std::string saved = e2e::read_file(dir_.file("default.frq"));
  std::string empty_table;
  for (int n = 1; n <= 400; ++n) empty_table += "\n0.000000\n";
  EXPECT_EQ(saved.size(), 4000u);
  EXPECT_EQ(saved, empty_table);
  t.send(" ");
  ASSERT_TRUE(t.wait_until([&] { return t.screen_text().find("File saved as default") == std::string::npos; }));
  EXPECT_FALSE(t.exited());
}

TEST_F(MouseE2E, EscQuitThenNoReturnsToTheUnchangedScreen) {
  e2e::Terminal& t = *t_;
  std::string before = t.screen_text();
  click(70, 24);
  ASSERT_TRUE(t.wait_text("Do you want to exit?")) << t.screen_text();
  click(38, 11);
  ASSERT_TRUE(t.wait_until([&] { return t.screen_text() == before; })) << t.screen_text();
  EXPECT_TRUE(bar_on(t, 3));
  EXPECT_FALSE(t.exited());
  // Still running and listening: a key works as before.
  t.send(keys::kDown);
  ASSERT_TRUE(t.wait_until([&] { return bar_rows(t) == "4 "; })) << bar_rows(t);
}

TEST_F(MouseE2E, EscQuitThenYesEndsTheProgram) {
  e2e::Terminal& t = *t_;
  click(70, 24);
  ASSERT_TRUE(t.wait_text("Do you want to exit?")) << t.screen_text();
  click(35, 11);
  ASSERT_TRUE(t.wait_exit()) << t.screen_text();
  EXPECT_EQ(t.status(), 1);
  EXPECT_FALSE(t.modes().altscreen);
  EXPECT_EQ(t.modes().mouse, 0);
}

TEST_F(MouseE2E, DraggingWithTheLeftButtonHeldMovesTheBarRowByRow) {
  e2e::Terminal& t = *t_;
  t.send(keys::mouse_press(10, 5));
  ASSERT_TRUE(t.wait_until([&] { return bar_on(t, 5, 10) && bar_rows(t) == "5 "; })) << bar_rows(t);
  for (int row : {6, 7, 8}) {
    SCOPED_TRACE("row " + std::to_string(row));
    t.send(keys::mouse_move(10, row, 0));
    ASSERT_TRUE(t.wait_until([&] { return bar_on(t, row, 10) && bar_rows(t) == std::to_string(row) + " "; }))
        << bar_rows(t);
  }
  t.send(keys::mouse_release(10, 8));
  e2e::settle(t);
  EXPECT_EQ(bar_rows(t), "8 ");
  // The bar is on channel 6: the cursor keys go on from there.
  t.send(keys::kDown);
  ASSERT_TRUE(t.wait_until([&] { return bar_rows(t) == "9 "; })) << bar_rows(t);
}

TEST_F(MouseE2E, ARightClickOnTheMainScreenDoesNothing) {
  e2e::Terminal& t = *t_;
  // The pointer first, so that it stands in the same cell in both pictures.
  t.send(keys::mouse_move(10, 7));
  ASSERT_TRUE(t.wait_until([&] { return t.cell(7, 10).bg.is(7); })) << "pointer not drawn";
  e2e::settle(t);
  e2e::Snapshot before = e2e::snapshot(t);
  click(10, 7, 2);
  // Away and back: once the pointer is seen back, the click has been read.
  t.send(keys::mouse_move(60, 15));
  ASSERT_TRUE(t.wait_until([&] { return !t.cell(7, 10).bg.is(7); }));
  t.send(keys::mouse_move(10, 7));
  ASSERT_TRUE(t.wait_until([&] { return t.cell(7, 10).bg.is(7); }));
  e2e::settle(t);
  EXPECT_EQ(e2e::compare(e2e::snapshot(t), before), "equal") << t.screen_text();
  EXPECT_EQ(bar_rows(t), "3 ");
}

TEST_F(MouseE2E, TheDualViewLabelOpensTheViewAndTheRightButtonLeavesIt) {
  e2e::Terminal& t = *t_;
  e2e::Snapshot before = e2e::snapshot(t);
  click(32, 24);
  ASSERT_TRUE(t.wait_until([&] { return t.rows() == 50 && t.row_text(0).find("DUALVIEW MODE") != std::string::npos; }))
      << t.screen_text();
  ASSERT_TRUE(t.wait_until([&] { return t.row_text(45).find("  80.") != std::string::npos; })) << t.screen_text();
  // A press on a row the 25-row screen does not have.
  t.send(keys::mouse_press(30, 47, 2) + keys::mouse_release(30, 47, 2));
  ASSERT_TRUE(t.wait_until([&] { return t.rows() == 25 && t.row_text(0).find("Bank  1") != std::string::npos; }))
      << t.screen_text();
  // Put the pointer back where the snapshot had none drawn: it was never shown
  // before, so compare all but its cell.
  t.send(keys::mouse_move(60, 23));
  e2e::settle(t);
  e2e::Snapshot after = e2e::snapshot(t);
  after.cells[static_cast<std::size_t>(23 * 80 + 60)] = before.at(23, 60);
  EXPECT_EQ(e2e::compare(after, before), "equal") << t.screen_text();
  EXPECT_EQ(bar_rows(t), "3 ");
  // The mouse still works on the 25-row screen.
  click(10, 12);
  ASSERT_TRUE(t.wait_until([&] { return bar_rows(t) == "12 "; })) << bar_rows(t);
}

}  // namespace
