// What the terminal can do, gathered once from terminfo when it is taken:
// the strings every writer uses, its colours, whether it has a mouse and
// the key strings the decoder learns.  Nothing reads terminfo again later.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"

namespace platform::terminal {

struct Capabilities {
  std::string name;   // TERM
  bool utf8 = false;  // the locale's character type is UTF-8
  int colours = 0;    // COLORS, 0 without colour
  int colour_pairs = 0;
  bool direct_colour = false;  // colour numbers are RGB values
  bool colour = false;         // enough colours and pairs for the PC's
  bool xenl = false;           // the cursor waits in the margin after the last column
  int mouse_buttons = 0;       // 3 where the terminal reports the mouse, else 0

  std::string sgr0, op, blink, cnorm, clear, rmcup;
  std::string sgr_reset;               // sgr0 then op: the terminal's own colours
  std::array<std::string, 16> fg;      // foreground per PC colour (bright ones 8-15)
  std::array<std::string, 8> bg;       // background per PC colour
  std::array<std::string, pc::kColumns> right;  // cursor right by n (n >= 1)
  // Erase n cells from the cursor on, in the current background (where the
  // terminal erases in it: bce), the cursor staying; empty where it cannot.
  std::array<std::string, pc::kColumns + 1> erase;
  bool has_cup = false;
  // Key strings from terminfo and the PC scan code each stands for.
  std::vector<std::pair<std::string, int>> keys;

  // The cursor to row y, column x (0-based).
  std::string cup(int y, int x) const;

  // Whether updates can be written straight to the terminal (one writer
  // builds them from the strings above) instead of through ncurses.
  bool direct_output() const;
};

// After newterm and start_color: reads everything above.
Capabilities gather_capabilities(const std::string& term_name, bool utf8);

// PC colour order (blue=1, green=2, red=4) against ANSI (red=1, green=2,
// blue=4): bits 0 and 2 swapped.
constexpr int pc_to_ansi(int c) { return (c & 2) | ((c & 1) << 2) | ((c & 4) >> 2); }

}  // namespace platform::terminal
