// The real terminal behind the console: takes the terminal at start, shows
// the text memory on it, turns its input into PC keys and mouse reports, and
// gives it back as it was on every way out.  ncurses stays inside this
// folder; this header is all the rest of the program sees of it.
#pragma once

#include <string>

#include "console/host.h"

namespace platform::terminal {

// Takes the terminal on standard input and output.  Returns null, with a
// plain reason in `why`, when there is no terminal to take (not a terminal,
// TERM unset or unknown).  Installs the signal handlers that give the
// terminal back on every signal whose default ends the process (SIGTERM,
// SIGHUP, SIGINT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGSTKFLT,
// SIGPWR, SIGIO) or dumps core (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL,
// SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU), and on SIGTSTP before the stop; it
// takes the terminal again on SIGCONT.  SIGPIPE and SIGXFSZ are ignored.
pc::Host* open(std::string& why);

// open(), then makes it the console's host and makes every way out of the
// process (program_exit, a plain exit) give the terminal back first.
// Returns false, with the reason in `why`, when there is no terminal.
bool take_for_console(std::string& why);

// After open() or take_for_console() failed: whether there was no terminal
// to take (not a terminal, TERM unset or unknown), rather than no room to
// take the one there is (no file descriptor left: ulimit -n).
bool terminal_missing();

// Gives the terminal back (normal screen, cursor shown, mouse reporting off,
// modes restored).  Safe to call more than once and before open().
void close();

}  // namespace platform::terminal
