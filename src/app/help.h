// The help screen of F10 and Alt+H: every key and click of the bank screen
// in a box over the list, until any key or click.
#pragma once

#include <span>

// One line of it: the keys (or the click) and what they do.
struct HelpLine {
  const char* keys;
  const char* what;
};

// The lines in order: the first column's, then the second's.
std::span<const HelpLine> help_lines();

void help();
