// The mouse driver's services: reset, the hide count, polling and the
// event handler.
#include "harness/headless.h"

#include <array>
#include <vector>

using headless::Script;

namespace {

class MouseDriver : public headless::Test {};

std::vector<std::array<int, 4>> handler_calls;
void recording_handler(int mask, int buttons, int x, int y) { handler_calls.push_back({mask, buttons, x, y}); }

TEST_F(MouseDriver, ResetReportsButtonsAndHidesThePointer) {
  EXPECT_EQ(Mreset(), 3);
  EXPECT_TRUE(host.mouse_on);
  EXPECT_EQ(mousedrv::hide_count(), -1);
  host.buttons = 0;
  EXPECT_EQ(Mreset(), 0) << "a terminal without a mouse counts as none";
  EXPECT_FALSE(host.mouse_on);
}

TEST_F(MouseDriver, HideCountNestsAndNeverRisesAboveZero) {
  Mreset();
  Mshow();
  EXPECT_EQ(mousedrv::hide_count(), 0);
  Mshow();
  EXPECT_EQ(mousedrv::hide_count(), 0);
  Mhide();
  Mhide();
  EXPECT_EQ(mousedrv::hide_count(), -2);
  Mshow();
  EXPECT_EQ(mousedrv::hide_count(), -1) << "only the outermost show shows the pointer";
}

TEST_F(MouseDriver, PositionIsInDriverUnitsAndKeptOnTheScreen) {
  Mreset();
  host.load(Script().move(10, 5, 0));
  Mpos();
  EXPECT_EQ(M_xpos, 80);
  EXPECT_EQ(M_ypos, 40);
  EXPECT_EQ(M_buttonstatus, 0);
  // A device report off the screen never reaches the driver (the display
  // drops it); what the driver is given it keeps on the screen.
  mousedrv::push({200, 100, 1});
  Mpos();
  EXPECT_EQ(M_xpos, 79 * 8);
  EXPECT_EQ(M_ypos, 24 * 8);
  EXPECT_EQ(M_buttonstatus, 1);
}

TEST_F(MouseDriver, APressAndReleaseArrivingTogetherAreEachSeenByAPoll) {
  Mreset();
  host.load(Script().call([] {
    mousedrv::push({3, 4, 0});
    mousedrv::push({3, 4, 1});
    mousedrv::push({3, 4, 0});
  }));
  Mpos();
  EXPECT_EQ(M_buttonstatus, 1) << "the motion and the press: the first change";
  Mpos();
  EXPECT_EQ(M_buttonstatus, 0) << "the release on the next poll";
}

TEST_F(MouseDriver, MotionsBetweenChangesCollapseButPressesStayWhereTheyWere) {
  Mreset();
  host.load(Script().call([] {
    mousedrv::push({3, 4, 1});  // press at (3, 4)
    mousedrv::push({5, 4, 1});  // drag
    mousedrv::push({9, 4, 1});
  }));
  Mpos();
  EXPECT_EQ(M_xpos, 3 * 8) << "the press is seen where it happened";
  Mpos();
  EXPECT_EQ(M_xpos, 9 * 8) << "the drags collapse into the newest";
}

TEST_F(MouseDriver, HandlerIsCalledOnMotionNotOnAPressInPlace) {
  Mreset();
  handler_calls.clear();
  Minsthandler(1, recording_handler);
  host.load(Script().move(2, 2, 0).move(2, 2, 1).move(4, 2, 1));
  Mpos();
  Mpos();
  Mpos();
  ASSERT_EQ(handler_calls.size(), 2u);
  EXPECT_EQ(handler_calls[0], (std::array<int, 4>{1, 0, 16, 16}));
  EXPECT_EQ(handler_calls[1], (std::array<int, 4>{1, 1, 32, 16}));
}

TEST_F(MouseDriver, ProgramHandlerStoresTheFourWords) {
  mousehandler(1, 2, 24, 40);
  EXPECT_EQ(M_event, 1);
  EXPECT_EQ(M_buttonstatus, 2);
  EXPECT_EQ(M_xpos, 24);
  EXPECT_EQ(M_ypos, 40);
}

TEST_F(MouseDriver, ResetRemovesTheHandler) {
  Mreset();
  handler_calls.clear();
  Minsthandler(1, recording_handler);
  Mreset();
  host.load(Script().move(6, 6, 0));
  Mpos();
  EXPECT_TRUE(handler_calls.empty());
}

TEST_F(MouseDriver, PointerIsDrawnOnlyAtHideCountZeroAndOnceItsPlaceIsKnown) {
  Mreset();
  Mshow();
  EXPECT_FALSE(mousedrv::pointer_visible()) << "no report yet: no pointer";
  host.load(Script().move(7, 8, 0));
  Mpos();
  EXPECT_TRUE(mousedrv::pointer_visible());
  EXPECT_EQ(mousedrv::pointer_col(), 7);
  EXPECT_EQ(mousedrv::pointer_row(), 8);
  Mhide();
  EXPECT_FALSE(mousedrv::pointer_visible());
}

TEST_F(MouseDriver, APollLoopWithKeysWaitingStillWaitsForInput) {
  // A loop that only polls the mouse while keys wait unread must wait on
  // the host each time, not spin.
  Mreset();
  pc::push_key('a');
  host.load(Script().tick(3));
  int before = host.pumps;
  EXPECT_TRUE(headless::run([] {
    for (int i = 0; i < 10; ++i) Mpos();
  }));
  EXPECT_GE(host.pumps - before, 3);
}

// What the headless display shows is what a user sees: the pointer's cell
// inverted on the display, the text memory untouched; hidden again, the
// cell as it is.
TEST_F(MouseDriver, TheDisplayShowsThePointerOverItsCell) {
  Mreset();
  Mshow();
  pc::cell_char(8, 9) = 'P';
  pc::cell_attr(8, 9) = 0x1E;
  host.load(Script().move(7, 8, 0).tick().tick());
  Mpos();
  pc::wait_input(0);
  EXPECT_EQ(host.shown.char_at(8, 9), 'P');
  EXPECT_EQ(host.shown.attr_at(8, 9), 0x1E ^ 0x77);
  EXPECT_EQ(pc::cell_attr(8, 9), 0x1E) << "the pointer is never in the text memory";
  EXPECT_EQ(host.shown.attr_at(9, 9), pc::cell_attr(9, 9));
  Mhide();
  pc::wait_input(0);
  EXPECT_EQ(host.shown.attr_at(8, 9), 0x1E);
}

// Input reaches the program the same way from either host: keys always,
// mouse reports only while mouse reporting is on.
TEST_F(MouseDriver, ReportsAreDroppedWhileMouseReportingIsOff) {
  struct Case {
    const char* name;
    bool reset;  // Mreset switches reporting on
    bool reaches_driver;
  } cases[] = {{"reporting on", true, true}, {"never switched on", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mousedrv::reset_state();
    host.mouse_on = false;
    if (c.reset) Mreset();
    host.load(Script().move(12, 3, 1).bytes("\x1b[<0;5;6M").key('k'));
    pc::wait_input(0);
    pc::wait_input(0);
    EXPECT_EQ(mousedrv::pending(), c.reaches_driver);
    mousedrv::apply_all();
    EXPECT_EQ(mousedrv::position_known(), c.reaches_driver);
    pc::wait_input(0);
    ASSERT_EQ(pc::keys_pending(), 1u);
    EXPECT_EQ(pc::getch(), 'k');
  }
}

}  // namespace
