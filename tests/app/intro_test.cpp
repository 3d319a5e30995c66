// The title screen and the start-up sequence up to the main loop.
#include <cstring>

#include "app/app.h"
#include "bank/bank.h"
#include "harness/headless.h"
#include "harness/scratch.h"
#include "platform/process.h"

using namespace pc;
using headless::attr_at;
using headless::char_at;
using headless::row_text;

namespace {

class TitleScreen : public headless::Test {};

TEST_F(TitleScreen, CellsAndAttributes) {
  host.load(headless::Script());
  ASSERT_TRUE(headless::run(Intro_Screen)) << "the title screen waits for input";

  struct Cell {
    const char* what;
    int x, y, ch, attr;
  };
  // The box spans columns 20 to 60, so 39 cells lie between its sides: red fills 21 to 40, which
  // is 20 cells, and blue 41 to 59, the other 19. Checking both ends of each run catches a
  // boundary that is off by one.
  const Cell cells[] = {
      {"screen corner top-left", 1, 1, 201, 3},
      {"screen corner top-right", 80, 1, 187, 3},
      {"screen corner bottom-left", 1, 25, 200, 3},
      {"screen corner bottom-right", 80, 25, 188, 3},
      {"screen top edge", 40, 1, 205, 3},
      {"screen left edge", 1, 13, 186, 3},
      {"shade", 2, 2, 177, 3},
      {"shade", 79, 24, 177, 3},
      {"shade left of the box", 19, 12, 177, 3},
      {"shade right of the box", 61, 12, 177, 3},
      {"shade below the box", 40, 16, 177, 3},
      {"box corner top-left", 20, 10, 201, 3},
      {"box corner top-right", 60, 10, 187, 3},
      {"box corner bottom-left", 20, 15, 200, 3},
      {"box corner bottom-right", 60, 15, 188, 3},
      {"box edge", 40, 15, 205, 3},
      {"box side", 20, 12, 186, 3},
      {"box side", 60, 14, 186, 3},
      {"first red block", 21, 11, 219, 4},
      {"last red block", 40, 11, 219, 4},
      {"first blue block", 41, 11, 219, 1},
      {"last blue block", 59, 11, 219, 1},
      {"blank row inside the box", 40, 12, ' ', 3},
      {"before the banner", 26, 13, ' ', 3},
      {"after the banner", 55, 13, ' ', 3},
  };
  for (const auto& c : cells) {
    EXPECT_EQ(char_at(c.x, c.y), c.ch) << c.what << " at (" << c.x << ", " << c.y << ")";
    EXPECT_EQ(attr_at(c.x, c.y), c.attr) << c.what << " at (" << c.x << ", " << c.y << ")";
  }
  // The banner's 28 characters fill columns 27 to 54 exactly; the table above has the blanks at 26
  // and 55 that close it in.
  EXPECT_EQ(row_text(13, 27, 54), "TUNELOG FREQUENCY MANAGEMENT");
  const char* notice = "Copyright (c) 2026 TUNELOG developers";
  // 39 is the width inside the box, columns 21 to 59. The notice has 37 characters and ends in
  // column 57; one longer than 39 would run into the box's right side.
  EXPECT_LE(std::strlen(notice), 39u);
  EXPECT_EQ(row_text(14, 21, 20 + static_cast<int>(std::strlen(notice))), notice);
  EXPECT_EQ(cursor_shape(), NOCURSOR);
  EXPECT_EQ(_wscroll, 0) << "scrolling stays off while the title screen waits";
}

// The title screen's notice is the licence's, word for word, and the
// package's copyright file names the same holders.
TEST(TitleNotice, AgreesWithTheLicenceAndThePackage) {
  // CellsAndAttributes spells out the same text, so a new year or holder has to be changed in both
  // tests along with the files. The newlines around it in the search below make it match a whole
  // line only.
  const std::string notice = "Copyright (c) 2026 TUNELOG developers";
  std::string licence = headless::read_file(std::string(TUNELOG_SOURCE_DIR) + "/LICENSE");
  EXPECT_NE(licence.find("\n" + notice + "\n"), std::string::npos) << licence;
  EXPECT_NE(licence.find("Permission is hereby granted, free of charge"), std::string::npos);
  std::string copyright = headless::read_file(std::string(TUNELOG_SOURCE_DIR) + "/debian/copyright");
  EXPECT_NE(copyright.find("Copyright: 2026 TUNELOG developers\n"), std::string::npos) << copyright;
  // Expat is Debian's name for the MIT licence, whose text holds the permission sentence looked
  // for above.
  EXPECT_NE(copyright.find("License: Expat\n"), std::string::npos) << copyright;
}

TEST_F(TitleScreen, EndsOnAKeyTakenWholeOrALeftPress) {
  struct Case {
    const char* what;
    headless::Script script;
    bool ends;
  };
  const Case cases[] = {
      {"a character", headless::Script().key('a'), true},
      {"Esc", headless::Script().key(27), true},
      {"F1", headless::Script().ext(59), true},
      {"Down", headless::Script().ext(80), true},
      {"a left press", headless::Script().press(40, 12), true},
      {"a right press", headless::Script().move(40, 12, 2).tick(2), false},
      {"motion only", headless::Script().move(10, 10).move(20, 20).tick(), false},
  };
  for (const auto& c : cases) {
    // The fixture is set up once for the whole table, so each case clears what the one before left
    // in the keys and the mouse. Intro_Screen runs here without program_main, so the test installs
    // the mouse handler itself.
    pc::reset();
    mousedrv::reset_state();
    Mreset();
    Minsthandler(1, mousehandler);
    host.load(c.script);
    bool waiting = headless::run(Intro_Screen);
    EXPECT_EQ(!waiting, c.ends) << c.what;
    // Anything left in the queue, such as the scan code of a half-read F1, would act in the main
    // loop as a key of its own.
    if (c.ends) {
      EXPECT_EQ(keys_pending(), 0u) << c.what << ": nothing is left for the main loop";
      EXPECT_EQ(M_event, 0) << c.what;
      EXPECT_EQ(_wscroll, 1) << c.what;
    }
  }
}

TEST_F(TitleScreen, DismissedByACursorKeyLeavesTheMainScreenOnChannel1) {
  std::strcpy(channels[1].name, "Alpha");
  std::strcpy(channels[2].name, "Beta");
  int hide_on_title = 99, cursor_on_title = -1;
  headless::Script s;
  // This step runs while the title screen still waits, before the Down is read. After the run the
  // main screen is up and both values are different, so they have to be caught here.
  s.call([&] {
     hide_on_title = mousedrv::hide_count();
     cursor_on_title = cursor_shape();
   }).ext(80);
  host.load(s);
  ASSERT_TRUE(headless::run(program_main));

  EXPECT_EQ(hide_on_title, -1) << "no pointer on the title screen";
  EXPECT_EQ(cursor_on_title, NOCURSOR);
  EXPECT_EQ(oldchan, 1) << "the Down that ended the title screen did not reach the loop";
  EXPECT_EQ(row_text(4, 7, 11), "Alpha");
  EXPECT_EQ(attr_at(7, 4), 30);
  EXPECT_EQ(attr_at(7, 5), 3);
  EXPECT_EQ(cursor_screen_x(), 7);
  EXPECT_EQ(cursor_screen_y(), 4);
  EXPECT_EQ(cursor_shape(), NORMALCURSOR);
  EXPECT_EQ(mousedrv::hide_count(), 0) << "the loop shows the pointer";
  EXPECT_EQ(host.beeps, 0);
  // Column 80 is left out because the scroll bar stands there.
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 79; ++x) ASSERT_NE(char_at(x, y), 177) << "title shade left at (" << x << ", " << y << ")";

  // Drawing the main screen again changes nothing: no title cell is left.
  auto shown = headless::snapshot();
  frame();
  refresh();
  EXPECT_EQ(headless::snapshot(), shown);
}

TEST_F(TitleScreen, StartUpWithoutAMouseFailsWithTheMessage) {
  host.buttons = 0;
  // The space would dismiss a title screen if one came up; that it is still unread at the end
  // shows that start-up gave up before asking for input.
  host.load(headless::Script().key(' '));
  EXPECT_EQ(headless::run_to_exit(program_main), 1);
  EXPECT_EQ(platform::pending_error_text(), "This program requires a mouse\n");
  EXPECT_EQ(row_text(1), std::string(80, ' ')) << "nothing is drawn";
  EXPECT_EQ(row_text(13), std::string(80, ' '));
  EXPECT_EQ(keys_pending(), 0u);
  EXPECT_FALSE(host.script_done()) << "no input was waited for";
}

TEST_F(TitleScreen, StartUpRecordsTheModeAndInstallsTheHandler) {
  // The motion comes after the space, so it is the main loop, not the title screen, that is
  // running when the handler receives it.
  host.load(headless::Script().key(' ').move(10, 10).tick());
  ASSERT_TRUE(headless::run(program_main));
  EXPECT_EQ(screen_status.currmode, C80);
  EXPECT_EQ(M_event, 1) << "the handler stored the motion";
  EXPECT_TRUE(host.mouse_on);
}

TEST_F(TitleScreen, MonochromeTerminalStartsInMonochrome) {
  host.colour = false;
  host.load(headless::Script().key(' '));
  ASSERT_TRUE(headless::run(program_main));
  EXPECT_EQ(screen_status.currmode, MONO);
  EXPECT_EQ(attr_at(1, 1), 14);
}

}  // namespace
