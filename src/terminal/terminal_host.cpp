// The terminal session: takes the terminal, shows frames on it through the
// writer for its kind, reads its input, and gives it back on every way out.
//
// Output: the frame comparison (console/frame.h) hands on only the cells
// that changed, and the writer (writer.h) sends them.  ncurses is used for
// what it knows best: the terminal's modes, taking and giving back the
// screen, and, on terminals without direct output, the drawing itself.
//
// Input does not go through ncurses: its key and mouse decoding lose events
// (it merges mouse reports that arrive together and enables only part of the
// mouse modes), so the terminal is read as raw bytes with poll() and decoded
// by term::Decoder, and every event goes to pc::deliver.  The mouse modes are
// switched on and off here.
//
// Every way out gives the terminal back: close() on quit and from the exit
// hook, and the signal handlers (signals.h) with bytes prepared here.

// The program's headers come first: curses.h defines macros (getch, clear,
// refresh, erase, move, timeout...) that would mangle their names.
#include "terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/display_map.h"
#include "console/frame.h"
#include "console/host.h"
#include "console/input.h"
#include "console/keys_note.h"
#include "terminal/decoder.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/write_all.h"
#include "terminal/caps.h"
#include "terminal/glyphs.h"
#include "terminal/signals.h"
#include "terminal/writer.h"

#include <curses.h>  // last, see above

namespace platform::terminal {
namespace {

const int kInFd = STDIN_FILENO;
const int kOutFd = STDOUT_FILENO;

const char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
const char kMouseOff[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
// Alt+key as Esc and the key (xterm's metaSendsEscape, 1036, and
// altSendsEscape, 1039), where a stock xterm sets the key's eighth bit
// instead and no Alt key would reach the program.  The terminal's own
// values are saved first (CSI ? Pm s) and put back (CSI ? Pm r), so that it
// gets back exactly what it had; terminals without these modes ignore all
// three.
const char kAltOn[] = "\x1b[?1036;1039s\x1b[?1036;1039h";
const char kAltOff[] = "\x1b[?1036;1039r";

void write_str(const std::string& s) { write_all(kOutFd, s.data(), s.size()); }

term::Millis now_ms() { return platform::monotonic_ms(); }

class TerminalHost final : public pc::Host {
 public:
  bool start(std::string& why);
  void give_back();

  using pc::Host::present;
  void present(const pc::Frame& frame) override;
  void pump(int timeout_ms) override;
  void beep() override;
  void mode_changed(int rows) override;
  bool has_colour() override { return caps_.colour; }
  int mouse_buttons() override { return caps_.mouse_buttons; }
  void mouse_enable(bool on) override;
  void suspend() override;
  void resume() override;

 private:
  void take_modes();
  // The Alt modes on or back as they were, where the terminal has them.
  void alt_keys(bool on) {
    if (caps_.mouse_buttons > 0) write_str(on ? kAltOn : kAltOff);
  }
  void build_restore_string();
  bool deliver(term::Millis now);
  void handle_notifications();
  void take_size();
  void check_size_request();
  void request_size(int rows, int cols);
  void show_notice();
  void show_text_screen();
  void hangup();
  pc::DisplayMap current_map() const { return pc::DisplayMap::make(rows_, LINES, COLS); }

  SCREEN* screen_ = nullptr;
  bool started_ = false;
  bool suspended_ = false;  // given back for an excursion
  bool mouse_on_ = false;
  Capabilities caps_;
  GlyphTable glyphs_;
  std::unique_ptr<Writer> writer_;
  std::unique_ptr<pc::MappedWriter> mapped_;  // the writer through the display map
  term::Decoder decoder_;
  pc::FrameDiff diff_;
  pc::Frame frame_;  // the last frame given, repainted after a resize
  int rows_ = 25;    // the screen's rows

  struct termios shell_modes_;  // the terminal's modes before we took it
  bool have_shell_modes_ = false;

  bool notice_shown_ = false;
  int notice_rows_ = 0, notice_cols_ = 0, notice_screen_ = 0;
  pc::KeysNote notice_note_ = pc::KeysNote::Main;

  // Size requests (CSI 8 ; rows ; cols t): only ever requests.
  int start_rows_ = 0, start_cols_ = 0;    // size when we took the terminal
  bool requested_any_ = false;
  int asked_rows_ = 0;                     // screen rows we last asked room for
  int before_rows_ = 0, before_cols_ = 0;  // size before asking for 50 rows
};

namespace {

// The process can open no more files (ulimit -n, or the system's table is
// full).
bool out_of_files() {
  int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EMFILE || errno == ENFILE;
}

std::string files_why() { return std::string("cannot open files (") + std::strerror(EMFILE) + ")"; }

// Whether the last start that failed found no terminal to take, rather
// than no room (no file descriptor, no pipe) to take the one there is.
bool g_terminal_missing = false;

}  // namespace

bool TerminalHost::start(std::string& why) {
  g_terminal_missing = true;
  if (!isatty(kInFd) || !isatty(kOutFd)) {
    why = "standard input and output must be a terminal";
    return false;
  }
  const char* term_env = std::getenv("TERM");
  if (term_env == nullptr || *term_env == '\0') {
    why = "TERM is not set, so the terminal type is unknown";
    return false;
  }
  std::string term_name = term_env;

  // Only the character type comes from the user's locale (UTF-8 or not, for
  // ncursesw and the glyph conversion); everything else stays "C", so every
  // number TUNELOG writes has a full stop whatever LC_NUMERIC says.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  bool utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);

  have_shell_modes_ = tcgetattr(kInFd, &shell_modes_) == 0;
  if (!signals::open_pipe()) {
    why = (errno == EMFILE || errno == ENFILE || out_of_files()) ? files_why() : "cannot create a pipe";
    g_terminal_missing = false;
    return false;
  }
  signals::install_all();

  screen_ = newterm(term_name.c_str(), stdout, stdin);
  if (screen_ == nullptr) {
    // ncurses says nothing of why; a terminal description it could not open
    // for want of a file descriptor is not an unknown type.
    g_terminal_missing = !out_of_files();
    why = g_terminal_missing ? "unknown terminal type \"" + term_name + "\"" : files_why();
    return false;
  }
  set_term(screen_);
  take_modes();

  if (has_colors()) {
    start_color();
    // Pair 0 stays the terminal's own colours: used only outside the PC
    // screen (and for the size notice), and it keeps the attribute reset
    // after every update short.
    use_default_colors();
  }

  // Until its first endwin, ncurses takes the screen for one it has not set
  // up yet and flushes its output at every cursor movement: an update went
  // out as one write() per jump.  One round trip through endwin puts it in
  // its running state, where an update leaves in one write.  Nothing is on
  // the screen yet to flicker.
  endwin();
  wnoutrefresh(stdscr);
  doupdate();

  caps_ = gather_capabilities(term_name, utf8);
  glyphs_ = GlyphTable::build(utf8);
  writer_ = make_writer(caps_, glyphs_, kOutFd);
  mapped_ = std::make_unique<pc::MappedWriter>(*writer_);
  for (const auto& [bytes, scan] : caps_.keys) decoder_.add_sequence(bytes, term::InputEvent::extended(scan));
  build_restore_string();

  take_size();  // the terminal's own size, even where LINES/COLUMNS say otherwise
  start_rows_ = LINES;
  start_cols_ = COLS;
  started_ = true;
  alt_keys(true);
  signals::set_ours(true);
  return true;
}

void TerminalHost::take_modes() {
  raw();  // no signals, no flow control: Ctrl+C, Ctrl+Z, Ctrl+S, Ctrl+\ are keys
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  typeahead(-1);  // never cut an update short because input is waiting
  // raw() should have done this; make sure, since the keys depend on it.
  struct termios t;
  if (tcgetattr(kInFd, &t) == 0) {
    t.c_lflag &= static_cast<tcflag_t>(~(ISIG | ICANON | ECHO | IEXTEN));
    t.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(kInFd, TCSANOW, &t);
  }
  def_prog_mode();
}

void TerminalHost::build_restore_string() {
  // CAN first: if a handler cuts an update short in the middle of a
  // sequence, the terminal drops the broken sequence instead of eating ours.
  std::string s = "\x18";
  s += caps_.sgr0;
  if (caps_.mouse_buttons > 0) {
    s += kMouseOff;
    s += kAltOff;
  }
  s += caps_.cnorm;
  s += caps_.rmcup;
  signals::set_restore(kInFd, kOutFd, s, have_shell_modes_ ? &shell_modes_ : nullptr);
}

void TerminalHost::give_back() {
  if (!started_) return;
  if (suspended_) {
    started_ = false;
    return;
  }
  if (signals::ours()) {
    if (mouse_on_) write_str(kMouseOff);
    mouse_on_ = false;
    alt_keys(false);
    writer_->release();
    wattrset(stdscr, A_NORMAL);
    werase(stdscr);
    wnoutrefresh(stdscr);
    doupdate();
    curs_set(1);
    endwin();
    // ncurses leaves out the cursor string when it thinks the cursor shows.
    write_str(caps_.cnorm);
    if (requested_any_ && (LINES != start_rows_ || COLS != start_cols_)) request_size(start_rows_, start_cols_);
  }
  signals::set_ours(false);
  started_ = false;
}

// ---------------------------------------------------------------------------
// Output

// What the keys typed under the notice do on the screen it hides.
std::vector<std::string> keys_lines(int rows, pc::KeysNote note) {
  if (rows > 25) {
    char back[80];
    std::snprintf(back, sizeof back, "Esc goes back to the bank screen, which needs %d x %d.", pc::kColumns,
                  pc::DisplayMap::least_rows(25));
    return {back, "No key types anything here."};
  }
  switch (note) {
    case pc::KeysNote::Title:
      return {"Any key goes on to the bank screen,", "where Esc, then y, quits."};
    case pc::KeysNote::Question:
      return {"A yes/no question is open: n answers no."};
    case pc::KeysNote::Box:
      return {"A box is open: any key goes on."};
    case pc::KeysNote::Entry:
      return {"An input box is open: Enter ends it."};
    case pc::KeysNote::Main:
      break;
  }
  return {"Esc, then y, quits; what F2 has not saved is lost.", "Other keys still edit the list."};
}

void TerminalHost::show_notice() {
  pc::KeysNote note = pc::keys_note();
  if (notice_shown_ && notice_rows_ == LINES && notice_cols_ == COLS && notice_screen_ == rows_ &&
      notice_note_ == note)
    return;
  notice_shown_ = true;
  notice_rows_ = LINES;
  notice_cols_ = COLS;
  notice_screen_ = rows_;
  notice_note_ = note;
  char need[80], have[80];
  std::snprintf(need, sizeof need, "TUNELOG needs a terminal of %d x %d.", pc::kColumns,
                pc::DisplayMap::least_rows(rows_));
  std::snprintf(have, sizeof have, "This one is %d x %d.", COLS, LINES);
  std::vector<std::string> lines = {need, have, "Please make it larger."};
  for (std::string& l : keys_lines(rows_, note)) lines.push_back(std::move(l));
  writer_->release();
  wattrset(stdscr, A_NORMAL);
  werase(stdscr);
  int n = static_cast<int>(lines.size());
  for (int i = 0; i < n && i < LINES; ++i) mvwaddnstr(stdscr, i, 0, lines[static_cast<std::size_t>(i)].c_str(), COLS);
  wmove(stdscr, std::min(n, LINES - 1), 0);
  wnoutrefresh(stdscr);
  doupdate();
  diff_.invalidate();
}

void TerminalHost::present(const pc::Frame& frame) {
  frame_ = frame;
  rows_ = frame.rows;
  if (!started_ || suspended_ || !signals::ours()) return;
  pc::DisplayMap map = current_map();
  if (!map.fits()) {
    show_notice();
    return;
  }
  notice_shown_ = false;
  if (!(map == mapped_->map())) {
    mapped_->set_map(map);
    diff_.invalidate();
  }
  writer_->set_device(map.rows() - map.dropped_rows(), LINES, COLS);
  diff_.update(frame, *mapped_);
}

void TerminalHost::beep() {
  if (signals::ours()) ::beep();
}

void TerminalHost::mode_changed(int rows) {
  rows_ = rows;
  diff_.invalidate();
  if (!started_) return;
  if (rows <= 25 && asked_rows_ > 25) {
    // Back from the 50-row screen after asking for room for it: ask for the
    // size there was before.
    asked_rows_ = 0;
    if (before_rows_ > 0 && (before_rows_ != LINES || before_cols_ != COLS)) request_size(before_rows_, before_cols_);
    return;
  }
  check_size_request();
}

void TerminalHost::request_size(int rows, int cols) {
  if (!signals::ours()) return;
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "\x1b[8;%d;%dt", rows, cols);
  write_all(kOutFd, buf, static_cast<std::size_t>(n));
  requested_any_ = true;
}

// Asks once for a size that fits the screen; the terminal may ignore it, and
// only the size it then reports counts.
void TerminalHost::check_size_request() {
  int need = rows_;
  if (LINES >= need && COLS >= pc::kColumns) return;
  if (asked_rows_ == need) return;
  if (need > 25) {
    before_rows_ = LINES;
    before_cols_ = COLS;
  }
  asked_rows_ = need;
  request_size(std::max(need, LINES), std::max(pc::kColumns, COLS));
}

void TerminalHost::take_size() {
  struct winsize ws;
  if (ioctl(kOutFd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  if (ws.ws_row != LINES || ws.ws_col != COLS) resizeterm(ws.ws_row, ws.ws_col);
  diff_.invalidate();
}

void TerminalHost::mouse_enable(bool on) {
  on = on && caps_.mouse_buttons > 0;
  if (on == mouse_on_) return;
  mouse_on_ = on;
  if (signals::ours()) write_str(on ? kMouseOn : kMouseOff);
}

void TerminalHost::suspend() {
  if (!started_ || suspended_) return;
  suspended_ = true;
  if (!signals::ours()) return;
  if (mouse_on_) write_str(kMouseOff);
  alt_keys(false);
  writer_->release();
  wattrset(stdscr, A_NORMAL);
  curs_set(1);
  writer_->forget_cursor();
  endwin();
  signals::set_ours(false);
  show_text_screen();
}

// endwin() leaves the alternate screen, and with it what the program drew
// for the one taking the terminal over (the shell's notice on its cleared
// screen).  Repeat the text of the PC screen down to the cursor on the
// normal screen, in the terminal's own colours, and leave the cursor where
// the PC's stands, so that what runs next writes below it as on the PC.
void TerminalHost::show_text_screen() {
  std::string s = caps_.clear;
  if (s.empty()) s = "\r\n";
  auto glyph = [&](int x, int y) { return glyphs_.text(frame_.text[2 * (y * pc::kColumns + x)]); };
  for (int y = 0; y < frame_.cursor_row; ++y) {
    int end = pc::kColumns;
    while (end > 0 && glyph(end - 1, y) == " ") --end;
    for (int x = 0; x < end; ++x) s += glyph(x, y);
    s += "\r\n";
  }
  for (int x = 0; x < frame_.cursor_col; ++x) s += glyph(x, frame_.cursor_row);
  write_str(s);
}

void TerminalHost::resume() {
  if (!started_ || !suspended_) return;
  suspended_ = false;
  // A stop and continue or a resize while the terminal was lent out is
  // covered by what follows: the screen taken again at its current size and
  // painted whole.  Their notes would only paint it whole a second time.
  (void)signals::take_notes();
  reset_prog_mode();
  signals::set_ours(true);
  // Take the screen again (alternate screen, program modes) before the
  // writer paints it whole; the size may have changed meanwhile.
  wnoutrefresh(stdscr);
  doupdate();
  take_size();
  if (mouse_on_) write_str(kMouseOn);
  alt_keys(true);
  writer_->forget_cursor();
  diff_.invalidate();
  notice_shown_ = false;
  present(frame_);
  check_size_request();
}

// ---------------------------------------------------------------------------
// Input

bool TerminalHost::deliver(term::Millis now) {
  bool any = false;
  term::InputEvent ev;
  pc::DisplayMap map = current_map();
  while (decoder_.next(ev, now)) {
    any = true;
    pc::deliver(ev, mouse_on_, map);
  }
  return any;
}

void TerminalHost::hangup() {
  // The terminal is gone: nothing to give back, nobody to draw for.
  signals::set_ours(false);
  started_ = false;
  platform::program_exit(1);
}

void TerminalHost::handle_notifications() {
  signals::Notes notes = signals::take_notes();
  if (notes.continued && started_ && !suspended_) {
    // Stopped and continued (the handler gave the terminal back, or a
    // SIGSTOP left it to whoever came next): take it again, repaint whole.
    // endwin() also when the handler gave the terminal back already, so that
    // ncurses knows to take the screen again.
    // After a stop that no handler saw (SIGSTOP) the terminal still has
    // the program's modes: the Alt ones go back first, or taking them again
    // would save the program's values as the terminal's own.
    if (signals::ours()) {
      if (mouse_on_) write_str(kMouseOff);
      alt_keys(false);
    }
    endwin();
    signals::set_ours(false);
    suspended_ = true;
    resume();
    return;
  }
  if (notes.resized && started_ && !suspended_ && signals::ours()) {
    take_size();
    check_size_request();
    present(frame_);
  }
}

void TerminalHost::pump(int timeout_ms) {
  if (!started_) return;
  term::Millis start = now_ms();
  bool polled = false;
  for (;;) {
    term::Millis now = now_ms();
    if (deliver(now)) return;
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      term::Millis left = timeout_ms - (now - start);
      if (left <= 0 && polled) return;
      wait_ms = static_cast<int>(std::max<term::Millis>(left, 0));
    }
    term::Millis dl = decoder_.deadline(now);
    if (dl >= 0) {
      int d = static_cast<int>(std::max<term::Millis>(dl, 1));
      if (wait_ms < 0 || d < wait_ms) wait_ms = d;
    }
    struct pollfd fds[2] = {{kInFd, POLLIN, 0}, {signals::pipe_fd(), POLLIN, 0}};
    int r = ::poll(fds, 2, wait_ms);
    polled = true;
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents & POLLIN) handle_notifications();
    if (fds[0].revents & POLLIN) {
      unsigned char buf[4096];
      ssize_t n = ::read(kInFd, buf, sizeof buf);
      if (n > 0) {
        decoder_.feed(buf, static_cast<std::size_t>(n), now_ms());
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        hangup();
      }
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      hangup();
    }
  }
}

TerminalHost* g_host = nullptr;

}  // namespace

pc::Host* open(std::string& why) {
  if (g_host == nullptr) g_host = new TerminalHost();  // lives for the whole run
  if (!g_host->start(why)) return nullptr;
  return g_host;
}

void close() {
  if (g_host) g_host->give_back();
}

namespace {
void close_on_exit(int) { close(); }
}  // namespace

bool terminal_missing() { return g_terminal_missing; }

bool take_for_console(std::string& why) {
  pc::Host* host = open(why);
  if (host == nullptr) return false;
  pc::set_host(host);
  platform::set_exit_hook(close_on_exit);
  // Also for an exit() that does not go through program_exit.
  std::atexit(close);
  return true;
}

}  // namespace platform::terminal
