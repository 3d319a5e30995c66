/*
 * Runs a program on a pseudo-terminal and mirrors its screen in libvterm for tests to query.
 * Program output comes in through read_available(), which keeps the raw bytes and then feeds the
 * parser; the parser calls back into Hooks, which track modes, queue size requests and send
 * replies to the program. That read happens inside send(), pump() and the waits, so the mirrored
 * screen stands still while a test does anything else. The exit status is collected once, by
 * reap(), from the pumping and waiting methods.
 */
#include "e2e/vterm_terminal.h"

#include <sys/wait.h>
#include <time.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>

namespace e2e {

struct Hooks {
  // CSI 8 ; rows ; cols t: the program asks for a size.  Answered the way
  // xterm does (unless the test says not to), after the current write:
  // resizing inside the parser would pull the screen from under it.
  static int csi(const char* leader, const long args[], int argcount, const char* intermed, char command,
                 void* user) {
    auto* self = static_cast<Terminal*>(user);
    // An empty leader and intermediate keep private sequences that also end in 't' out. CSI_ARG
    // strips the flag bit libvterm packs into each argument.
    if (command == 't' && (leader == nullptr || *leader == 0) && (intermed == nullptr || *intermed == 0) &&
        argcount >= 3 && CSI_ARG(args[0]) == 8) {
      int r = static_cast<int>(CSI_ARG(args[1]));
      int c = static_cast<int>(CSI_ARG(args[2]));
      self->size_requests_.emplace_back(r, c);
      // Requests are recorded above even when refused here. An omitted argument arrives as a huge
      // number, so the upper bound drops it too.
      if (self->honour_resize_ && r > 0 && c > 0 && r < 500 && c < 500) self->pending_resizes_.emplace_back(r, c);
      return 1;
    }
    return 0;
  }

  static int termprop(VTermProp prop, VTermValue* v, void* user) {
    auto* self = static_cast<Terminal*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE: self->modes_.cursor_visible = v->boolean; break;
      case VTERM_PROP_ALTSCREEN: self->modes_.altscreen = v->boolean; break;
      case VTERM_PROP_MOUSE: self->modes_.mouse = v->number; break;
      default: break;
    }
    return 1;
  }

  // The emulator's replies to queries (cursor position, device attributes)
  // go back to the program, as a real terminal's would.
  static void output(const char* s, std::size_t len, void* user) {
    auto* self = static_cast<Terminal*>(user);
    while (len > 0) {
      // A short write moves on to the rest. When the pty takes nothing the loop ends, because
      // waiting here would stall the parser that is calling.
      long n = self->child_.write_some(s, len);
      if (n <= 0) break;
      s += n;
      len -= static_cast<std::size_t>(n);
    }
  }
};

namespace {

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Colour convert(const VTermColor& c) {
  Colour out;
  // The default flags sit beside the indexed or RGB type, so a default colour would also pass one
  // of the later tests. It has to be checked first.
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) {
    out.kind = Colour::Kind::Default;
  } else if (VTERM_COLOR_IS_INDEXED(&c)) {
    out.kind = Colour::Kind::Indexed;
    out.index = c.indexed.idx;
  } else if (VTERM_COLOR_IS_RGB(&c)) {
    out.kind = Colour::Kind::Rgb;
    out.r = c.rgb.red;
    out.g = c.rgb.green;
    out.b = c.rgb.blue;
  }
  return out;
}

// libvterm keeps pointers to these: they must outlive every screen.
const VTermParserCallbacks kFallbacks = [] {
  VTermParserCallbacks cb{};
  cb.csi = &Hooks::csi;
  return cb;
}();

const VTermScreenCallbacks kScreenCallbacks = [] {
  VTermScreenCallbacks cb{};
  cb.settermprop = &Hooks::termprop;
  return cb;
}();

}  // namespace

// Picks the length by range. For example U+2592 takes the three-byte branch and gives E2 96 92.
std::string utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

Terminal::Terminal(const Options& o) : rows_(o.rows), cols_(o.cols), honour_resize_(o.honour_resize) {
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &Hooks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_set_unrecognised_fallbacks(screen_, &kFallbacks, this);
  // The reset comes after the callbacks are set, so the initial modes it reports reach modes_.
  vterm_screen_reset(screen_, 1);

  pty::Spawn spawn;
  spawn.argv.push_back(o.binary);
  spawn.argv.insert(spawn.argv.end(), o.args.begin(), o.args.end());
  spawn.term = o.term;
  spawn.lang = o.lang;
  spawn.cwd = o.cwd;
  spawn.rows = rows_;
  spawn.cols = cols_;
  spawn.env = o.env;
  child_.start(spawn);
}

Terminal::~Terminal() {
  child_.kill_now();
  // This frees the screen as well, since screen_ belongs to vt_.
  if (vt_) vterm_free(vt_);
}

void Terminal::send(const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  // After two seconds, or on a write error, the unsent bytes are dropped without a report; a later
  // wait shows the effect.
  long long until = now_ms() + 2000;
  while (left > 0 && now_ms() < until) {
    long n = child_.write_some(p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
    } else if (n == 0) {
      // A program blocked on writing its own output cannot read input, so reading here frees both
      // sides.
      read_available(5);  // let the program drain its input
    } else {
      break;
    }
  }
}

void Terminal::reap(bool block) {
  // The status is taken once. Until then status_ is -1, the same as after a signal, so exited()
  // has to be checked first.
  if (exited_ || !child_.reap(block)) return;
  exited_ = true;
  int st = child_.wait_status();
  if (WIFEXITED(st)) status_ = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) {
    status_ = -1;
    signal_ = WTERMSIG(st);
  }
}

void Terminal::read_available(int timeout_ms) {
  if (eof_) return;
  char buf[16384];
  // The first read waits; the rest take what is there already.
  for (double wait = timeout_ms;; wait = 0) {
    // Negative means the end, zero that nothing came within the wait. timeout_ms bounds the first
    // read alone.
    long n = child_.read(buf, sizeof buf, wait);
    if (n < 0) eof_ = true;  // the program's side is closed
    if (n <= 0) break;
    output_.append(buf, static_cast<std::size_t>(n));
    vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
    // The parser has returned by now, so resizing is allowed. Several requests in one read are
    // applied in order and the last one stands.
    for (auto [r2, c2] : pending_resizes_) resize(r2, c2);
    pending_resizes_.clear();
  }
}

void Terminal::pump(int ms) {
  long long until = now_ms() + ms;
  for (;;) {
    long long left = until - now_ms();
    if (left <= 0) break;
    read_available(static_cast<int>(left));
    if (eof_) {
      reap(false);
      if (exited_) break;
      // Closed but not reaped yet: do not spin on poll.
      struct timespec ts = {0, 2000000};
      nanosleep(&ts, nullptr);
    }
  }
}

bool Terminal::wait_until(const std::function<bool()>& pred, int timeout_ms) {
  long long until = now_ms() + timeout_ms;
  for (;;) {
    if (pred()) return true;
    long long left = until - now_ms();
    if (left <= 0) return false;
    // Short slices let pred() notice changes that bring no output, such as the program being
    // stopped.
    read_available(static_cast<int>(std::min<long long>(left, 20)));
    if (eof_) {
      reap(false);
      if (exited_ && !pred()) {
        // Nothing more will come; one last look.
        return pred();
      }
      if (!exited_) {
        struct timespec ts = {0, 2000000};
        nanosleep(&ts, nullptr);
      }
    }
  }
}

bool Terminal::wait_text(const std::string& text, int timeout_ms) {
  // Rows are joined by newlines and right-trimmed, so text that wraps to the next row, or ends in
  // blanks at a row's end, is not found.
  return wait_until([&] { return screen_text().find(text) != std::string::npos; }, timeout_ms);
}

bool Terminal::wait_row(int row, const std::string& text, int timeout_ms) {
  return wait_until([&] { return row_text(row).find(text) != std::string::npos; }, timeout_ms);
}

bool Terminal::wait_exit(int timeout_ms) {
  long long until = now_ms() + timeout_ms;
  while (!exited_) {
    // Reading goes on during the wait, since a program stuck on a full pty could not exit.
    read_available(10);
    reap(false);
    if (exited_) break;
    if (now_ms() >= until) return false;
    if (eof_) {
      struct timespec ts = {0, 2000000};
      nanosleep(&ts, nullptr);
    }
  }
  // Whatever it wrote last.
  while (!eof_) {
    std::size_t before = output_.size();
    read_available(0);
    // A descendant may still hold the pty open, so no new bytes also ends the draining.
    if (output_.size() == before) break;
  }
  return true;
}

void Terminal::kill_signal(int sig) {
  // Once reaped, the process number may belong to another process.
  if (!exited_) child_.signal(sig);
}

bool Terminal::stopped() const {
  if (exited_) return false;
  auto f = child_.stat_fields();
  return !f.empty() && (f[0] == "T" || f[0] == "t");
}

long Terminal::cpu_ticks() const {
  auto f = child_.stat_fields();
  // utime and stime are fields 14 and 15 of the line; here 12 and 13.
  if (f.size() < 14) return -1;
  // f[0] is field 3 of the line, the state, so field n is f[n - 3].
  return std::stol(f[11]) + std::stol(f[12]);
}

Cell Terminal::cell(int row, int col) const {
  Cell out;
  VTermScreenCell c;
  VTermPos pos{row, col};
  // A position outside the screen gives a default cell, which row_text() shows as a blank.
  if (!vterm_screen_get_cell(screen_, pos, &c)) return out;
  out.ch = c.chars[0];
  out.fg = convert(c.fg);
  out.bg = convert(c.bg);
  out.bold = c.attrs.bold;
  out.reverse = c.attrs.reverse;
  out.blink = c.attrs.blink;
  out.underline = c.attrs.underline != 0;
  return out;
}

std::string Terminal::row_text(int row) const {
  std::string s;
  for (int c = 0; c < cols_; ++c) {
    char32_t ch = glyph(row, c);
    s += utf8(ch == 0 ? U' ' : ch);
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Terminal::screen_text() const {
  std::string s;
  for (int r = 0; r < rows_; ++r) {
    if (r) s += '\n';
    s += row_text(r);
  }
  return s;
}

std::pair<int, int> Terminal::cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row, pos.col};
}

void Terminal::feed_emulator(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

struct termios Terminal::line_modes() const {
  struct termios t {};
  tcgetattr(child_.fd(), &t);
  return t;
}

void Terminal::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // The emulator changes size before the program is told, so its redraw meets the new size.
  vterm_set_size(vt_, rows, cols);
  child_.resize(rows, cols);  // the kernel sends SIGWINCH
}

namespace keys {

std::string F(int n) {
  static const char* const kF[] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1b[15~", "\x1b[17~",
                                   "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"};
  // Out of range gives an empty string, and sending that does nothing.
  if (n < 1 || n > 12) return {};
  return kF[n - 1];
}

std::string mouse_press(int col, int row, int button) {
  return "\x1b[<" + std::to_string(button) + ";" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + "M";
}

std::string mouse_release(int col, int row, int button) {
  return "\x1b[<" + std::to_string(button) + ";" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + "m";
}

std::string mouse_move(int col, int row, int button) {
  // 32 marks motion and 3 stands for no button: a plain move sends 35, a drag with the left button
  // 32.
  int b = 32 + (button < 0 ? 3 : button);
  return "\x1b[<" + std::to_string(b) + ";" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + "M";
}

}  // namespace keys
}  // namespace e2e
