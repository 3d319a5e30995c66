// tunelog-convert: the channel file to and from other programs' files, and
// the report for ordinary printers.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "convert/cli.h"
#include "platform/process.h"
#include "platform/signal_sets.h"

namespace {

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
  // action, as the handler returns.  A fault (SIGSEGV and the like) comes
  // again from the same instruction, now with the default action.
  raise(sig);
}

void install_handlers() {
  // A write past the file-size limit then fails, and the command says it
  // could not write, instead of dying with its temporary left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  // The editor's ending signals, those that dump core, and SIGPIPE, which
  // the editor ignores but which ends an export into a closed pipe here.
  std::vector<int> all(platform::ending_signals().begin(), platform::ending_signals().end());
  all.insert(all.end(), platform::core_signals().begin(), platform::core_signals().end());
  all.push_back(SIGPIPE);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_ending;
  sigemptyset(&sa.sa_mask);
  // One handler at a time: a second signal waits until the first has
  // removed the files and set its default.
  for (int sig : all) sigaddset(&sa.sa_mask, sig);
  for (int sig : all) {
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
  try {
    return convert::run(argc, argv, stdin, stdout, stderr);
  } catch (const std::bad_alloc&) {
    // A memory limit (ulimit -v) met part way: a temporary under way goes,
    // and no file is written.
    platform::remove_temp_file_from_signal();
    std::fputs("tunelog-convert: out of memory; nothing written\n", stderr);
    return 1;
  }
}
