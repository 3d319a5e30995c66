// Helpers for end-to-end tests of the real tunelog binary: a scratch
// working directory, the options to start it there, the way from the title
// screen to the main screen, what a whole main screen looks like in the
// terminal emulator, whole-screen snapshots of glyphs and colours, and a
// stand-in `lp` to print to.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/vterm_terminal.h"
#include "harness/scratch.h"
#include "harness/report_expected.h"

namespace e2e {

// A directory of its own for each run: the program reads and writes its
// files in the current directory.
using Scratch = scratch::ScratchDir;
using scratch::read_file;
using scratch::write_file;

inline Options tunelog_in(const Scratch& dir, std::string term = "xterm-256color") {
  Options o;
  o.binary = TUNELOG_BINARY;
  o.cwd = dir.path().string();
  o.term = std::move(term);
  return o;
}

// A channel file of 400 records: the description and frequency text given
// for a channel by its number, every other channel empty with 0.000000.
inline std::string channel_file(const std::map<int, std::pair<std::string, std::string>>& records) {
  std::string s;
  for (int n = 1; n <= 400; ++n) {
    auto it = records.find(n);
    if (it == records.end()) s += "\n0.000000\n";
    else s += it->second.first + "\n" + it->second.second + "\n";
  }
  return s;
}

// Something of that name is there (a file or anything else).
inline bool file_exists(const std::filesystem::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The test's own PATH with `dir` in front.
inline std::string path_with(const Scratch& dir) {
  const char* path = std::getenv("PATH");
  return dir.path().string() + ":" + (path ? path : "/usr/bin:/bin");
}

// A stand-in `lp` in `bin`: a shell script that sets $dir to `bin`, then
// runs `body`.
inline void install_lp(const Scratch& bin, const std::string& body) {
  bin.write_file("lp", "#!/bin/sh\ndir=\"" + bin.path().string() + "\"\n" + body, true);
}

// An lp body that keeps its arguments (one a line) in "args" and its input
// in "job", which appears only once whole, then ends with `ending` (shell
// commands).
inline std::string lp_keeping_job(const std::string& ending = "exit 0") {
  return "printf '%s\\n' \"$@\" > \"$dir/args\"\n"
         "cat > \"$dir/job.part\"\n"
         "mv \"$dir/job.part\" \"$dir/job\"\n" +
         ending + "\n";
}

// The report's date line for a moment, in UTC (the tests set TZ) and the
// English names it always uses.
inline std::string date_line(std::time_t t) {
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y\n", &utc);
  return text;
}

// The box of the dialogs and input boxes: screen rows 10 to 13, columns
// 25 to 53 (0-based 9-12, 24-52).
constexpr int kBoxTop = 9, kBoxBottom = 12, kBoxLeft = 24, kBoxRight = 52;

// The text of cells [col, col + n) of a row, blanks as spaces.
inline std::string cells(const Terminal& t, int row, int col, int n) {
  std::string s;
  for (int c = col; c < col + n; ++c) {
    char32_t g = t.glyph(row, c);
    s += utf8(g == 0 ? U' ' : g);
  }
  return s;
}

// `bottom`: the box's last row, one lower for a question of two lines.
inline bool in_box(int r, int c, int bottom = kBoxBottom) {
  return r >= kBoxTop && r <= bottom && c >= kBoxLeft && c <= kBoxRight;
}

// The dialogs' shadow, one row below and one column right of the box.  It
// sets attribute 8, which a monochrome screen does not show at all.
inline bool in_shadow(int r, int c, int bottom = kBoxBottom) {
  return (r == bottom + 1 && c >= kBoxLeft + 2 && c <= kBoxRight + 1) ||
         (c == kBoxRight + 1 && r >= kBoxTop + 1 && r <= bottom + 1);
}

// The main screen, whole: the double frame with the title and bank label,
// the column headers, 20 numbered rows in each half for the bank shown, the
// scroll bar and the function-key bar.  With `box_text`, a box showing that
// text stands in the dialog rectangle and everything around it is whole;
// without, no box is drawn over any of the screen.
inline bool main_screen(const Terminal& t, const char* box_text = nullptr) {
  if (t.rows() < 25 || t.cols() < 80) return false;
  if (t.glyph(0, 0) != U'╔' || t.glyph(0, 79) != U'╗' || t.glyph(24, 0) != U'╚' || t.glyph(24, 79) != U'╝')
    return false;
  std::string top = t.row_text(0);
  if (top.find("TUNELOG v.1.1") == std::string::npos || top.find("Bank ") == std::string::npos) return false;
  if (t.row_text(24).find("F1-Print F2-Save F3-Open F4-DualView F5-Sort F6-Code F7-Search ESC-Quit") ==
      std::string::npos)
    return false;
  if (t.row_text(2).find("CH   Description                 Freq  CH   Description") == std::string::npos)
    return false;
  if (t.glyph(2, 79) != U'▲' || t.glyph(22, 79) != U'▼') return false;
  // A question of two lines stands in a box one row taller.
  const int bottom = box_text && t.glyph(kBoxBottom, kBoxLeft) == U'║' && t.glyph(kBoxBottom + 1, kBoxLeft) == U'╚'
                         ? kBoxBottom + 1
                         : kBoxBottom;
  for (int r = 1; r <= 23; ++r) {
    if (t.glyph(r, 0) != U'║') return false;
    if ((r == 1 || r == 23) && t.glyph(r, 79) != U'║') return false;
    for (int c = 1; c <= 78; ++c) {
      if (box_text && in_box(r, c, bottom)) continue;
      char32_t g = t.glyph(r, c);
      if (g == U'╔' || g == U'╗' || g == U'╚' || g == U'╝') return false;  // a box still open
    }
  }
  if (box_text) {
    if (t.glyph(kBoxTop, kBoxLeft) != U'╔' || t.glyph(kBoxTop, kBoxRight) != U'╗' ||
        t.glyph(bottom, kBoxLeft) != U'╚' || t.glyph(bottom, kBoxRight) != U'╝')
      return false;
    bool found = false;
    for (int r = kBoxTop + 1; r < bottom; ++r)
      if (t.row_text(r).find(box_text) != std::string::npos) found = true;
    if (!found) return false;
  }
  // The channel numbers: "%4d." at columns 1-5 and 40-44, counting on from
  // the bank's first channel (those under a box left out).
  int base = std::atoi(cells(t, 3, 1, 4).c_str());
  if (base < 1 || base > 361 || (base - 1) % 40 != 0) return false;
  for (int i = 0; i < 20; ++i) {
    int r = 3 + i;
    char left[16], right[16];
    std::snprintf(left, sizeof left, "%4d.", base + i);
    std::snprintf(right, sizeof right, "%4d.", base + 20 + i);
    if (cells(t, r, 1, 5) != left) return false;
    if (box_text && (in_box(r, 40, bottom) || in_shadow(r, 40, bottom))) continue;
    if (cells(t, r, 40, 5) != right) return false;
  }
  return true;
}

// The dual view, whole: its frame and title over 50 rows, the two bank
// labels, and 40 numbered rows in each half.
inline bool dual_view(const Terminal& t) {
  if (t.rows() < 50 || t.cols() < 80) return false;
  if (t.glyph(0, 0) != U'╔' || t.glyph(0, 79) != U'╗' || t.glyph(49, 0) != U'╚' || t.glyph(49, 79) != U'╝')
    return false;
  if (t.row_text(0).find("DUALVIEW MODE") == std::string::npos) return false;
  std::string labels = t.row_text(3);
  if (labels.find("BANK ") == std::string::npos || labels.find("BANK ", labels.find("BANK ") + 5) == std::string::npos)
    return false;
  int base = std::atoi(cells(t, 6, 1, 4).c_str());
  if (base < 1 || (base - 1) % 40 != 0) return false;
  for (int i = 0; i < 40; ++i) {
    char left[16], right[16];
    std::snprintf(left, sizeof left, "%4d.", base + i);
    std::snprintf(right, sizeof right, "%4d.", base + 40 + i);
    if (cells(t, 6 + i, 1, 5) != left || cells(t, 6 + i, 40, 40).find(right) == std::string::npos) return false;
  }
  for (int r = 1; r <= 48; ++r)
    if (t.glyph(r, 0) != U'║' || t.glyph(r, 79) != U'║') return false;
  return true;
}

// Reads the program's output until it has been quiet for a moment, so that
// a snapshot holds a whole screen rather than part of an update.
inline void settle(Terminal& t) {
  for (int i = 0; i < 50; ++i) {
    std::size_t before = t.bytes_received();
    t.pump(100);
    if (t.bytes_received() == before) return;
  }
}

// Waits for the title screen and leaves it with a key.
inline bool leave_title_screen(Terminal& t, int timeout_ms = 5000) {
  if (!t.wait_text("TUNELOG FREQUENCY MANAGEMENT", timeout_ms)) return false;
  t.send("x");  // any key leaves the title screen
  return true;
}

// Starts the program and takes it past the title screen to the whole main
// screen (a terminal of 25 by 80 or more).
inline bool reach_main_screen(Terminal& t, int timeout_ms = 5000) {
  if (!leave_title_screen(t, timeout_ms)) return false;
  return t.wait_until([&] { return main_screen(t); }, timeout_ms);
}

// From the title screen to the main screen with bank 1 shown, on a
// terminal of any size: only its top and bottom rows are waited for, then
// the output until it is quiet.
inline ::testing::AssertionResult to_main_screen(Terminal& t) {
  if (!leave_title_screen(t)) return ::testing::AssertionFailure() << "no title screen:\n" << t.screen_text();
  if (!t.wait_row(0, "Bank  1") || !t.wait_row(24, "ESC-Quit"))
    return ::testing::AssertionFailure() << "no main screen:\n" << t.screen_text();
  settle(t);
  return ::testing::AssertionSuccess();
}

// F2 over a default.frq that this run has not loaded, and that holds
// channels the table would replace, asks once more before it saves; the
// tests that save over the sample to see the save itself answer y.
inline ::testing::AssertionResult overwrite_not_loaded(Terminal& t) {
  if (!t.wait_text("holds channels")) return ::testing::AssertionFailure() << t.screen_text();
  t.send("y");
  return ::testing::AssertionSuccess();
}

// The exit question's first line where the table holds work not saved (the
// question is two lines then).
constexpr const char* kExitUnsaved = "Exit without saving your";

// ESC and the exit question answered yes: the program ends.  `unsaved`: the
// table differs from what was last loaded or saved, and the question says so.
inline void quit_by_esc(Terminal& t, bool unsaved = false) {
  t.send(keys::kEsc);
  ASSERT_TRUE(t.wait_text(unsaved ? kExitUnsaved : "Do you want to exit?")) << t.screen_text();
  t.send("y");
  ASSERT_TRUE(t.wait_exit());
}

// Runs the program under a small perl stand-in for a job-control shell: it
// starts the program as a foreground job in a process group of its own,
// writes the job's id to "child.pid" in the working directory and ends with
// the program's status.  Each time the program stops, `on_stop` (perl, the
// job's id in $pid) runs before the stand-in waits again.
inline void under_job_control(Options& o, const std::string& on_stop = "") {
  o.binary = "/usr/bin/perl";
  o.args = {"-e", R"(
    use POSIX;
    $SIG{TTOU} = 'IGNORE';
    my $pid = fork();
    if ($pid == 0) {
      setpgid(0, 0);
      select(undef, undef, undef, 0.001) until tcgetpgrp(0) == getpgrp();
      exec @ARGV or POSIX::_exit(127);
    }
    setpgid($pid, $pid);
    tcsetpgrp(0, $pid);
    open(my $f, '>', 'child.pid'); print $f $pid; close($f);
    for (;;) {
      waitpid($pid, WUNTRACED) == $pid or POSIX::_exit(126);
      if (WIFSTOPPED(${^CHILD_ERROR_NATIVE})) {)" + on_stop + R"(
        next;
      }
      POSIX::_exit(WIFEXITED(${^CHILD_ERROR_NATIVE}) ? WEXITSTATUS(${^CHILD_ERROR_NATIVE}) : 125);
    }
  )", TUNELOG_BINARY};
}

// xterm's two Alt modes (1036 metaSendsEscape, 1039 altSendsEscape) as the
// program's output leaves them, kept the way xterm keeps them (libvterm has
// neither): set (h), reset (l), saved (s) and restored (r), one saved value
// a mode.  Each starts as the user's own value, "user"; a restore with
// nothing saved gives "unsaved".
struct AltModes {
  std::string meta = "user", alt = "user";
  bool operator==(const AltModes&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const AltModes& m) {
  return os << "meta " << m.meta << ", alt " << m.alt;
}
inline const AltModes kAltUsers{"user", "user"};
inline const AltModes kAltEscape{"on", "on"};

inline AltModes alt_modes(const std::string& out) {
  AltModes now;
  std::map<int, std::string> saved;
  for (std::size_t p = out.find("\x1b[?"); p != std::string::npos; p = out.find("\x1b[?", p + 1)) {
    std::size_t end = out.find_first_not_of("0123456789;", p + 3);
    if (end == std::string::npos) break;
    const char op = out[end];
    std::string params = out.substr(p + 3, end - p - 3);
    for (std::size_t q = 0; q <= params.size();) {
      std::size_t semi = params.find(';', q);
      if (semi == std::string::npos) semi = params.size();
      const int mode = std::atoi(params.substr(q, semi - q).c_str());
      q = semi + 1;
      std::string* value = mode == 1036 ? &now.meta : mode == 1039 ? &now.alt : nullptr;
      if (!value) continue;
      if (op == 'h') *value = "on";
      if (op == 'l') *value = "off";
      if (op == 's') saved[mode] = *value;
      if (op == 'r') *value = saved.count(mode) ? saved[mode] : "unsaved";
    }
  }
  return now;
}

// After the exit question answered yes: exit status 1, and the terminal
// given back (main screen, mouse reports off, cursor shown, the Alt modes
// as they were).
inline void expect_quit_and_given_back(const Terminal& t) {
  EXPECT_EQ(t.status(), 1);
  EXPECT_FALSE(t.modes().altscreen);
  EXPECT_EQ(t.modes().mouse, 0);
  EXPECT_TRUE(t.modes().cursor_visible);
  EXPECT_EQ(alt_modes(t.output()), kAltUsers);
}

// F1 answered yes, with lp_keeping_job in `bin` on PATH: waits for the job;
// its first heading must carry the date of a moment between F1 and the
// job's arrival, and the whole stream must be the report of `blocks` with
// that date.  The job's bytes go to `job` when given.
inline void print_by_f1(Terminal& t, const Scratch& bin, const report_expected::Blocks& blocks,
                        std::string* job = nullptr) {
  std::time_t t0 = std::time(nullptr);
  t.send(keys::F(1));
  ASSERT_TRUE(t.wait_text("Print report to printer?")) << t.screen_text();
  t.send("y");
  ASSERT_TRUE(t.wait_until([&] { return file_exists(bin.file("job")); })) << t.screen_text();
  std::time_t t1 = std::time(nullptr);

  std::string got = read_file(bin.file("job"));
  if (job) *job = got;
  std::string before_date = report_expected::heading(1, "");
  ASSERT_GT(got.size(), before_date.size() + 25);
  ASSERT_EQ(got.substr(0, before_date.size()), before_date);
  std::string date = got.substr(before_date.size(), 25);
  bool in_window = false;
  for (std::time_t s = t0; s <= t1; ++s) in_window = in_window || date == date_line(s);
  ASSERT_TRUE(in_window) << "date " << testing::PrintToString(date) << " not within " << date_line(t0) << " to "
                         << date_line(t1);

  std::string want = report_expected::stream(blocks, date);
  EXPECT_EQ(report_expected::first_difference(got, want), "equal");
  EXPECT_EQ(got.size(), want.size());
}

// Row (0-based) of the highlight bar: the one list row whose description
// field has the highlight's look.  -1 when no row or more than one has it.
inline int bar_row(const Terminal& t, const std::function<bool(const Cell&)>& is_bar) {
  int found = -1;
  for (int r = 3; r <= 22; ++r) {
    if (!is_bar(t.cell(r, 6)) && !is_bar(t.cell(r, 45))) continue;
    if (found >= 0) return -1;
    found = r;
  }
  return found;
}

inline bool same_colour(const Colour& a, const Colour& b) {
  return a.kind == b.kind && a.index == b.index && a.r == b.r && a.g == b.g && a.b == b.b;
}

inline bool same_cell(const Cell& a, const Cell& b) {
  auto blank = [](char32_t ch) { return ch == 0 ? U' ' : ch; };  // never written or erased
  return blank(a.ch) == blank(b.ch) && same_colour(a.fg, b.fg) && same_colour(a.bg, b.bg) && a.bold == b.bold &&
         a.reverse == b.reverse && a.blink == b.blink && a.underline == b.underline;
}

// Every cell of the screen, row by row, and the cursor.
struct Snapshot {
  int rows = 0, cols = 0;
  std::vector<Cell> cells;
  std::pair<int, int> cursor;
  bool cursor_visible = false;
  const Cell& at(int r, int c) const { return cells[static_cast<std::size_t>(r * cols + c)]; }
};

inline Snapshot snapshot(const Terminal& t) {
  Snapshot s;
  s.rows = t.rows();
  s.cols = t.cols();
  for (int r = 0; r < s.rows; ++r)
    for (int c = 0; c < s.cols; ++c) s.cells.push_back(t.cell(r, c));
  s.cursor = t.cursor();
  s.cursor_visible = t.modes().cursor_visible;
  return s;
}

// The cells only: "equal", or the first cell that differs.
inline std::string compare(const Snapshot& got, const Snapshot& want) {
  if (got.rows != want.rows || got.cols != want.cols)
    return "size " + std::to_string(got.rows) + "x" + std::to_string(got.cols) + " instead of " +
           std::to_string(want.rows) + "x" + std::to_string(want.cols);
  for (int r = 0; r < got.rows; ++r)
    for (int c = 0; c < got.cols; ++c)
      if (!same_cell(got.at(r, c), want.at(r, c)))
        return "cell row " + std::to_string(r) + " col " + std::to_string(c) + " differs: '" +
               utf8(got.at(r, c).ch) + "' instead of '" + utf8(want.at(r, c).ch) + "'";
  return "equal";
}

}  // namespace e2e
