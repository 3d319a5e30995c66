// The terminal backend seen from a real terminal emulator, through the
// console test program (tunelog_console_demo): glyphs and colours, keys and
// mouse reports, size handling, and the terminal given back on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <vterm.h>

#include <string>
#include <vector>

#include "e2e/vterm_terminal.h"

namespace {

using e2e::Terminal;
namespace keys = e2e::keys;

// Rows of the demo's screen, 0-based.
constexpr int kTitleRow = 0;
constexpr int kChartRow = 2;
constexpr int kFgRow = 11;
constexpr int kBgRow = 12;
constexpr int kBlinkRow = 13;
constexpr int kLastLogRow = 22;
constexpr int kStatusRow = 23;

e2e::Options demo(std::string term = "xterm-256color", int rows = 25, int cols = 80) {
  e2e::Options o;
  o.binary = TUNELOG_DEMO;
  o.term = std::move(term);
  o.rows = rows;
  o.cols = cols;
  return o;
}

// The demo in a terminal, with its event counter followed.
struct Demo {
  explicit Demo(const e2e::Options& o) : t(o) {}

  // Waits for the first screen.
  bool started() { return t.wait_until([&] { return status_starts("EVENTS 0 "); }); }

  bool status_starts(const std::string& s) const { return t.row_text(kStatusRow).rfind(s, 0) == 0; }

  // Sends bytes that make the demo log one event; returns its log line.
  std::string act(const std::string& bytes) {
    t.send(bytes);
    ++events;
    std::string want = "EVENTS " + std::to_string(events) + " ";
    if (!t.wait_until([&] { return status_starts(want); })) return "(no event; screen:\n" + t.screen_text() + ")";
    return t.row_text(kLastLogRow);
  }

  Terminal t;
  int events = 0;
};

// PC colour number -> the ANSI index the terminal should get (blue and red
// swapped; bright ones 8 higher on a 16-colour terminal).
int ansi(int pc) { return (pc & 8) | (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

}  // namespace

TEST(TerminalE2E, TitleShowsMouseAndColourMode) {
  struct Case {
    const char* term;
    const char* title;
  } cases[] = {
      {"xterm-256color", "CONSOLE DEMO buttons=3 mode=3 rows=25"},
      {"xterm", "CONSOLE DEMO buttons=3 mode=3 rows=25"},
      {"screen-256color", "CONSOLE DEMO buttons=3 mode=3 rows=25"},
      {"tmux-256color", "CONSOLE DEMO buttons=3 mode=3 rows=25"},
      // No colours: the monochrome mode.
      {"xterm-mono", "CONSOLE DEMO buttons=3 mode=7 rows=25"},
      // No mouse reporting at all.
      {"vt100", "CONSOLE DEMO buttons=0 mode=7 rows=25"},
      {"linux", "CONSOLE DEMO buttons=0 mode=3 rows=25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    Demo d(demo(c.term));
    ASSERT_TRUE(d.started()) << d.t.screen_text();
    EXPECT_EQ(d.t.row_text(kTitleRow), c.title);
    EXPECT_EQ(d.t.modes().mouse != 0, std::string(c.title).find("buttons=3") != std::string::npos);
  }
}

TEST(TerminalE2E, EveryCodePage437ByteShowsItsGlyph) {
  Demo d(demo());
  ASSERT_TRUE(d.started());
  struct Case {
    int byte;
    char32_t glyph;  // 0: blank
  } cases[] = {
      {0, 0},        {1, U'☺'},     {2, U'☻'},     {3, U'♥'},     {7, U'•'},     {8, U'◘'},
      {10, U'◙'},    {13, U'♪'},    {24, U'↑'},    {27, U'←'},    {31, U'▼'},    {32, 0},
      {'A', U'A'},   {'~', U'~'},   {127, U'⌂'},   {128, U'Ç'},   {130, U'é'},   {156, U'£'},
      {176, U'░'},   {177, U'▒'},   {178, U'▓'},   {179, U'│'},   {186, U'║'},   {187, U'╗'},
      {188, U'╝'},   {200, U'╚'},   {201, U'╔'},   {205, U'═'},   {219, U'█'},   {220, U'▄'},
      {223, U'▀'},   {224, U'α'},   {227, U'π'},   {248, U'°'},   {254, U'■'},   {255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("byte " + std::to_string(c.byte));
    char32_t got = d.t.glyph(kChartRow + c.byte / 32, 2 * (c.byte % 32));
    if (c.glyph == 0)
      EXPECT_TRUE(got == 0 || got == U' ') << "got U+" << std::hex << static_cast<unsigned>(got);
    else
      EXPECT_EQ(got, c.glyph) << "got U+" << std::hex << static_cast<unsigned>(got);
  }
}

TEST(TerminalE2E, PcColoursArriveAsTerminalColours) {
  Demo d(demo());
  ASSERT_TRUE(d.started());
  for (int fg = 0; fg < 16; ++fg) {
    SCOPED_TRACE("foreground " + std::to_string(fg));
    e2e::Cell c = d.t.cell(kFgRow, 2 * fg);
    EXPECT_EQ(c.ch, static_cast<char32_t>('A' + fg));
    EXPECT_TRUE(c.fg.is(ansi(fg))) << "fg index " << c.fg.index;
    EXPECT_TRUE(c.bg.is(0)) << "bg index " << c.bg.index;
    EXPECT_FALSE(c.blink);
  }
  for (int bg = 0; bg < 8; ++bg) {
    SCOPED_TRACE("background " + std::to_string(bg));
    e2e::Cell c = d.t.cell(kBgRow, 2 * bg);
    EXPECT_TRUE(c.bg.is(ansi(bg))) << "bg index " << c.bg.index;
    EXPECT_TRUE(c.fg.is(15)) << "fg index " << c.fg.index;
  }
  // Attribute bit 7 is blink, not a bright background.
  e2e::Cell z = d.t.cell(kBlinkRow, 0);  // 0x8E
  EXPECT_TRUE(z.blink);
  EXPECT_TRUE(z.fg.is(11));
  EXPECT_TRUE(z.bg.is(0));
  e2e::Cell y = d.t.cell(kBlinkRow, 2);  // 0xCE
  EXPECT_TRUE(y.blink);
  EXPECT_TRUE(y.fg.is(11));
  EXPECT_TRUE(y.bg.is(1));  // PC red
}

TEST(TerminalE2E, EightColourTerminalShowsBrightAsBold) {
  Demo d(demo("xterm"));
  ASSERT_TRUE(d.started());
  for (int fg = 0; fg < 16; ++fg) {
    SCOPED_TRACE("foreground " + std::to_string(fg));
    e2e::Cell c = d.t.cell(kFgRow, 2 * fg);
    EXPECT_TRUE(c.fg.is(ansi(fg & 7))) << "fg index " << c.fg.index;
    EXPECT_EQ(c.bold, (fg & 8) != 0);
  }
}

TEST(TerminalE2E, MonochromeTerminalUsesVideoAttributes) {
  Demo d(demo("xterm-mono"));
  ASSERT_TRUE(d.started());
  // White text on a coloured background: reverse video.
  for (int bg = 1; bg < 8; ++bg) EXPECT_TRUE(d.t.cell(kBgRow, 2 * bg).reverse) << bg;
  EXPECT_FALSE(d.t.cell(kBgRow, 0).reverse);
  EXPECT_TRUE(d.t.cell(kFgRow, 2 * 15).bold);  // bright white
  EXPECT_FALSE(d.t.cell(kFgRow, 2 * 7).bold);
  EXPECT_TRUE(d.t.cell(kFgRow, 2 * 7).fg.kind == e2e::Colour::Kind::Default);
}

TEST(TerminalE2E, KeysArriveAsPcCodes) {
  Demo d(demo());
  ASSERT_TRUE(d.started());
  struct Case {
    const char* name;
    std::string bytes;
    const char* logged;
  } cases[] = {
      {"letter", "a", "KEY 97"},
      {"Enter", keys::kEnter, "KEY 13"},
      {"Tab", keys::kTab, "KEY 9"},
      {"Backspace", keys::kBackspace, "KEY 8"},
      // The terminal must not turn these into signals or flow control.
      {"Ctrl+C", "\x03", "KEY 3"},
      {"Ctrl+Z", "\x1a", "KEY 26"},
      {"Ctrl+S", "\x13", "KEY 19"},
      {"Ctrl+Q", "\x11", "KEY 17"},
      {"Ctrl+backslash", "\x1c", "KEY 28"},
      {"UTF-8 e acute", "\xc3\xa9", "KEY 130"},
      {"F1", keys::F(1), "EXT 59"},
      {"F10", keys::F(10), "EXT 68"},
      {"F12", keys::F(12), "EXT 134"},
      {"Up", keys::kUp, "EXT 72"},
      {"PgDn", keys::kPgDn, "EXT 81"},
      {"Del", keys::kDel, "EXT 83"},
      {"Shift+F1", "\x1b[1;2P", "EXT 84"},
      {"Ctrl+Right", "\x1b[1;5C", "EXT 116"},
      {"Esc alone", keys::kEsc, "KEY 27"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(d.act(c.bytes), c.logged);
  }
  // Ctrl+C and friends really were characters: the program is still there.
  EXPECT_FALSE(d.t.exited());
}

TEST(TerminalE2E, MouseReportsArriveAsMouseState) {
  Demo d(demo());
  ASSERT_TRUE(d.started());
  EXPECT_EQ(d.t.modes().mouse, VTERM_PROP_MOUSE_MOVE);  // all motion reported
  EXPECT_EQ(d.act(keys::mouse_move(10, 5)), "MOUSE 10 5 0");
  EXPECT_TRUE(d.t.wait_row(kStatusRow, "MOVES 1"));
  EXPECT_EQ(d.act(keys::mouse_press(10, 5)), "MOUSE 10 5 1");
  EXPECT_EQ(d.act(keys::mouse_release(10, 5)), "MOUSE 10 5 0");
  EXPECT_EQ(d.act(keys::mouse_press(11, 5, 2)), "MOUSE 11 5 2");  // right button
  EXPECT_EQ(d.act(keys::mouse_move(20, 6, 2)), "MOUSE 20 6 2");   // dragged
  EXPECT_EQ(d.act(keys::mouse_release(20, 6, 2)), "MOUSE 20 6 0");
  // Handler calls: the three moves, not the presses without motion.
  EXPECT_TRUE(d.t.wait_row(kStatusRow, "MOVES 3")) << d.t.row_text(kStatusRow);
}

TEST(TerminalE2E, PointerIsDrawnInvertedAndRestored) {
  Demo d(demo());
  ASSERT_TRUE(d.started());
  // Chart cells are attribute 7 (light grey on black): under the pointer
  // 7 ^ 0x77 = 0x70, black on light grey.
  d.act(keys::mouse_move(4, kChartRow + 1));
  ASSERT_TRUE(d.t.wait_until([&] { return d.t.cell(kChartRow + 1, 4).bg.is(7); }));
  EXPECT_TRUE(d.t.cell(kChartRow + 1, 4).fg.is(0));
  d.act(keys::mouse_move(6, kChartRow + 1));
  ASSERT_TRUE(d.t.wait_until([&] { return d.t.cell(kChartRow + 1, 6).bg.is(7); }));
  EXPECT_TRUE(d.t.cell(kChartRow + 1, 4).bg.is(0));
  EXPECT_TRUE(d.t.cell(kChartRow + 1, 4).fg.is(7));
  // Hidden: the cell comes back.
  d.act("H");
  ASSERT_TRUE(d.t.wait_until([&] { return d.t.cell(kChartRow + 1, 6).bg.is(0); }));
}

// The backend sends only the rows that changed since the last update: a cell
// written straight into the text memory, a pointer that leaves a row where
// nothing else changes, and a change of every cell all have to arrive.
TEST(TerminalE2E, EveryChangedRowArrives) {
  Demo d(demo());
  ASSERT_TRUE(d.started());
  // X writes one cell (column 40, row 12) directly, with no console output
  // and no log line: nothing else on the screen changes.
  std::string fg_row = d.t.row_text(kFgRow);
  d.t.send("X");
  ASSERT_TRUE(d.t.wait_until([&] { return d.t.glyph(kFgRow, 39) == U'x'; })) << d.t.screen_text();
  d.t.send("X");
  ASSERT_TRUE(d.t.wait_until([&] { return d.t.glyph(kFgRow, 39) == U'o'; })) << d.t.screen_text();
  EXPECT_EQ(d.t.row_text(kFgRow), fg_row + std::string(39 - fg_row.size(), ' ') + "o");

  // The pointer from one chart row to another: the row it leaves changes
  // only by the pointer's going.
  d.act(keys::mouse_move(4, kChartRow + 1));
  ASSERT_TRUE(d.t.wait_until([&] { return d.t.cell(kChartRow + 1, 4).bg.is(7); }));
  d.act(keys::mouse_move(8, kChartRow + 5));
  ASSERT_TRUE(d.t.wait_until([&] { return d.t.cell(kChartRow + 5, 8).bg.is(7); }));
  EXPECT_TRUE(d.t.cell(kChartRow + 1, 4).bg.is(0));
  EXPECT_TRUE(d.t.cell(kChartRow + 1, 4).fg.is(7));

  // F rewrites every cell directly: each one shows its new glyph and colour
  // (the pointer's cell inverted).
  d.t.send("F");
  auto want_ch = [](int row, int col) { return static_cast<char32_t>('A' + (col + 1 + row + 1 + 1) % 26); };
  ASSERT_TRUE(d.t.wait_until([&] {
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < 80; ++col)
        if (d.t.glyph(row, col) != want_ch(row, col)) return false;
    return true;
  })) << d.t.screen_text();
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      int fg = 1 + (col + 1 + 1) % 15;
      e2e::Cell c = d.t.cell(row, col);
      bool under_pointer = row == kChartRow + 5 && col == 8;
      int want_fg = under_pointer ? fg ^ 7 : fg;
      int want_bg = under_pointer ? 7 : 0;
      ASSERT_TRUE(c.fg.is(ansi(want_fg)) && c.bg.is(ansi(want_bg)))
          << "row " << row << " col " << col << ": fg index " << c.fg.index << ", bg index " << c.bg.index;
    }
}

TEST(TerminalE2E, TextCursorFollowsShapeAndPosition) {
  Demo d(demo());
  ASSERT_TRUE(d.started());
  ASSERT_TRUE(d.t.wait_until([&] { return d.t.cursor() == std::make_pair(24, 0); }));
  EXPECT_TRUE(d.t.modes().cursor_visible);
  d.act("N");
  EXPECT_TRUE(d.t.wait_until([&] { return !d.t.modes().cursor_visible; }));
  d.act("M");
  EXPECT_TRUE(d.t.wait_until([&] { return d.t.modes().cursor_visible; }));
}

// Every way out leaves the terminal as it was.
TEST(TerminalE2E, TerminalIsGivenBackOnEveryWayOut) {
  struct Case {
    const char* name;
    const char* key;  // sent to the demo, or null
    int signal;       // sent to the demo, or 0
    int status;       // expected exit status, -1 for death by signal
  } cases[] = {
      {"quit", "Q", 0, 1},
      {"SIGTERM", nullptr, SIGTERM, 1},
      {"SIGHUP", nullptr, SIGHUP, 1},
      {"SIGINT", nullptr, SIGINT, 1},
      {"abort", "A", 0, -1},
      {"SIGSEGV", nullptr, SIGSEGV, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Demo d(demo());
    ASSERT_TRUE(d.started());
    ASSERT_TRUE(d.t.modes().altscreen);
    EXPECT_FALSE(d.t.line_modes().c_lflag & ISIG);
    EXPECT_FALSE(d.t.line_modes().c_iflag & IXON);
    std::size_t before = d.t.bytes_received();
    if (c.key) d.t.send(c.key);
    if (c.signal) d.t.kill_signal(c.signal);
    ASSERT_TRUE(d.t.wait_exit());
    EXPECT_EQ(d.t.status(), c.status);
    std::string tail = d.t.output().substr(before);
    for (const char* seq : {"\x1b[?1000l", "\x1b[?1002l", "\x1b[?1003l", "\x1b[?1006l", "\x1b[?25h", "\x1b[?1049l"})
      EXPECT_NE(tail.find(seq), std::string::npos) << "missing " << (seq + 1);
    e2e::Modes m = d.t.modes();
    EXPECT_FALSE(m.altscreen);
    EXPECT_TRUE(m.cursor_visible);
    EXPECT_EQ(m.mouse, 0);
    struct termios tio = d.t.line_modes();
    EXPECT_TRUE(tio.c_lflag & ICANON);
    EXPECT_TRUE(tio.c_lflag & ECHO);
    EXPECT_TRUE(tio.c_lflag & ISIG);
  }
}

TEST(TerminalE2E, NoMouseMessageAfterTheTerminalIsGivenBack) {
  Demo d(demo("vt100"));
  ASSERT_TRUE(d.started());
  std::size_t before = d.t.bytes_received();
  d.t.send("Q");
  ASSERT_TRUE(d.t.wait_exit());
  std::string tail = d.t.output().substr(before);
  EXPECT_EQ(tail.find("\x1b[?1000"), std::string::npos);  // never touched on a terminal without a mouse
  std::size_t msg = tail.find("tunelog_console_demo: no mouse");
  ASSERT_NE(msg, std::string::npos);
  EXPECT_EQ(tail.find('\x1b', msg), std::string::npos);  // after the screen was given back
  EXPECT_TRUE(d.t.wait_text("no mouse"));    // and visible
}

TEST(TerminalE2E, TooSmallTerminalShowsNoticeAndRedrawsWhenEnlarged) {
  e2e::Options o = demo("xterm-256color", 20, 70);
  o.honour_resize = false;  // like kitty or tmux
  Demo d(o);
  ASSERT_TRUE(d.t.wait_text("TUNELOG needs a terminal of 80 x 23.")) << d.t.screen_text();
  EXPECT_TRUE(d.t.wait_text("This one is 70 x 20."));
  ASSERT_EQ(d.t.size_requests().size(), 1u);
  EXPECT_EQ(d.t.size_requests()[0], std::make_pair(25, 80));
  // Keys are still taken while it is too small.
  d.t.send("a");
  d.t.resize(22, 75);
  EXPECT_TRUE(d.t.wait_text("This one is 75 x 22."));
  EXPECT_EQ(d.t.size_requests().size(), 1u);  // asked once only
  d.t.resize(25, 80);
  ASSERT_TRUE(d.t.wait_row(kTitleRow, "CONSOLE DEMO")) << d.t.screen_text();
  EXPECT_TRUE(d.t.wait_row(kLastLogRow, "KEY 97"));
  EXPECT_EQ(d.t.glyph(kFgRow, 0), U'A');
}

TEST(TerminalE2E, TooSmallTerminalThatHonoursTheRequestIsResized) {
  Demo d(demo("xterm-256color", 24, 80));
  ASSERT_TRUE(d.started()) << d.t.screen_text();
  EXPECT_EQ(d.t.rows(), 25);
  EXPECT_EQ(d.t.row_text(kTitleRow), "CONSOLE DEMO buttons=3 mode=3 rows=25");
}

TEST(TerminalE2E, FiftyRowModeAsksForRoomAndGivesItBack) {
  Demo d(demo());
  ASSERT_TRUE(d.started());
  d.t.send("5");
  ASSERT_TRUE(d.t.wait_row(kTitleRow, "rows=50")) << d.t.screen_text();
  ASSERT_EQ(d.t.rows(), 50);
  ASSERT_GE(d.t.size_requests().size(), 1u);
  EXPECT_EQ(d.t.size_requests().back(), std::make_pair(50, 80));
  d.t.send("2");
  ASSERT_TRUE(d.t.wait_row(kTitleRow, "rows=25"));
  ASSERT_TRUE(d.t.wait_until([&] { return d.t.rows() == 25; }));
  EXPECT_EQ(d.t.size_requests().back(), std::make_pair(25, 80));
}

TEST(TerminalE2E, ResizeRepaintsWholeScreen) {
  e2e::Options o = demo();
  o.honour_resize = false;
  Demo d(o);
  ASSERT_TRUE(d.started());
  d.t.resize(30, 100);
  ASSERT_TRUE(d.t.wait_until([&] {
    return d.t.row_text(kTitleRow).rfind("CONSOLE DEMO", 0) == 0 && d.t.glyph(kFgRow, 30) == U'P';
  }));
  d.t.resize(20, 60);
  ASSERT_TRUE(d.t.wait_text("This one is 60 x 20."));
  d.t.resize(25, 80);
  // The whole screen comes back, not only what changed meanwhile (nothing).
  EXPECT_TRUE(d.t.wait_until([&] {
    return d.t.row_text(kTitleRow).rfind("CONSOLE DEMO", 0) == 0 && d.t.glyph(kFgRow, 30) == U'P' &&
           d.t.cell(kBgRow, 2).bg.is(4) && d.t.row_text(kStatusRow).rfind("EVENTS 0", 0) == 0;
  })) << d.t.screen_text();
}

// SIGTSTP from another process: the terminal is given back before the stop
// and taken again, whole, afterwards.  (Started by this harness, the demo's
// process group has no job-control shell above it, so the kernel discards
// the stop itself and the demo takes the terminal back at once.)
TEST(TerminalE2E, StopSignalGivesTerminalBackAndTakesItAgain) {
  Demo d(demo());
  ASSERT_TRUE(d.started());
  std::size_t before = d.t.bytes_received();
  d.t.kill_signal(SIGTSTP);
  auto tail = [&] { return d.t.output().substr(before); };
  ASSERT_TRUE(d.t.wait_until([&] { return tail().find("\x1b[?1049h") != std::string::npos; })) << tail();
  std::string out = tail();
  std::size_t off = out.find("\x1b[?1049l"), on = out.find("\x1b[?1049h");
  ASSERT_NE(off, std::string::npos);
  EXPECT_LT(off, on);
  EXPECT_LT(out.find("\x1b[?1000l"), on);
  EXPECT_LT(out.find("\x1b[?25h"), on);
  ASSERT_TRUE(d.t.wait_until([&] {
    return d.t.modes().altscreen && d.t.modes().mouse == VTERM_PROP_MOUSE_MOVE &&
           d.t.row_text(kTitleRow).rfind("CONSOLE DEMO", 0) == 0 && d.t.glyph(kFgRow, 30) == U'P';
  })) << d.t.screen_text();
  EXPECT_FALSE(d.t.line_modes().c_lflag & ISIG);
  EXPECT_EQ(d.act("k"), "KEY 107");
}

// A stop that cannot be caught (SIGSTOP), then SIGCONT: whatever happened to
// the terminal meanwhile, the screen is taken again and repainted whole.
TEST(TerminalE2E, ContinueAfterStopRepaintsWholeScreen) {
  Demo d(demo());
  ASSERT_TRUE(d.started());
  d.t.kill_signal(SIGSTOP);
  ASSERT_TRUE(d.t.wait_until([&] { return d.t.stopped(); }));
  // Someone else used the terminal meanwhile: normal screen, scribbled on.
  std::string scribble = "\x1b[?1049l\x1b[?1000l\x1b[?1006lhello";
  // (Fed to the emulator as if the shell had written it.)
  d.t.feed_emulator(scribble);
  ASSERT_FALSE(d.t.modes().altscreen);
  d.t.kill_signal(SIGCONT);
  ASSERT_TRUE(d.t.wait_until([&] {
    return d.t.modes().altscreen && d.t.modes().mouse == VTERM_PROP_MOUSE_MOVE &&
           d.t.row_text(kTitleRow).rfind("CONSOLE DEMO", 0) == 0 && d.t.glyph(kFgRow, 30) == U'P' &&
           d.t.row_text(kStatusRow).rfind("EVENTS 0", 0) == 0;
  })) << d.t.screen_text();
  EXPECT_EQ(d.act("k"), "KEY 107");
}

TEST(TerminalE2E, ExcursionGivesTerminalBackAndRepaints) {
  Demo d(demo());
  ASSERT_TRUE(d.started());
  std::size_t before = d.t.bytes_received();
  EXPECT_EQ(d.act("T"), "KEY 84");
  ASSERT_TRUE(d.t.wait_until([&] { return d.t.modes().altscreen; }));
  ASSERT_TRUE(d.t.wait_row(kTitleRow, "CONSOLE DEMO"));
  std::string tail = d.t.output().substr(before);
  std::size_t left = tail.find("\x1b[?1049l"), line = tail.find("EXCURSION"), back = tail.rfind("\x1b[?1049h");
  ASSERT_NE(line, std::string::npos);
  EXPECT_LT(left, line);
  EXPECT_LT(line, back);
  EXPECT_LT(tail.find("\x1b[?1000l"), line);
  EXPECT_EQ(d.t.modes().mouse, VTERM_PROP_MOUSE_MOVE);
}

// The real entry point without a terminal to take.
TEST(TerminalE2E, NoTerminalIsSaidPlainly) {
  struct Case {
    const char* name;
    const char* term;
  } cases[] = {
      {"TERM unset", ""},
      {"unknown TERM", "no-such-terminal-type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Options o;
    o.binary = TUNELOG_BINARY;
    o.term = c.term;
    Terminal t(o);
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 1);
    EXPECT_NE(t.output().find("tunelog: cannot start without a terminal"), std::string::npos) << t.output();
    EXPECT_EQ(t.output().find("\x1b[?1049h"), std::string::npos);
  }
}

// Under a limit of open files (ulimit -n) that leaves no room for the
// terminal's description or the signal pipe, the reason given is that:
// not an unknown terminal type, nor a terminal missing.
TEST(TerminalE2E, NoRoomForFilesIsSaidAsSuch) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own before the program runs";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own before the program runs";
#endif
#endif
  for (const char* limit : {"4", "5"}) {
    SCOPED_TRACE(std::string("ulimit -n ") + limit);
    e2e::Options o;
    o.binary = "/bin/sh";
    // Only the terminal's three descriptors are passed on, whatever the
    // test runner left open.
    o.args = {"-c", std::string("for fd in 3 4 5 6 7 8 9; do eval \"exec $fd>&-\"; done; ulimit -n ") + limit +
                        "; exec " + TUNELOG_BINARY};
    Terminal t(o);
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 1);
    EXPECT_NE(t.output().find("tunelog: cannot start: cannot open files (Too many open files)"), std::string::npos)
        << t.output();
    EXPECT_EQ(t.output().find("without a terminal"), std::string::npos) << t.output();
  }
}

TEST(TerminalE2E, NotATerminalIsSaidPlainly) {
  std::string cmd = std::string(TUNELOG_BINARY) + " </dev/null 2>&1 | cat";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  int st = pclose(p);
  EXPECT_EQ(out, "tunelog: cannot start without a terminal: standard input and output must be a terminal\n");
  (void)st;
}

// A direct-colour terminal takes colour numbers as RGB values: the PC
// palette goes as RGB there (bright colours as numbers 8-15 would be
// near-black RGB).  libvterm 0.1.4 misreads the colon form that the
// terminfo entry sends (38:2::r:g:b), so the bytes are checked.
TEST(TerminalE2E, DirectColourTerminalGetsThePcPaletteAsRgb) {
  Demo d(demo("xterm-direct"));
  ASSERT_TRUE(d.started());
  struct Case {
    int pc;
    const char* sgr;
  } cases[] = {{1, "\x1b[38:2::0:0:170m\x1b[40mB"},     {4, "\x1b[38:2::170:0:0m\x1b[40mE"},
               {6, "\x1b[38:2::170:85:0m\x1b[40mG"},    {9, "\x1b[38:2::85:85:255m\x1b[40mJ"},
               {14, "\x1b[38:2::255:255:85m\x1b[40mO"}, {15, "\x1b[38:2::255:255:255m\x1b[40mP"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("foreground " + std::to_string(c.pc));
    EXPECT_NE(d.t.output().find(c.sgr), std::string::npos);
  }
  EXPECT_TRUE(d.t.cell(kFgRow, 0).fg.is(0));  // black is colour 0 either way
}

// Without a UTF-8 locale the glyphs come from the terminal's line-drawing
// set or plain ASCII, never as raw 8-bit bytes.
TEST(TerminalE2E, NonUtf8LocaleFallsBackToLineDrawingAndAscii) {
  e2e::Options o = demo();
  o.lang = "C";
  Demo d(o);
  ASSERT_TRUE(d.started());
  struct Case {
    int byte;
    char32_t glyph;
  } cases[] = {{'A', U'A'}, {201, U'┌'}, {205, U'─'}, {186, U'│'}, {176, U'▒'}, {1, U'?'}, {130, U'?'}};
  for (const Case& c : cases) {
    SCOPED_TRACE("byte " + std::to_string(c.byte));
    EXPECT_EQ(d.t.glyph(kChartRow + c.byte / 32, 2 * (c.byte % 32)), c.glyph);
  }
}

// The screen's next-to-last row changes on every key here (the event
// counter), with no repaint: a terminal one or two rows short must keep it
// off its last row, which shows the screen's last, and show the log and the
// title where they belong.
TEST(TerminalE2E, ATerminalOneOrTwoRowsShortKeepsItsLastRowForTheScreensLast) {
  for (int rows : {24, 23}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    e2e::Options o = demo("xterm-256color", rows, 80);
    o.honour_resize = false;
    Demo d(o);
    ASSERT_TRUE(d.t.wait_row(kTitleRow, "CONSOLE DEMO")) << d.t.screen_text();
    d.t.pump(300);
    int log_row = rows == 24 ? kLastLogRow : kLastLogRow - 1;  // screen row 23, one up past row 2
    for (const char* key : {"a", "b"}) {
      d.t.send(key);
      std::string want = std::string("KEY ") + std::to_string(static_cast<int>(key[0]));
      ASSERT_TRUE(d.t.wait_row(log_row, want)) << d.t.screen_text();
      d.t.pump(300);
      EXPECT_EQ(d.t.row_text(rows - 1), "") << d.t.screen_text();
      EXPECT_EQ(d.t.screen_text().find("EVENTS"), std::string::npos) << d.t.screen_text();
      EXPECT_NE(d.t.row_text(kTitleRow).find("CONSOLE DEMO"), std::string::npos) << d.t.screen_text();
    }
    d.t.send("Q");
    ASSERT_TRUE(d.t.wait_exit());
  }
}
