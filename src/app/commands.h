// The eight commands of the main screen that both a function key (or Esc)
// and a label of the function-key bar run.
#pragma once

#include <span>

// What the main loop does after the command ran from its key.
enum class After {
  Reposition,  // the cursor back on the loop's cell
  Stay,        // nothing: the command has put the screen and cursor right
};

struct Command {
  int key;          // the character read, or 0 for an extended key ...
  int scan;         // ... and then its scan code
  int first, last;  // the label's mouse columns on the bar row
  // Runs the command for the loop's cell (x, y); false when it does nothing
  // at all in the current mode.
  bool (*run)(int x, int y);
  After after;
};

// All eight, in the order of the bar.
std::span<const Command> all_commands();

// The command of a key (0 and a scan code for an extended key), or null.
const Command* command_for_key(int key, int scan);

// The command whose bar label covers mouse column col, or null: the blanks
// between labels and the cells before the first and after the last run
// nothing.
const Command* command_at_column(int col);

// Runs a command from its key, with the loop's ending.
void key_command(const Command& command, int x, int y);
