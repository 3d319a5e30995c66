// tunelog-convert: the channel file to and from other programs' files, and
// the report for ordinary printers.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "convert/cli.h"
#include "platform/process.h"

namespace {

constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP};

// An import cut short leaves no hidden half-written file behind; the
// process then ends by the same signal, so whoever started it sees why.
void on_ending(int sig) {
  platform::remove_temp_file_from_signal();
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  // Still blocked while the handler runs: delivered, with the default
  // action, as the handler returns.
  raise(sig);
}

void install_handlers() {
  // A write past the file-size limit then fails, and the command says it
  // could not write, instead of dying with its temporary left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_ending;
  sigemptyset(&sa.sa_mask);
  for (int sig : kEnding) sigaddset(&sa.sa_mask, sig);
  for (int sig : kEnding) {
    struct sigaction old;
    // A signal ignored by whoever started us (nohup, a background job)
    // stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  install_handlers();
  return convert::run(argc, argv, stdin, stdout, stderr);
}
