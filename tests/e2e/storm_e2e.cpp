// Key storm: the real tunelog binary in the terminal emulator gets thousands
// of random keys, escape sequences (whole and cut short), UTF-8 and invalid
// bytes, terminal replies and SGR mouse reports, in one of the runs with
// the terminal resized now and then as well.  It must stay alive, still
// draw the whole main screen and take keys afterwards, and leave the saved
// channel file as it was.
//
// Left out of the stream, so that the run cannot leave the program: F9 (the
// command shell) in all its forms, the letter y (the yes to "Do you want to
// exit?" and to "Overwrite existing file?"), and any mouse report that would
// hold the left button on the bar's "ESC-Quit" or inside the dialog box
// (its Yes).  Esc itself stays in: the exit question it opens is only ever
// answered no.  F1's question is answered no the same way; should a print
// start all the same, it goes to a stand-in "lp" that fails, so "Printer not
// ready" shows and the next key closes it.
#include <gtest/gtest.h>
#include <signal.h>
#include <vterm.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "e2e/tunelog_run.h"

namespace {

using e2e::Terminal;
namespace keys = e2e::keys;

// Keys as terminals send them.  No F9 (ESC [ 20 ~ and its modified forms).
const char* const kSequences[] = {
    // cursor and editing keys, CSI and SS3 forms, the several Home/End forms
    "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1bOA", "\x1bOB", "\x1bOC", "\x1bOD", "\x1b[H", "\x1b[F", "\x1bOH",
    "\x1bOF", "\x1b[1~", "\x1b[4~", "\x1b[7~", "\x1b[8~", "\x1b[2~", "\x1b[3~", "\x1b[5~", "\x1b[6~", "\x1b[Z",
    // F1-F8, F10-F12
    "\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~", "\x1b[15~", "\x1b[17~",
    "\x1b[18~", "\x1b[19~", "\x1b[21~", "\x1b[23~", "\x1b[24~", "\x1b[[A", "\x1b[[B", "\x1b[[C", "\x1b[[D",
    "\x1b[[E",
    // with modifiers
    "\x1b[1;2P", "\x1b[1;5Q", "\x1b[1;3R", "\x1b[1;2A", "\x1b[1;5B", "\x1b[1;3C", "\x1b[1;5D", "\x1b[1;5H",
    "\x1b[1;5F", "\x1b[5;5~", "\x1b[6;5~", "\x1b[15;2~", "\x1b[17;5~", "\x1b[18;3~", "\x1b[21;2~", "\x1b[3;5~",
    "\x1bO2P", "\x1b[5^", "\x1b[6@", "\x1b[a", "\x1bOd",
    // the channel keys: mark, move, copy, cut, paste
    "\x1b[1;2B", "\x1b[1;3A", "\x1b[1;3B", "\x1b[2;5~", "\x1b[2;2~", "\x1b[3;2~", "\x1b[b", "\x03", "\x18", "\x16",
    // Alt + keys, the keypad in application mode
    "\x1b" "a", "\x1b" "x", "\x1b" "Q", "\x1b" "1", "\x1b" "0", "\x1b" "-", "\x1b" "=", "\x1b" "p", "\x1b\x1b[A",
    "\x1b" "h", "\x1b" "m",
    "\x1bOM", "\x1bOj", "\x1bOp", "\x1bOq", "\x1bOX",
    // unknown keys and replies: swallowed whole
    "\x1b[99~", "\x1b[1;9Z", "\x1b[12;40R", "\x1b[?1;2c", "\x1b[>0;276;0c", "\x1b]11;rgb:0000/0000/0000\x07",
    "\x1bP1$r0m\x1b\\", "\x1b[I", "\x1b[O", "\x1b[200~pasted text\x1b[201~", "\x1b[0n", "\x1b[:1m",
};

// The cells where the left button must not be held: the bar's "ESC-Quit"
// (mouse row 24, columns 67-74) and the dialog box with its Yes (rows
// 10-13, columns 25-53 on the screen), each with a cell to spare.
bool danger(int col, int row) {
  if (row == 24 && col >= 66 && col <= 75) return true;
  return row >= e2e::kBoxTop - 1 && row <= e2e::kBoxBottom + 1 && col >= e2e::kBoxLeft - 1 &&
         col <= e2e::kBoxRight + 1;
}

struct Storm {
  explicit Storm(std::uint32_t seed) : rng(seed) {}

  int pick(int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); }

  // Characters a user types: printable ASCII without y / Y.
  std::string printable(int n) {
    std::string s;
    while (static_cast<int>(s.size()) < n) {
      char c = static_cast<char>(32 + pick(95));
      if (c != 'y' && c != 'Y') s += c;
    }
    return s;
  }

  // Control characters, Esc excepted: Tab, Enter, Backspace (8 and 127),
  // Ctrl+Enter (10), NUL, Ctrl+C, Ctrl+Z, Ctrl+S, Ctrl+\ and the rest.
  std::string control() {
    static const char kCommon[] = {9, 13, 13, 8, 127, 10, 0, 3, 26, 19, 28, 17};
    std::string s;
    if (pick(2)) {
      s += kCommon[pick(sizeof kCommon)];
    } else {
      int c = pick(32);
      s += static_cast<char>(c == 27 ? 1 : c);
    }
    return s;
  }

  // UTF-8 characters (with and without a code page 437 byte) and broken
  // encodings.
  std::string utf8() {
    static const char32_t kChars[] = {U'é', U'ü', U'░', U'╔', U'█', U'π', U'☺', U'→', U'€', U'中', U'😀', U'\u00a0'};
    switch (pick(6)) {
      case 0:
      case 1: return e2e::utf8(kChars[pick(std::size(kChars))]);
      case 2: return std::string(1, static_cast<char>(0x80 + pick(128)));              // a stray byte
      case 3: return e2e::utf8(kChars[pick(std::size(kChars))]).substr(0, 1) + "a";  // cut short
      case 4: return pick(2) ? "\xc0\x80" : "\xed\xa0\x80";                           // overlong, surrogate
      default: return "\xf4\x90\x80\x80";                                               // above U+10FFFF
    }
  }

  // One SGR mouse report; the left button is never left held on a danger
  // cell (a report there is always a motion with no button held).
  std::string mouse() {
    int col = pick(80), row = pick(25);
    if (danger(col, row)) return keys::mouse_move(col, row, -1);
    switch (pick(6)) {
      case 0: return keys::mouse_press(col, row, pick(3));
      case 1: return keys::mouse_release(col, row, pick(3));
      case 2: return keys::mouse_move(col, row, pick(3));
      case 3: return keys::mouse_move(col, row, -1);
      case 4: return keys::mouse_press(col, row, 0) + keys::mouse_release(col, row, 0);  // a click
      default: return "\x1b[<64;" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + "M";  // wheel
    }
  }

  std::string sequence() { return kSequences[pick(std::size(kSequences))]; }

  // A sequence cut short: some of its first bytes.  The caller waits past
  // the Esc delay and then sends a final byte of no meaning ('q'), so that
  // even a late read cannot join the rest of the stream onto it.
  std::string cut() {
    std::string s = pick(3) ? sequence() : mouse();
    if (s.size() < 2) return "\x1b";
    return s.substr(0, 1 + pick(static_cast<int>(s.size()) - 1));
  }

  std::mt19937 rng;
};

std::string visible(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == 27) out += "\\e";
    else if (c < 32 || c >= 127) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      out += b;
    } else out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

struct StormCase {
  const char* name;
  std::uint32_t seed;
  bool resizes;  // the terminal resized now and then, too small included
};

class TunelogStormE2E : public testing::TestWithParam<StormCase> {};

TEST_P(TunelogStormE2E, RandomInputLeavesTheProgramWholeAndTheFileUntouched) {
  const std::uint32_t kSeed = GetParam().seed;
  const bool kResize = GetParam().resizes;
  constexpr int kChunks = 4000;
  e2e::Scratch dir;
  dir.copy_sample("default.frq");
  dir.copy_sample("code.dat");
  const std::string saved = dir.read_file("default.frq");
  ASSERT_FALSE(saved.empty());
  std::filesystem::create_directory(dir.file("bin"));
  dir.write_file("bin/lp", "#!/bin/sh\nexit 1\n", true);

  e2e::Options o = e2e::tunelog_in(dir);
  o.env = {{"PATH", dir.file("bin").string() + ":/usr/bin:/bin"}};
  Terminal t(o);
  ASSERT_TRUE(e2e::reach_main_screen(t)) << t.screen_text();

  Storm storm(kSeed);
  std::deque<std::string> recent;  // the last chunks, shown on failure
  auto sent = [&] {
    std::string s;
    for (const std::string& c : recent) s += "  " + visible(c) + "\n";
    return s;
  };
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kChunks && !t.exited(); ++i) {
    std::string chunk;
    bool cut = false;
    switch (storm.pick(20)) {
      case 0: case 1: case 2: case 3: case 4: case 5: chunk = storm.printable(1 + storm.pick(8)); break;
      case 6: case 7: case 8: chunk = storm.control(); break;
      case 9: case 10: case 11: case 12: chunk = storm.sequence(); break;
      case 13: chunk = storm.cut(); cut = true; break;
      case 14: chunk = storm.utf8(); break;
      default: chunk = storm.mouse(); break;
    }
    if (kResize && storm.pick(150) == 0) {
      // Rows x columns: larger, too small, the 50 rows of the dual view.
      static const std::pair<int, int> kSizes[] = {{25, 80}, {24, 80},  {30, 100}, {20, 60},
                                                   {50, 80}, {60, 132}, {25, 79}};
      auto [r, c] = kSizes[storm.pick(std::size(kSizes))];
      t.resize(r, c);
      recent.push_back("<resize " + std::to_string(c) + "x" + std::to_string(r) + ">");
    }
    t.send(chunk);
    recent.push_back(chunk);
    if (cut) {
      // Half the time past the Esc delay, so that the program decides on
      // the broken sequence alone; then a final byte of no meaning, which
      // ends whatever it might still be in.
      if (storm.pick(2)) t.pump(45);
      t.send("q");
      recent.back() += "|q";
    } else {
      t.pump(1);
    }
    if (recent.size() > 40) recent.pop_front();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_FALSE(t.exited()) << "the program ended (status " << t.status() << ", signal " << t.term_signal()
                           << ") after:\n" << sent() << t.screen_text();

  // Close whatever is open with keys that leave nothing: n answers a
  // question, Enter ends an input box, any key closes a notice or a
  // search result, a right click leaves the dual view.
  if (kResize) t.resize(25, 80);
  bool whole = false;
  for (int round = 0; round < 60 && !whole && !t.exited(); ++round) {
    t.send(keys::mouse_press(10, 5, 2) + keys::mouse_release(10, 5, 2) + keys::mouse_move(10, 5, -1));
    for (int k = 0; k < 10; ++k) t.send("n\r");
    whole = t.wait_until([&] { return e2e::main_screen(t); }, 300);
  }
  ASSERT_FALSE(t.exited()) << "the program ended while closing:\n" << sent();
  ASSERT_TRUE(whole) << "no whole main screen after the storm:\n" << t.screen_text() << "\nlast sent:\n" << sent();

  // It still takes keys: Home puts the bar on the bank's channel 1.
  t.send(keys::kHome);
  EXPECT_TRUE(t.wait_until([&] {
    return e2e::main_screen(t) && e2e::bar_row(t, [](const e2e::Cell& c) { return c.bg.is(4); }) == 3;
  })) << t.screen_text();

  EXPECT_EQ(dir.read_file("default.frq"), saved) << "the saved channel file changed";

  // And it still quits the usual way (the question names unsaved changes
  // where the storm left any).
  t.send(keys::kEsc);
  ASSERT_TRUE(t.wait_until([&] {
    return e2e::main_screen(t, "Do you want to exit?") || e2e::main_screen(t, e2e::kExitUnsaved);
  })) << t.screen_text();
  t.send("y");
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(t.status(), 1);
  RecordProperty("storm_seconds", std::to_string(seconds));
  // The storm went through the screens, not only the main one.
  auto times = [&](const char* what) {
    std::size_t n = 0;
    for (std::size_t p = t.output().find(what); p != std::string::npos; p = t.output().find(what, p + 1)) ++n;
    return n;
  };
  int shown = 0;
  for (const char* what : {"Do you want to exit?", e2e::kExitUnsaved, "Overwrite existing file?", "Open default file?", "DUALVIEW MODE",
                           "Print report to printer?", "Enter frequency:", "Enter code number", "End of Search"}) {
    std::size_t n = times(what);
    if (n > 0) ++shown;
    std::printf("%-28s %zu\n", what, n);
  }
  EXPECT_GE(shown, 5) << "the storm reached few of the program's boxes and screens";
  std::printf("storm: %.1f s, %zu bytes out\n", seconds, t.output().size());
}

INSTANTIATE_TEST_SUITE_P(Storms, TunelogStormE2E,
                         testing::Values(StormCase{"keys_and_mouse", 20261222, false},
                                         StormCase{"with_resizes", 8, true}),
                         [](const testing::TestParamInfo<StormCase>& param_info) { return param_info.param.name; });
