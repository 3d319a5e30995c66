#include "scanner/session.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/signal_sets.h"

namespace scanner {

namespace {

// How long the answer to the lone CR that starts a session is waited for.
constexpr int kClearInputMs = 300;

constexpr const char* kBindHelp =
    "Connect the scanner by USB and switch it on.  Where no /dev/ttyACM<n> appears, bind the driver:\n"
    "  sudo modprobe cdc_acm\n"
    "  echo 1965 0017 2 076d 0006 | sudo tee /sys/bus/usb/drivers/cdc_acm/new_id\n"
    "  echo 1965 0018 2 076d 0006 | sudo tee /sys/bus/usb/drivers/cdc_acm/new_id   (a UBC125XLT)\n"
    "or name the port with --port DEV.\n";

// ---- Ending signals: noted, and acted on between two exchanges ----

volatile sig_atomic_t g_caught = 0;
// A global because a handler is given nothing but the signal number. At -1 the write in the
// handler fails and g_caught alone records the signal.
int g_wake_write = -1;

// Does only what is allowed inside a handler: sets the flag and calls write. The first signal is
// the one kept, and errno is put back because the interrupted code may be about to read it.
void on_signal(int sig) {
  int saved = errno;
  if (!g_caught) g_caught = sig;
  char b = 1;
  if (::write(g_wake_write, &b, 1) < 0) {
    // The pipe is full: it is readable already.
  }
  errno = saved;
}

// The signals that end the process from outside: the ending ones, SIGPIPE,
// and those of the core-dumping ones that come from outside (SIGQUIT from
// the terminal's quit key, SIGXCPU, kill -ABRT).  A fault (SIGSEGV and the
// like) is not among them: it would come again from the same instruction.
std::vector<int> outside_signals() {
  std::vector<int> all(platform::ending_signals().begin(), platform::ending_signals().end());
  for (int sig : {SIGQUIT, SIGXCPU, SIGABRT, SIGPIPE}) all.push_back(sig);
  return all;
}

}  // namespace

namespace {

void on_continue(int) { note_continued(); }

}  // namespace

SignalCatch::SignalCatch() : signals_(outside_signals()), old_(signals_.size()) {
  g_caught = 0;
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
  g_wake_write = pipe_[1];
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (std::size_t k = 0; k < signals_.size(); ++k) {
    sigaction(signals_[k], nullptr, &old_[k]);
    // One ignored by whoever started us (nohup) stays ignored.
    if (old_[k].sa_handler == SIG_IGN) continue;
    sigaction(signals_[k], &sa, nullptr);
  }
  // A stop (Ctrl+Z, SIGSTOP) and fg: the wait for a reply goes on where it
  // was instead of counting the stop against the scanner.
  struct sigaction cont;
  std::memset(&cont, 0, sizeof cont);
  cont.sa_handler = on_continue;
  cont.sa_flags = SA_RESTART;
  sigemptyset(&cont.sa_mask);
  sigaction(SIGCONT, &cont, &old_cont_);
}

SignalCatch::~SignalCatch() {
  // The handlers go first: one that ran after the closes would write to a descriptor number that
  // may by then belong to something else.
  restore();
  if (pipe_[0] >= 0) ::close(pipe_[0]);
  if (pipe_[1] >= 0) ::close(pipe_[1]);
  g_wake_write = -1;
}

int SignalCatch::caught() const { return g_caught; }

// Does not return. The process dies by the signal itself, so that its parent sees that and not an
// ordinary exit. It needs a signal to have been caught; finish tests for that.
void SignalCatch::end() {
  const int sig = g_caught;
  restore();
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  // A signal that is blocked would only stay pending after raise.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  // Reached only if raise did not end the process; the status follows the shell's convention, 130
  // for SIGINT (2).
  _exit(128 + sig);
}

void SignalCatch::restore() {
  if (restored_) return;
  restored_ = true;
  sigaction(SIGCONT, &old_cont_, nullptr);
  for (std::size_t k = 0; k < signals_.size(); ++k)
    if (old_[k].sa_handler != SIG_IGN) sigaction(signals_[k], &old_[k], nullptr);
}

namespace {

// The prefix goes before each name: "ttyACM0" and "ttyACM1" with "/dev/" give "/dev/ttyACM0,
// /dev/ttyACM1".
std::string joined(const std::vector<std::string>& names, const std::string& prefix) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + prefix + n;
  return s;
}

}  // namespace

void Session::clear_progress() {
  if (!progress_shown_) return;
  // Blanks over the counter and returns to the start of the line. The run of blanks has to be
  // longer than the longest counter; "reading 500/500" takes 15.
  std::fputs("\r                              \r", err_);
  progress_shown_ = false;
}

void Session::say(const std::string& line) {
  clear_progress();
  std::fprintf(err_, "%s\n", line.c_str());
  std::fflush(err_);
}

void Session::progress(const char* what, int k, int n) {
  // Without a terminal nothing is drawn, so progress_shown_ stays false and clear_progress writes
  // no blanks into a log.
  if (!tty_) return;
  std::fprintf(err_, "\r%s %d/%d", what, k, n);
  std::fflush(err_);
  progress_shown_ = true;
}

// Returns 0 with the scanner in program mode, or 1 with the reason already printed, so the caller
// has nothing to add.
int Session::connect(const std::string& port_arg) {
  port_name_ = port_arg;
  if (port_name_.empty()) {
    Discovery d = discover(setup_.sysfs);
    // A port is chosen only when there is exactly one candidate; with several the user has to name
    // it.
    if (d.ttys.size() != 1) {
      std::string what;
      if (d.ttys.empty()) {
        what = "tunelog-convert: no BC125AT found (no terminal of a USB device 1965:0017 or 1965:0018)";
        if (!d.unbound.empty())
          what += "; USB device " + joined(d.unbound, "") + " is the scanner, but no driver gives it a terminal";
      } else {
        what = "tunelog-convert: several scanners found: " + joined(d.ttys, setup_.dev + "/") +
               "; name one with --port DEV";
      }
      say(what);
      if (d.ttys.empty()) std::fputs(kBindHelp, err_);
      return 1;
    }
    port_name_ = setup_.dev + "/" + d.ttys[0];
  }
  std::string why;
  switch (port_.open(port_name_, why)) {
    case Port::Result::ok:
      break;
    case Port::Result::busy:
      say("tunelog-convert: " + port_name_ + " is busy: " + why +
          "; close the other program (another upload, a terminal program) and try again");
      return 1;
    case Port::Result::cannot_open:
      say("tunelog-convert: " + port_name_ + ": cannot open it: " + why);
      // open hands back only a text, so a lack of permission is recognised by comparing it with
      // the system's own wording.
      if (why == std::strerror(EACCES))
        std::fputs("Add yourself to the group that owns it (often dialout) and log in again.\n", err_);
      return 1;
    case Port::Result::not_a_terminal:
      say("tunelog-convert: " + port_name_ + " is not a serial port");
      return 1;
  }
  // The link works on the port's descriptor, so it is made only once the open succeeded. Before
  // this point link_ is null, which fail allows for.
  link_ = std::make_unique<Link>(port_.fd(), signals_.wake_fd(), setup_.deadline_ms);
  link_->clear_input(kClearInputMs);
  std::string model;
  Status s = link_->model(model);
  // in_program_ is still false here, so the finish inside fail closes the port without sending
  // EPG.
  if (s != Status::ok) return fail(s, "asked for its model");
  // The same scanner under the names it is sold by.
  if (model != "BC125AT" && model != "UBC125XLT" && model != "UBC126AT") {
    say("tunelog-convert: the scanner on " + port_name_ + " is a " + model +
        ", not a BC125AT (or UBC125XLT, UBC126AT); nothing changed");
    return 1;
  }
  // From here on every way out sends EPG: a PRG that got no reply, or a
  // wrong one, may still have put the scanner in program mode.  Only its
  // NG says that it did not.
  in_program_ = true;
  s = link_->enter_program();
  if (s == Status::not_now) {
    in_program_ = false;
    say("tunelog-convert: the scanner is busy (in its menu?): leave the menu and try again; nothing changed");
    finish();
    return 1;
  }
  if (s != Status::ok) return fail(s, "asked to enter program mode");
  return 0;
}

// Stops at the first channel that fails, with the later slots unfilled, so memory is of use only
// after true. On false the session is already finished, and the caller should not send anything
// more.
bool Session::read_all(ScannerMemory& memory) {
  for (int n = 1; n <= kMemoryChannels; ++n) {
    progress("reading", n, kMemoryChannels);
    Status s = link_->read(n, memory[static_cast<std::size_t>(n)]);
    if (s != Status::ok) {
      fail(s, "at channel " + std::to_string(n) + " of the reading");
      return false;
    }
  }
  return true;
}

// Always returns 1, so that a caller can return its result directly. The message is printed before
// finish, which may end the process by the caught signal and never come back.
int Session::fail(Status s, const std::string& where) {
  const std::string cmd = link_ ? link_->last_command() : std::string();
  std::string what;
  std::string hint;
  switch (s) {
    case Status::ok:
      break;
    case Status::refused:
      what = "the scanner refused " + cmd + " (ERR)";
      break;
    case Status::not_now:
      what = "the scanner answered " + cmd + " with NG (not now)";
      hint = "; it is no longer in program mode: was a key pressed on it?";
      break;
    case Status::timeout:
      // Whole seconds are shown as such: 2000 gives "2 s", 1500 gives "1500 ms".
      what = "the scanner did not answer " + cmd + " within " +
             (setup_.deadline_ms % 1000 ? std::to_string(setup_.deadline_ms) + " ms"
                                        : std::to_string(setup_.deadline_ms / 1000) + " s");
      break;
    case Status::gone:
      what = "the scanner went away (" + port_name_ + " was closed or unplugged)";
      in_program_ = false;  // nothing to send EPG to
      break;
    case Status::garbage:
      what = "the scanner answered " + cmd + " with \"" + link_->last_reply() + "\", which is no reply to it";
      break;
    case Status::interrupted: {
      // Gives the name without its prefix ("INT"), or null for a number it does not know, hence
      // the fallback.
      const char* name = sigabbrev_np(signals_.caught());
      what = std::string("stopped by ") + (name ? std::string("SIG") + name : std::string("a signal"));
      break;
    }
  }
  say("tunelog-convert: " + what + ", " + where + hint +
      (backup.empty() ? std::string() : "; what the scanner held is in " + backup));
  finish();
  return 1;
}

bool Session::leave() {
  if (!in_program_) return true;
  // Cleared before the command goes out, so EPG is tried once and a scanner that does not answer
  // is not waited for again.
  in_program_ = false;
  Status s = link_->leave_program();
  if (s == Status::ok) return true;
  say("tunelog-convert: the scanner did not confirm leaving program mode (EPG); if it still shows \"Remote "
      "Mode\", switch it off and on");
  return false;
}

// May be called repeatedly: later calls skip the closing steps and return true. Only the first can
// return false, when the scanner did not confirm EPG.
bool Session::finish() {
  bool ok = true;
  if (!finished_) {
    finished_ = true;
    // Has to come before the close, since EPG goes out over the port.
    ok = leave();
    port_.close();
    clear_progress();
    std::fflush(err_);
  }
  // Last on purpose: the scanner has been told to leave program mode and the line has its old
  // settings back before the process dies. Being outside the block above, it also acts on a signal
  // that came after an earlier finish.
  if (signals_.caught()) signals_.end();
  return ok;
}

}  // namespace scanner
