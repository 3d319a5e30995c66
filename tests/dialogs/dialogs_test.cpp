// The double-line box and the two modal dialogs: what they draw, what they
// put back, and which inputs close them.
#include <cstring>
#include <optional>
#include <string>

#include "bank/bank.h"
#include "dialogs/dialogs.h"
#include "harness/headless.h"

using namespace pc;
using headless::attr_at;
using headless::char_at;
using headless::row_text;

namespace {

// Runs the box drawing and both dialogs on a headless screen with scripted keys and mouse events.
// Each test loads a script, calls the dialog, which takes its input from that script, and then
// compares screen snapshots, the cursor and the mouse state with what was there before. A dialog
// still waiting when the script runs out is stopped, and that counts as a result too. Screen
// positions count from 1, mouse cells from 0. The mouse state is shared between calls, so tests
// with several cases reset it before each one.
class Dialogs : public headless::Test {
 protected:
  // The base set-up has to run first, since the rest works on the screen and mouse it provides.
  // The screen is drawn before Mshow() so that the pointer appears on a finished picture.
  void SetUp() override {
    headless::Test::SetUp();
    Mreset();
    Minsthandler(1, mousehandler);
    M_event = 0;
    std::strcpy(channels[1].name, "Fire Dispatch");
    std::strcpy(channels[5].name, "State Police");
    frame();
    refresh();
    Mshow();
  }

  // Runs question; empty when it is still waiting at the end of the script.
  std::optional<int> ask(headless::Script s, const char* text = "Do you want to exit?") {
    host.load(std::move(s));
    int answer = -1;
    // headless::run gives true when the script ended before the call returned. The answer is then
    // not set and the -1 means nothing, so an empty optional is returned in its place.
    if (headless::run([&] { answer = question(text); })) return std::nullopt;
    return answer;
  }

  // Runs Message; true when it closed.
  bool notice(headless::Script s, const char* text = "File saved as default") {
    host.load(std::move(s));
    return !headless::run([&] { Message(text); });
  }

  // A dialog must leave the text state as it found it as well as the cells; the cursor has to be
  // home at column 1, row 1.
  void expect_main_screen_state(const char* what) {
    headless::expect_list_state(what);
    EXPECT_EQ(wherex(), 1) << what;
    EXPECT_EQ(wherey(), 1) << what;
  }
};

TEST_F(Dialogs, BorderOfTheFullScreenDoesNotScroll) {
  window(1, 1, 80, 25);
  textattr(3);
  clrscr();
  gotoxy(5, 5);
  cputs("mark");
  // The box includes the last cell of the screen. Ordinary console output there moves the cursor
  // past the end and scrolls the window, which would shift "mark" up from row 5.
  cs_border(1, 1, 80, 25);
  // Code page 437 double-line characters: 201, 187, 200 and 188 are the corners, 205 the
  // horizontal and 186 the vertical line.
  EXPECT_EQ(char_at(1, 1), 201);
  EXPECT_EQ(char_at(80, 1), 187);
  EXPECT_EQ(char_at(1, 25), 200);
  EXPECT_EQ(char_at(80, 25), 188);
  EXPECT_EQ(char_at(2, 1), 205);
  EXPECT_EQ(char_at(79, 25), 205);
  EXPECT_EQ(char_at(1, 24), 186);
  EXPECT_EQ(char_at(80, 2), 186);
  EXPECT_EQ(row_text(5, 5, 8), "mark") << "nothing scrolled";
  EXPECT_EQ(wherex(), 2);
  EXPECT_EQ(wherey(), 2);
  // Scrolling has to be on again afterwards, because this setting is global and affects all later
  // console output.
  EXPECT_EQ(_wscroll, 1);
}

// The smallest boxes: at two columns there is no cell between the corners for a horizontal line,
// and at two rows there is none for a side. A loop that always drew one cell would overwrite a
// corner.
TEST_F(Dialogs, BorderTwoCellsWideOrHighHasOnlyCorners) {
  window(10, 10, 11, 13);
  textattr(3);
  clrscr();
  cs_border(10, 10, 11, 13);
  EXPECT_EQ(row_text(10, 10, 11), "\xC9\xBB");
  EXPECT_EQ(row_text(11, 10, 11), "\xBA\xBA");
  EXPECT_EQ(row_text(13, 10, 11), "\xC8\xBC");

  window(20, 10, 24, 11);
  clrscr();
  cs_border(20, 10, 24, 11);
  EXPECT_EQ(row_text(10, 20, 24), "\xC9\xCD\xCD\xCD\xBB");
  EXPECT_EQ(row_text(11, 20, 24), "\xC8\xCD\xCD\xCD\xBC");
}

TEST_F(Dialogs, QuestionDrawsBoxShadowAndTextThenRestoresEveryCell) {
  auto before = headless::snapshot();
  std::vector<unsigned char> during;
  headless::Script s;
  // The tick lets the dialog draw and go round once before the snapshot is taken from inside its
  // waiting loop; the key then closes it.
  s.tick().call([&] { during = headless::snapshot(); }).key('n');
  EXPECT_EQ(ask(s), 0);
  EXPECT_EQ(headless::snapshot(), before) << "box and shadow leave nothing behind";
  expect_main_screen_state("after question");

  // An empty vector means the snapshot step never ran, and the lambdas below would index past its
  // end.
  ASSERT_FALSE(during.empty());
  // A row is 80 cells of two bytes, character then attribute. Column 34 of row 12 has its
  // character at 160 * 11 + 2 * 33 = 1826 and its attribute at 1827.
  auto chr = [&](int x, int y) { return during[160 * (y - 1) + 2 * (x - 1)]; };
  auto att = [&](int x, int y) { return during[160 * (y - 1) + 2 * (x - 1) + 1]; };
  auto text = [&](int x1, int x2, int y) {
    std::string t;
    for (int x = x1; x <= x2; ++x) t.push_back(static_cast<char>(chr(x, y)));
    return t;
  };
  // The box covers columns 25 to 53 and rows 10 to 13, so box column n is screen column 24 + n:
  // the text at box column 5 begins at 29.
  EXPECT_EQ(chr(25, 10), 201);
  EXPECT_EQ(chr(53, 10), 187);
  EXPECT_EQ(chr(25, 13), 200);
  EXPECT_EQ(chr(53, 13), 188);
  EXPECT_EQ(att(25, 10), 30);
  // "Do you want to exit?" has 20 characters: column 15 - 10 of the box.
  EXPECT_EQ(text(29, 48, 11), "Do you want to exit?");
  EXPECT_EQ(text(34, 41, 12), "[Yes/No]");
  EXPECT_EQ(att(34, 12), 30);
  EXPECT_EQ(att(40, 11), 30);
  // The bottom shadow lies one row below the box, from two columns right of its left edge (25 + 2
  // = 27) to one past its right edge (53 + 1 = 54). It changes attributes only.
  for (int x = 27; x <= 54; ++x) {
    EXPECT_EQ(att(x, 14), 8) << "bottom shadow, column " << x;
    EXPECT_EQ(chr(x, 14), before[160 * 13 + 2 * (x - 1)]) << "shadow keeps the character, column " << x;
  }
  for (int y = 11; y <= 13; ++y) EXPECT_EQ(att(54, y), 8) << "right shadow, row " << y;
  EXPECT_EQ(att(26, 14), before[160 * 13 + 2 * 25 + 1]) << "no shadow left of column 27";
  EXPECT_EQ(att(54, 10), before[160 * 9 + 2 * 53 + 1]) << "no shadow on the box's top row";
}

TEST_F(Dialogs, MessageDrawsItsBoxAndRestoresEveryCell) {
  auto before = headless::snapshot();
  std::vector<unsigned char> during;
  headless::Script s;
  s.tick().call([&] { during = headless::snapshot(); }).key('x');
  EXPECT_TRUE(notice(s));
  EXPECT_EQ(headless::snapshot(), before);
  expect_main_screen_state("after Message");

  ASSERT_FALSE(during.empty());
  auto chr = [&](int x, int y) { return during[160 * (y - 1) + 2 * (x - 1)]; };
  auto att = [&](int x, int y) { return during[160 * (y - 1) + 2 * (x - 1) + 1]; };
  std::string t;
  // Half of 21 is 10 in whole numbers, so the text starts at box column 4, which is screen column
  // 28.
  for (int x = 28; x <= 48; ++x) t.push_back(static_cast<char>(chr(x, 11)));
  // 21 characters: column 14 - 10 of the box, one left of question's place.
  EXPECT_EQ(t, "File saved as default");
  std::string ok;
  for (int x = 36; x <= 39; ++x) ok.push_back(static_cast<char>(chr(x, 12)));
  EXPECT_EQ(ok, "[OK]");
  EXPECT_EQ(att(36, 12), 31);
  EXPECT_EQ(att(28, 11), 30);
  EXPECT_EQ(chr(25, 10), 201);
  EXPECT_EQ(chr(53, 13), 188);
  // In question this cell is the corner where the bottom shadow ends; here it must be unchanged.
  EXPECT_EQ(att(54, 14), before[160 * 13 + 2 * 53 + 1]) << "Message has no shadow";
}

// "[Yes/No]" starts at screen column 34 of row 12, which is mouse cell 33, 11. So 34 to 36 are
// Yes, 38 and 39 are No, and the brackets and the slash do not answer.
TEST_F(Dialogs, QuestionPressTargets) {
  struct Case {
    const char* what;
    int col, row;             // mouse cell, 0-based
    std::optional<int> answer;  // empty: no answer
  };
  const Case cases[] = {
      {"Y of Yes", 34, 11, 1},       {"s of Yes", 36, 11, 1},        {"N of No", 38, 11, 0},
      {"o of No", 39, 11, 0},        {"[", 33, 11, std::nullopt},     {"/", 37, 11, std::nullopt},
      {"]", 40, 11, std::nullopt},   {"above Yes", 35, 10, std::nullopt},
      {"below Yes", 35, 12, std::nullopt}, {"far away", 2, 2, std::nullopt},
  };
  for (const auto& c : cases) {
    // An earlier case may have left the button marked as held, and question waits for a release
    // before it returns.
    M_buttonstatus = 0;
    headless::Script s;
    s.press(c.col, c.row).release(c.col, c.row).tick(3);
    EXPECT_EQ(ask(s), c.answer) << c.what;
    if (!c.answer) {
      // Still open: put it away for the next case.
      host.load(headless::Script().key('n'));
      question("reset");
    }
  }
}

TEST_F(Dialogs, QuestionRightPressGivesNoAnswer) {
  headless::Script s;
  // Button value 2 is the right button, pressed and let go over the "e" of Yes, where a left press
  // would answer 1.
  s.move(35, 11, 2).move(35, 11, 0).tick(3);
  EXPECT_EQ(ask(s), std::nullopt);
}

TEST_F(Dialogs, QuestionKeys) {
  struct Case {
    const char* what;
    headless::Script script;
    std::optional<int> answer;
  };
  const Case cases[] = {
      {"y", headless::Script().key('y'), 1},
      {"Y", headless::Script().key('Y'), 1},
      {"n", headless::Script().key('n'), 0},
      {"N", headless::Script().key('N'), 0},
      {"Enter is ignored", headless::Script().key(13).tick(), std::nullopt},
      {"Esc is ignored", headless::Script().key(27).tick(), std::nullopt},
      // An extended key is read whole: its scan code 21 ('Y' position)
      // must not count as an answer.
      {"Alt+Y (0, 21) is ignored", headless::Script().ext(21).tick(), std::nullopt},
      {"extended key with scan code 'y' is ignored", headless::Script().ext('y').tick(), std::nullopt},
      {"ignored keys, then y", headless::Script().key('a').ext(59).key('y'), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ask(c.script), c.answer) << c.what;
    // An extended key arrives as two parts. If only the first were taken, the scan code would stay
    // in the queue and could be read as a letter.
    EXPECT_EQ(keys_pending(), 0u) << c.what << ": nothing of the keys is left";
    // Keeps leftovers of a failed case from answering the next one.
    clear_keys();
  }
}

TEST_F(Dialogs, QuestionKeyAfterPressInTheSamePassDecides) {
  headless::Script s;
  // Both inputs are queued in one step so that question meets them in the same pass; separate
  // press and key steps would come one after the other. The key is handled after the press, so 'n'
  // replaces the yes.
  s.call([] {
     mousedrv::push({35, 11, 1});  // the left button held on "Yes"
     push_key('n');
   })
      .tick()
      .release(35, 11)
      .tick();
  EXPECT_EQ(ask(s), 0);
}

TEST_F(Dialogs, QuestionWaitsForTheReleaseAfterAKeyAnswer) {
  bool restored_while_held = false;
  auto before = headless::snapshot();
  headless::Script s;
  // The press is far from the buttons, so only the key answers. The snapshot is taken while the
  // left button is still down: the box must be gone already, though question has not returned.
  s.press(2, 2).key('y').tick(2).call([&] {
     restored_while_held = headless::snapshot() == before && (M_buttonstatus & 1);
   }).release(2, 2);
  EXPECT_EQ(ask(s), 1);
  EXPECT_TRUE(restored_while_held) << "the box was gone but question still waited for the release";
  EXPECT_EQ(M_buttonstatus & 1, 0);
}

TEST_F(Dialogs, QuestionStillHeldButtonMeansStillWaiting) {
  headless::Script s;
  s.press(35, 11).tick(4);  // answered yes, never released
  EXPECT_EQ(ask(s), std::nullopt);
}

TEST_F(Dialogs, QuestionDragOntoYesAnswersYes) {
  headless::Script s;
  // The press begins outside the answer and the pointer moves with the button held; being over Yes
  // with the button down is enough.
  s.press(10, 11).move(20, 11, 1).move(35, 11, 1).tick().release(35, 11).tick();
  EXPECT_EQ(ask(s), 1);
  EXPECT_EQ(mousex, 35);
  EXPECT_EQ(mousey, 11);
}

TEST_F(Dialogs, QuestionResetsTheEventMaskAfterEveryKey) {
  int after_key = -1;
  headless::Script s;
  // The move leaves an event behind before 'q' arrives. 'q' answers nothing, so the second reading
  // shows the mask cleared after an ignored key, not only on the way out.
  s.move(3, 3).call([&] { after_key = M_event; }).key('q').call([&] { after_key = M_event; }).key('n');
  EXPECT_EQ(ask(s), 0);
  EXPECT_EQ(after_key, 0);
  EXPECT_EQ(M_event, 0);
}

TEST_F(Dialogs, QuestionLooksTheSameInMonochrome) {
  // Set before the dialog draws, since the test is that neither attribute depends on the mode.
  screen_status.currmode = MONO;
  std::vector<unsigned char> during;
  headless::Script s;
  s.tick().call([&] { during = headless::snapshot(); }).key('n');
  EXPECT_EQ(ask(s), 0);
  ASSERT_FALSE(during.empty());
  // Row 11, column 34, inside the text; the next one is row 14, column 31, in the bottom shadow.
  EXPECT_EQ(during[160 * 10 + 2 * 33 + 1], 30) << "box attribute";
  EXPECT_EQ(during[160 * 13 + 2 * 30 + 1], 8) << "shadow attribute";
}

TEST_F(Dialogs, MessageClosingInputs) {
  struct Case {
    const char* what;
    headless::Script script;
    bool closes;
  };
  const Case cases[] = {
      {"any character", headless::Script().key('q'), true},
      {"Enter", headless::Script().key(13), true},
      {"function key", headless::Script().ext(59), true},
      {"cursor key", headless::Script().ext(80), true},
      {"left press on [OK]", headless::Script().press(36, 11).tick(2), true},
      {"left press anywhere", headless::Script().press(0, 0).tick(2), true},
      {"right press", headless::Script().move(36, 11, 2).tick(2), false},
      {"mere motion", headless::Script().move(36, 11).tick(2), false},
  };
  for (const auto& c : cases) {
    M_buttonstatus = 0;
    // Parks the pointer with no button down and lets Mpos() take that in, so a press or position
    // from the previous case cannot close this one.
    mousedrv::push({40, 20, 0});
    Mpos();
    EXPECT_EQ(notice(c.script), c.closes) << c.what;
    EXPECT_EQ(keys_pending(), 0u) << c.what << ": the key is taken whole";
    clear_keys();
  }
}

TEST_F(Dialogs, MessageClosesAtOnceWhenTheButtonIsAlreadyHeld) {
  // The press is taken in before Message starts, so no new press arrives while the dialog is open;
  // the held state alone has to close it.
  host.load(headless::Script().press(5, 24));
  Mpos();
  ASSERT_EQ(M_buttonstatus & 1, 1);
  EXPECT_TRUE(notice(headless::Script().tick(3)));
  EXPECT_EQ(M_buttonstatus & 1, 1) << "Message does not wait for the release";
}

// The difference from question, which clears the mask: a value set by the caller must still be
// there afterwards.
TEST_F(Dialogs, MessageLeavesTheEventMaskAlone) {
  M_event = 5;
  EXPECT_TRUE(notice(headless::Script().key('x')));
  EXPECT_EQ(M_event, 5);
}

TEST_F(Dialogs, DialogInsideAHideBracketWaitsWithThePointerHidden) {
  Mhide();
  // Starts as true so that the test fails if the script step never runs.
  bool visible = true;
  headless::Script s;
  s.tick().call([&] { visible = mousedrv::pointer_visible(); }).key('x');
  EXPECT_TRUE(notice(s, "End of Search"));
  EXPECT_FALSE(visible);
  // The dialog's own hide and show calls must balance, leaving the count at the -1 that the
  // Mhide() above made.
  EXPECT_EQ(mousedrv::hide_count(), -1) << "the caller's bracket is still open";
  Mshow();
}

}  // namespace
