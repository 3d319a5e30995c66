// The process entry point: takes the terminal, makes sure every way out
// gives it back, and runs the program.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "console/host.h"
#include "platform/process.h"
#include "platform/terminal/terminal.h"

namespace {

void give_back_terminal(int) { platform::terminal::close(); }
void give_back_at_exit() { platform::terminal::close(); }

}  // namespace

int main() {
  std::string why;
  pc::Host* host = platform::terminal::open(why);
  if (host == nullptr) {
    std::fprintf(stderr, "tunelog: cannot start without a terminal: %s\n", why.c_str());
    return 1;
  }
  pc::set_host(host);
  platform::set_exit_hook(give_back_terminal);
  // Also for an exit() that does not go through program_exit.
  std::atexit(give_back_at_exit);
  program_main();
}
