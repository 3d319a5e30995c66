// The terminal's signal handling: the handlers that give the terminal back
// on every signal whose default would end the process, the stop and
// continue handling, and the self-pipe through which a resize or a continue
// reaches the input loop (nothing is drawn inside a handler).
#pragma once

#include <termios.h>

#include <string>

namespace platform::terminal::signals {

// Creates the self-pipe (once).  False when it cannot be made.
bool open_pipe();
// The pipe's reading end, for poll().
int pipe_fd();

// What the handlers use to give the terminal back: the bytes that restore
// the screen and the modes to put back on in_fd (null: leave them).  Taken
// into fixed buffers, so the handlers need no allocation.
void set_restore(int in_fd, int out_fd, const std::string& bytes, const struct termios* modes);

// Installs every handler.  Before newterm: ncurses then leaves these signals
// to us instead of installing its own.
void install_all();

// Whether the terminal is in the program's modes, so that a handler has
// something to give back.
void set_ours(bool ours);
bool ours();

// What arrived through the pipe since the last call.
struct Notes {
  bool resized = false;
  bool continued = false;
};
Notes take_notes();

}  // namespace platform::terminal::signals
