// Helpers for end-to-end tests of the real tunelog binary: a scratch
// working directory, the options to start it there, and what a whole main
// screen looks like in the terminal emulator.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/vterm_terminal.h"

namespace e2e {

// A directory of its own for each run: the program reads and writes its
// files in the current directory.
struct Scratch {
  Scratch() {
    char tmpl[] = "/tmp/tunelog_e2e_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Scratch() { std::filesystem::remove_all(path); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string file(const std::string& name) const { return path + "/" + name; }
  void copy_sample(const std::string& name) const {
    std::filesystem::copy_file(std::string(TUNELOG_SAMPLES) + "/" + name, file(name),
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string& name, const std::string& bytes, bool executable = false) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
    if (executable) std::filesystem::permissions(file(name), std::filesystem::perms::owner_all);
  }

  std::string path;
};

inline Options tunelog_in(const Scratch& dir, std::string term = "xterm-256color") {
  Options o;
  o.binary = TUNELOG_BINARY;
  o.cwd = dir.path;
  o.term = std::move(term);
  return o;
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

inline bool in_box(int r, int c) { return r >= kBoxTop && r <= kBoxBottom && c >= kBoxLeft && c <= kBoxRight; }

// The dialogs' shadow, one row below and one column right of the box.  It
// sets attribute 8, which a monochrome screen does not show at all.
inline bool in_shadow(int r, int c) {
  return (r == kBoxBottom + 1 && c >= kBoxLeft + 2 && c <= kBoxRight + 1) ||
         (c == kBoxRight + 1 && r >= kBoxTop + 1 && r <= kBoxBottom + 1);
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
  for (int r = 1; r <= 23; ++r) {
    if (t.glyph(r, 0) != U'║') return false;
    if ((r == 1 || r == 23) && t.glyph(r, 79) != U'║') return false;
    for (int c = 1; c <= 78; ++c) {
      if (box_text && in_box(r, c)) continue;
      char32_t g = t.glyph(r, c);
      if (g == U'╔' || g == U'╗' || g == U'╚' || g == U'╝') return false;  // a box still open
    }
  }
  if (box_text) {
    if (t.glyph(kBoxTop, kBoxLeft) != U'╔' || t.glyph(kBoxTop, kBoxRight) != U'╗' ||
        t.glyph(kBoxBottom, kBoxLeft) != U'╚' || t.glyph(kBoxBottom, kBoxRight) != U'╝')
      return false;
    bool found = false;
    for (int r = kBoxTop + 1; r < kBoxBottom; ++r)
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
    if (box_text && (in_box(r, 40) || in_shadow(r, 40))) continue;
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

// Starts the program and takes it past the title screen to the main screen.
inline bool reach_main_screen(Terminal& t, int timeout_ms = 5000) {
  if (!t.wait_text("TUNELOG FREQUENCY MANAGEMENT", timeout_ms)) return false;
  t.send("x");  // any key leaves the title screen
  return t.wait_until([&] { return main_screen(t); }, timeout_ms);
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

}  // namespace e2e
