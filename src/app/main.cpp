// The process entry point: takes the terminal, makes sure every way out
// gives it back, and runs the program.
#include <cstdio>
#include <string>

#include "app/app.h"
#include "terminal/terminal.h"

int main() {
  std::string why;
  if (!platform::terminal::take_for_console(why)) {
    std::fprintf(stderr, "tunelog: cannot start%s: %s\n",
                 platform::terminal::terminal_missing() ? " without a terminal" : "", why.c_str());
    return 1;
  }
  program_main();
}
