// Small helpers for end-to-end tests of the real tunelog binary: a scratch
// directory per test, the start-up to the main screen, and whole-screen
// snapshots of glyphs and colours.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/vterm_terminal.h"

namespace tunelog_e2e {

// The program reads and writes its files in the current directory, so each
// test gets a directory of its own.
struct Scratch {
  Scratch() {
    char tmpl[] = "/tmp/tunelog_e2e_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Scratch() { std::filesystem::remove_all(path); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

inline e2e::Options tunelog(const Scratch& dir) {
  e2e::Options o;
  o.binary = TUNELOG_BINARY;
  o.cwd = dir.path;
  return o;
}

// Reads the program's output until it has been quiet for a moment, so that
// a snapshot holds a whole screen rather than part of an update.
inline void settle(e2e::Terminal& t) {
  for (int i = 0; i < 50; ++i) {
    std::size_t before = t.bytes_received();
    t.pump(100);
    if (t.bytes_received() == before) return;
  }
}

// From the title screen to the main screen with bank 1 shown.
inline ::testing::AssertionResult to_main_screen(e2e::Terminal& t) {
  if (!t.wait_text("TUNELOG FREQUENCY MANAGEMENT"))
    return ::testing::AssertionFailure() << "no title screen:\n" << t.screen_text();
  t.send("x");
  if (!t.wait_row(0, "Bank  1") || !t.wait_row(24, "ESC-Quit"))
    return ::testing::AssertionFailure() << "no main screen:\n" << t.screen_text();
  settle(t);
  return ::testing::AssertionSuccess();
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline void copy_sample(const Scratch& dir, const std::string& name) {
  std::filesystem::copy_file(std::string(TUNELOG_SAMPLES) + "/" + name, dir.file(name));
}

inline bool same_colour(const e2e::Colour& a, const e2e::Colour& b) {
  return a.kind == b.kind && a.index == b.index && a.r == b.r && a.g == b.g && a.b == b.b;
}

inline bool same_cell(const e2e::Cell& a, const e2e::Cell& b) {
  auto blank = [](char32_t ch) { return ch == 0 ? U' ' : ch; };  // never written or erased
  return blank(a.ch) == blank(b.ch) && same_colour(a.fg, b.fg) && same_colour(a.bg, b.bg) && a.bold == b.bold &&
         a.reverse == b.reverse && a.blink == b.blink && a.underline == b.underline;
}

// Every cell of the screen, row by row.
struct Snapshot {
  int rows = 0, cols = 0;
  std::vector<e2e::Cell> cells;
  const e2e::Cell& at(int r, int c) const { return cells[static_cast<std::size_t>(r * cols + c)]; }
};

inline Snapshot snapshot(const e2e::Terminal& t) {
  Snapshot s;
  s.rows = t.rows();
  s.cols = t.cols();
  for (int r = 0; r < s.rows; ++r)
    for (int c = 0; c < s.cols; ++c) s.cells.push_back(t.cell(r, c));
  return s;
}

// "equal", or the first cell that differs.
inline std::string compare(const Snapshot& got, const Snapshot& want) {
  if (got.rows != want.rows || got.cols != want.cols)
    return "size " + std::to_string(got.rows) + "x" + std::to_string(got.cols) + " instead of " +
           std::to_string(want.rows) + "x" + std::to_string(want.cols);
  for (int r = 0; r < got.rows; ++r)
    for (int c = 0; c < got.cols; ++c)
      if (!same_cell(got.at(r, c), want.at(r, c)))
        return "cell row " + std::to_string(r) + " col " + std::to_string(c) + " differs: '" +
               e2e::utf8(got.at(r, c).ch) + "' instead of '" + e2e::utf8(want.at(r, c).ch) + "'";
  return "equal";
}

}  // namespace tunelog_e2e
