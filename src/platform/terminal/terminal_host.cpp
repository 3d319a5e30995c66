// The ncurses terminal backend.
//
// Output goes through ncurses: it knows the terminal from terminfo and its
// update optimiser sends only what changed.  We feed it only the cells that
// changed since the last update (a copy of what was sent is kept here), so a
// present() with nothing new costs almost nothing.
//
// Input does not go through ncurses: its key and mouse decoding lose events
// (it merges mouse reports that arrive together and enables only part of the
// mouse modes), so the terminal is read as raw bytes with poll() and decoded
// by term::Decoder.  The mouse modes are switched on and off here.
//
// Every way out gives the terminal back: close() on quit and from the exit
// hook, and, from the signal handlers, a fixed byte string built at start plus
// the saved termios (both async-signal-safe), so even a crash leaves a usable
// terminal.

// The program's headers come first: curses.h defines macros (getch, clear,
// refresh, erase, move, timeout...) that would mangle their names.
#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <cwchar>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/host.h"
#include "mouse/mouse.h"
#include "platform/cp437.h"
#include "platform/decoder.h"
#include "platform/process.h"

#include <curses.h>  // last, see above

namespace platform::terminal {
namespace {

// ---------------------------------------------------------------------------
// State the signal handlers use.  Only plain data, set up before the handlers
// are installed or changed with the handlers unable to see a half-done value.

volatile sig_atomic_t g_ours = 0;  // the terminal is in the program's mode
int g_in_fd = STDIN_FILENO;
int g_out_fd = STDOUT_FILENO;
struct termios g_shell_termios;    // the terminal's modes before we took it
bool g_have_shell_termios = false;
char g_restore[512];               // bytes that give the screen back
std::size_t g_restore_len = 0;
int g_pipe[2] = {-1, -1};          // self-pipe: 'W' resize, 'C' continued

void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void write_str(const std::string& s) { write_all(g_out_fd, s.data(), s.size()); }

// Async-signal-safe: gives the terminal back with what was prepared at start.
void restore_from_handler() {
  if (!g_ours) return;
  g_ours = 0;
  write_all(g_out_fd, g_restore, g_restore_len);
  if (g_have_shell_termios) tcsetattr(g_in_fd, TCSANOW, &g_shell_termios);
}

void on_terminate(int) {
  restore_from_handler();
  _exit(1);
}

// Installed with SA_RESETHAND | SA_NODEFER, so raising again runs the
// default action (core dump) with the terminal already given back.
void on_crash(int sig) {
  restore_from_handler();
  raise(sig);
}

void notify(char c) {
  int saved = errno;
  if (g_pipe[1] >= 0) {
    ssize_t ignored = ::write(g_pipe[1], &c, 1);
    (void)ignored;
  }
  errno = saved;
}

void on_winch(int) { notify('W'); }
void on_cont(int) { notify('C'); }

void install(int sig, void (*fn)(int), int flags) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

// SIGTSTP from another process (the keyboard cannot send it: ISIG is off):
// give the terminal back, stop, and when continued let the main loop take it
// again (SIGCONT writes 'C' into the pipe).
void on_stop(int) {
  int saved = errno;
  restore_from_handler();
  install(SIGTSTP, SIG_DFL, 0);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued, or never stopped: in an orphaned process group (no job
  // control shell above us) the kernel discards the stop.  Either way the
  // terminal is to be taken again.
  install(SIGTSTP, on_stop, SA_RESTART);
  notify('C');
  errno = saved;
}

term::Millis now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<term::Millis>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string cap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

std::string cap_param(const char* name, int a, int b) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  char* r = tiparm(s, a, b);
  return r ? std::string(r) : std::string();
}

// Terminal families whose emulators report the mouse in the xterm way even
// where their terminfo entry has no kmous.
bool mouse_family(const std::string& t) {
  static const char* const kFamilies[] = {"xterm", "screen", "tmux", "rxvt", "kitty", "alacritty", "foot",
                                          "wezterm", "vte", "gnome", "konsole", "putty", "st-", "iterm"};
  for (const char* f : kFamilies)
    if (t.rfind(f, 0) == 0) return true;
  return false;
}

// PC colour order (blue=1, green=2, red=4) against ANSI (red=1, green=2,
// blue=4): swap bits 0 and 2.
int pc_to_ansi(int c) { return (c & 2) | ((c & 1) << 2) | ((c & 4) >> 2); }

// A stand-in from the VT100 line-drawing set or plain ASCII for a glyph,
// used when the locale cannot show Unicode.
chtype narrow_glyph(char32_t g) {
  if (g >= 32 && g < 127) return static_cast<chtype>(g);
  switch (g) {
    case U'─': case U'═': return ACS_HLINE;
    case U'│': case U'║': return ACS_VLINE;
    case U'┌': case U'╔': case U'╓': case U'╒': return ACS_ULCORNER;
    case U'┐': case U'╗': case U'╖': case U'╕': return ACS_URCORNER;
    case U'└': case U'╚': case U'╙': case U'╘': return ACS_LLCORNER;
    case U'┘': case U'╝': case U'╜': case U'╛': return ACS_LRCORNER;
    case U'├': case U'╠': case U'╞': case U'╟': return ACS_LTEE;
    case U'┤': case U'╣': case U'╡': case U'╢': return ACS_RTEE;
    case U'┬': case U'╦': case U'╤': case U'╥': return ACS_TTEE;
    case U'┴': case U'╩': case U'╧': case U'╨': return ACS_BTEE;
    case U'┼': case U'╬': case U'╪': case U'╫': return ACS_PLUS;
    case U'░': case U'▒': case U'▓': return ACS_CKBOARD;
    case U'█': case U'▄': case U'▀': case U'▌': case U'▐': return ACS_BLOCK;
    case U'■': case U'•': case U'∙': case U'·': case U'◘': return ACS_BULLET;
    case U'↑': case U'▲': return ACS_UARROW;
    case U'↓': case U'▼': return ACS_DARROW;
    case U'←': case U'◄': return ACS_LARROW;
    case U'→': case U'►': return ACS_RARROW;
    case U'°': return ACS_DEGREE;
    case U'±': return ACS_PLMINUS;
    case U'≤': return ACS_LEQUAL;
    case U'≥': return ACS_GEQUAL;
    case U'π': return ACS_PI;
    case U'£': return ACS_STERLING;
    case U'\0': case U' ': case U'\u00A0': return ' ';
    default: return '?';
  }
}

const char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
const char kMouseOff[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

// ---------------------------------------------------------------------------

class TerminalHost final : public pc::Host {
 public:
  bool start(std::string& why);
  void give_back();

  void present() override;
  void pump(int timeout_ms) override;
  void beep() override;
  void mode_changed(int rows) override;
  bool has_colour() override { return colour_; }
  int mouse_buttons() override { return mouse_buttons_; }
  void mouse_enable(bool on) override;
  void suspend() override;
  void resume() override;

 private:
  void add_terminfo_keys();
  void build_restore_string();
  bool deliver(term::Millis now);
  void handle_notifications();
  void take_size();
  void check_size_request();
  void request_size(int rows, int cols);
  void show_notice();
  void show_text_screen();
  void put_cell(int y, int x, unsigned char ch, unsigned char attr);
  int pair_for(int fg, int bg);
  void hangup();

  SCREEN* screen_ = nullptr;
  bool started_ = false;
  bool suspended_ = false;  // given back for an excursion
  bool utf8_ = false;
  bool colour_ = false;
  int colours_ = 0;
  bool direct_ = false;  // colour numbers are RGB values
  int mouse_buttons_ = 0;
  bool mouse_on_ = false;
  term::Decoder decoder_;

  // What the terminal shows: character | attribute << 8, -1 unknown.
  int sent_[pc::kColumns * pc::kMaxRows];
  bool full_ = true;           // repaint everything at the next present
  // Changed cells written straight to the terminal (see present_direct).
  bool direct_out_ = false;    // this terminal allows it
  bool nc_stale_ = false;      // ncurses' picture of the screen is out of date
  int nc_cy_ = 0, nc_cx_ = 0;  // where ncurses last left the cursor
  int last_cy_ = -1, last_cx_ = -1;
  // The bytes of a direct update, built in place: std::string appends,
  // piece by piece, cost more than the loop that chooses the pieces.
  std::vector<char> out_ = std::vector<char>(16384);
  std::size_t out_len_ = 0;
  void ensure_room(std::size_t n) {
    if (out_.size() - out_len_ < n) out_.resize(std::max(2 * out_.size(), out_len_ + n));
  }
  void put(const std::string& s) {
    ensure_room(s.size());
    std::memcpy(out_.data() + out_len_, s.data(), s.size());
    out_len_ += s.size();
  }
  std::string cup_[pc::kColumns * pc::kMaxRows];
  std::string fg_[16], bg_[8], right_[pc::kColumns];
  // A glyph's UTF-8 bytes (direct updates need a UTF-8 terminal); len 0:
  // not made yet.
  struct Glyph {
    char bytes[4];
    unsigned char len = 0;
  };
  Glyph glyph_[256];
  std::string sgr0_, blink_, sgr_reset_;
  int term_at_ = -1;           // attribute the terminal is in, -1 unknown
  void present_direct(int rows, int cy, int cx, int vis);
  void resync_ncurses();
  int cursor_vis_ = -1;        // curs_set value last set
  // The state the last update showed, to skip updates that would send
  // nothing.
  unsigned char shown_memory_[pc::kTextMemorySize] = {};
  int shown_rows_ = 0, shown_pcol_ = -1, shown_prow_ = -1, shown_cx_ = -1, shown_cy_ = -1, shown_shape_ = -1;
  bool shown_pointer_ = false;
  // How the current update looks at each row.  Where the text memory is as
  // it was at the last update and the pointer neither is nor was, sent_
  // still holds what the text memory asks for.
  enum : unsigned char { kScanNone, kScanChanged, kScanEvery };
  unsigned char row_scan_[pc::kMaxRows] = {};
  static constexpr std::size_t kRowBytes = pc::kColumns * 2;
  static constexpr int kGroup = 4;  // cells compared at once (8 bytes)
  static_assert(pc::kColumns % kGroup == 0);
  // A group of cells in a changed row that is the same as at the last
  // update: what was sent for it still stands.
  bool group_unchanged(int y, int x) const {
    if (row_scan_[y] != kScanChanged) return false;
    std::size_t off = static_cast<std::size_t>(y) * kRowBytes + static_cast<std::size_t>(2 * x);
    return std::memcmp(shown_memory_ + off, pc::text_memory + off, 2 * kGroup) == 0;
  }
  // Calls cell(y, x, i, ch, at) for every cell of the rows to look at whose
  // look differs from what was last sent, and records it as sent.  The
  // pointer is drawn the way a text-mode mouse driver draws it, on the
  // terminal only: the cell's attribute inverted.
  template <class Cell>
  void for_each_changed_cell(int rows, Cell cell) {
    bool pointer = mousedrv::pointer_visible();
    int pcol = mousedrv::pointer_col(), prow = mousedrv::pointer_row();
    for (int y = 0; y < rows; ++y) {
      if (row_scan_[y] == kScanNone) continue;
      for (int x = 0; x < pc::kColumns; ++x) {
        if (x % kGroup == 0 && group_unchanged(y, x)) {
          x += kGroup - 1;
          continue;
        }
        std::size_t i = static_cast<std::size_t>(y * pc::kColumns + x);
        unsigned char ch = pc::text_memory[2 * i];
        unsigned char at = pc::text_memory[2 * i + 1];
        if (pointer && x == pcol && y == prow) at ^= 0x77;
        int v = ch | (at << 8);
        if (sent_[i] == v) continue;
        sent_[i] = v;
        cell(y, x, i, ch, at);
      }
    }
  }
  // After an update: the rows it looked at become what was shown.
  void keep_shown_rows(int rows) {
    for (int y = 0; y < rows; ++y) {
      if (row_scan_[y] == kScanNone) continue;
      std::size_t off = static_cast<std::size_t>(y) * kRowBytes;
      std::memcpy(shown_memory_ + off, pc::text_memory + off, kRowBytes);
    }
  }
  bool notice_shown_ = false;
  int notice_rows_ = 0, notice_cols_ = 0;

  // Size requests (CSI 8 ; rows ; cols t): only ever requests.
  int start_rows_ = 0, start_cols_ = 0;  // size when we took the terminal
  bool requested_any_ = false;
  int asked_rows_ = 0;                   // screen rows we last asked room for
  int before_rows_ = 0, before_cols_ = 0;  // size before asking for 50 rows

  int pairs_[16][8] = {};
  int next_pair_ = 1;
};

bool TerminalHost::start(std::string& why) {
  if (!isatty(g_in_fd) || !isatty(g_out_fd)) {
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
  utf8_ = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);

  if (tcgetattr(g_in_fd, &g_shell_termios) == 0) g_have_shell_termios = true;

  if (g_pipe[0] < 0) {
    if (pipe(g_pipe) != 0) {
      why = "cannot create a pipe";
      return false;
    }
    for (int fd : g_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }

  // Our handlers go in before newterm: ncurses then leaves these signals to
  // us instead of installing its own.
  install(SIGWINCH, on_winch, SA_RESTART);
  install(SIGCONT, on_cont, SA_RESTART);
  install(SIGTSTP, on_stop, SA_RESTART);
  install(SIGTERM, on_terminate, 0);
  install(SIGHUP, on_terminate, 0);
  install(SIGINT, on_terminate, 0);
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT})
    install(sig, on_crash, static_cast<int>(SA_RESETHAND | SA_NODEFER));
  install(SIGPIPE, SIG_IGN, 0);

  screen_ = newterm(term_name.c_str(), stdout, stdin);
  if (screen_ == nullptr) {
    why = "unknown terminal type \"" + term_name + "\"";
    return false;
  }
  set_term(screen_);
  raw();  // no signals, no flow control: Ctrl+C, Ctrl+Z, Ctrl+S, Ctrl+\ are keys
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  typeahead(-1);  // never cut an update short because input is waiting
  {
    // raw() should have done this; make sure, since the keys depend on it.
    struct termios t;
    if (tcgetattr(g_in_fd, &t) == 0) {
      t.c_lflag &= static_cast<tcflag_t>(~(ISIG | ICANON | ECHO | IEXTEN));
      t.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP));
      t.c_cc[VMIN] = 1;
      t.c_cc[VTIME] = 0;
      tcsetattr(g_in_fd, TCSANOW, &t);
    }
  }
  def_prog_mode();

  if (has_colors()) {
    start_color();
    // Pair 0 stays the terminal's own colours: used only outside the PC
    // screen (and for the size notice), and it keeps the attribute reset
    // after every update short.
    use_default_colors();
    colours_ = COLORS;
    direct_ = colours_ > 256;
    colour_ = colours_ >= 8 && COLOR_PAIRS >= 16;
  }

  // Until its first endwin, ncurses takes the screen for one it has not set
  // up yet and flushes its output at every cursor movement: an update went
  // out as one write() per jump (a bank change in some 60 writes, each a
  // wake-up for the terminal, the last of them 0.3 ms after the first).
  // One round trip through endwin puts it in its running state, where an
  // update leaves in one write.  Nothing is on the screen yet to flicker.
  endwin();
  wnoutrefresh(stdscr);
  doupdate();

  {
    std::string cup = cap("cup"), setaf = cap("setaf"), setab = cap("setab"), sgr0 = cap("sgr0");
    bool xenl = tigetflag(const_cast<char*>("xenl")) > 0;
    direct_out_ = utf8_ && colour_ && colours_ >= 16 && !direct_ && xenl && !cup.empty() && !setaf.empty() &&
                  !setab.empty() && !sgr0.empty();
    sgr0_ = sgr0;
    blink_ = cap("blink");
    sgr_reset_ = sgr0 + cap("op");
    for (int c = 0; c < 16; ++c) fg_[c] = cap_param("setaf", pc_to_ansi(c & 7) + (c & 8), 0);
    for (int c = 0; c < 8; ++c) bg_[c] = cap_param("setab", pc_to_ansi(c), 0);
    for (int n = 1; n < pc::kColumns; ++n) right_[n] = cap_param("cuf", n, 0);
  }

  char* kmous = tigetstr(const_cast<char*>("kmous"));
  bool has_kmous = kmous != nullptr && kmous != reinterpret_cast<char*>(-1) && *kmous != '\0';
  mouse_buttons_ = (has_kmous || mouse_family(term_name)) ? 3 : 0;
  // The Linux console's terminfo names a mouse key, but the console reports
  // the mouse only through the system's mouse service (gpm).
  if (term_name.rfind("linux", 0) == 0 && access("/dev/gpmctl", F_OK) != 0) mouse_buttons_ = 0;

  add_terminfo_keys();
  build_restore_string();

  take_size();  // the terminal's own size, even where LINES/COLUMNS say otherwise
  start_rows_ = LINES;
  start_cols_ = COLS;
  std::fill(std::begin(sent_), std::end(sent_), -1);
  started_ = true;
  g_ours = 1;
  return true;
}

void TerminalHost::add_terminfo_keys() {
  struct Key {
    const char* cap;
    int scan;
  };
  static const Key kKeys[] = {
      {"kcuu1", 72}, {"kcud1", 80}, {"kcub1", 75}, {"kcuf1", 77}, {"khome", 71}, {"kend", 79},
      {"kpp", 73},   {"knp", 81},   {"kich1", 82}, {"kdch1", 83}, {"kcbt", 15},  {"kf1", 59},
      {"kf2", 60},   {"kf3", 61},   {"kf4", 62},   {"kf5", 63},   {"kf6", 64},   {"kf7", 65},
      {"kf8", 66},   {"kf9", 67},   {"kf10", 68},  {"kf11", 133}, {"kf12", 134}, {"kslt", 79},
      {"kfnd", 71},
      // ncurses' extended names for the Ctrl forms of the cursor keys.
      {"kUP5", 141}, {"kDN5", 145}, {"kLFT5", 115}, {"kRIT5", 116}, {"kHOM5", 119}, {"kEND5", 117},
      {"kPRV5", 132}, {"kNXT5", 118},
  };
  for (const Key& k : kKeys) {
    std::string s = cap(k.cap);
    // A key string has to start with Esc to be told from typed text.
    if (s.size() >= 2 && s[0] == '\x1b') decoder_.add_sequence(s, term::InputEvent::extended(k.scan));
  }
}

void TerminalHost::build_restore_string() {
  // CAN first: if a handler cuts an update short in the middle of a
  // sequence, the terminal drops the broken sequence instead of eating ours.
  std::string s = "\x18";
  s += cap("sgr0");
  if (mouse_buttons_ > 0) s += kMouseOff;
  s += cap("cnorm");
  s += cap("rmcup");
  std::size_t n = std::min(s.size(), sizeof g_restore);
  std::memcpy(g_restore, s.data(), n);
  g_restore_len = n;
}

void TerminalHost::give_back() {
  if (!started_) return;
  if (suspended_) {
    started_ = false;
    return;
  }
  if (g_ours) {
    if (mouse_on_) write_str(kMouseOff);
    mouse_on_ = false;
    resync_ncurses();
    wattrset(stdscr, A_NORMAL);
    werase(stdscr);
    wnoutrefresh(stdscr);
    doupdate();
    curs_set(1);
    endwin();
    // ncurses leaves out the cursor string when it thinks the cursor shows.
    write_str(cap("cnorm"));
    if (requested_any_ && (LINES != start_rows_ || COLS != start_cols_))
      request_size(start_rows_, start_cols_);
  }
  g_ours = 0;
  started_ = false;
}

// ---------------------------------------------------------------------------
// Output

// The PC's sixteen colours as RGB, for direct-colour terminals, whose colour
// numbers are RGB values (below 8 they are the ANSI colours, and 0 is black
// either way).
constexpr int kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                          0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// fg: PC colour 0-15 (bright only where the terminal has bright colours),
// bg: PC colour 0-7.
int TerminalHost::pair_for(int fg, int bg) {
  int& p = pairs_[fg][bg];
  if (p != 0) return p;
  int f, b;
  if (direct_) {
    f = kVga[fg];
    b = kVga[bg];
  } else {
    f = pc_to_ansi(fg & 7) + (fg & 8);
    b = pc_to_ansi(bg);
  }
  if (next_pair_ < COLOR_PAIRS && init_extended_pair(next_pair_, f, b) == OK) {
    p = next_pair_++;
    return p;
  }
  // Out of pairs (an 8-colour terminal with 63 of them and every one of the
  // 64 combinations in use): the nearest pair with the same background.
  for (int other = 0; other < 16; ++other)
    if (pairs_[other][bg] != 0) return pairs_[other][bg];
  return 0;
}

void TerminalHost::put_cell(int y, int x, unsigned char ch, unsigned char at) {
  attr_t a = A_NORMAL;
  int pair = 0;
  int fg = at & 7, bg = (at >> 4) & 7;
  if (colour_) {
    int f = fg;
    if (at & 8) {
      if (colours_ >= 16) f += 8;
      else a |= A_BOLD;  // eight colours: bright is bold
    }
    pair = pair_for(f, bg);
  } else {
    // The monochrome adapter's attributes: background set is reverse video,
    // foreground 1 on black underlined, black on black invisible.
    if (bg != 0) a |= A_REVERSE;
    else if (fg == 1) a |= A_UNDERLINE;
    else if (fg == 0) ch = ' ';
    if (at & 8) a |= A_BOLD;
  }
  if (at & 0x80) a |= A_BLINK;

  char32_t g = cp437::kGlyph[ch];
  if (g == 0) g = (ch >= 32 && ch < 127) ? ch : U' ';  // a table without an entry: ASCII as itself
  if (utf8_) {
    wchar_t w[2] = {static_cast<wchar_t>(g), 0};
    if (wcwidth(w[0]) != 1) w[0] = L'?';
    cchar_t cc;
    setcchar(&cc, w, a, 0, &pair);  // the pair by pointer: extended pairs
    mvwadd_wch(stdscr, y, x, &cc);  // ERR at the bottom-right cell, drawn all the same
  } else {
    mvwaddch(stdscr, y, x, narrow_glyph(g) | a | static_cast<chtype>(COLOR_PAIR(pair)));
  }
}

void TerminalHost::show_notice() {
  if (notice_shown_ && notice_rows_ == LINES && notice_cols_ == COLS) return;
  notice_shown_ = true;
  notice_rows_ = LINES;
  notice_cols_ = COLS;
  char need[80], have[80];
  std::snprintf(need, sizeof need, "TUNELOG needs a terminal of %d x %d.", pc::kColumns, pc::screen_rows());
  std::snprintf(have, sizeof have, "This one is %d x %d.", COLS, LINES);
  const char* lines[] = {need, have, "Please make it larger."};
  resync_ncurses();
  wattrset(stdscr, A_NORMAL);
  werase(stdscr);
  for (int i = 0; i < 3 && i < LINES; ++i) mvwaddnstr(stdscr, i, 0, lines[i], COLS);
  wmove(stdscr, std::min(3, LINES - 1), 0);
  wnoutrefresh(stdscr);
  doupdate();
  full_ = true;
}

void TerminalHost::present() {
  if (!started_ || suspended_ || !g_ours) return;
  int rows = pc::screen_rows();
  if (LINES < rows || COLS < pc::kColumns) {
    show_notice();
    return;
  }
  notice_shown_ = false;
  bool pointer = mousedrv::pointer_visible();
  int pcol = mousedrv::pointer_col(), prow = mousedrv::pointer_row();
  int cursor_x = pc::cursor_screen_x(), cursor_y = pc::cursor_screen_y(), shape = pc::cursor_shape();
  // Most presents, in the wait loops, find nothing new: a comparison of the
  // text memory with what was last shown is all they cost.  The comparison
  // goes row by row, so the update below looks only at the rows that
  // changed, and there only at the groups of cells that changed: the text
  // memory is written both through the console and directly by the
  // program, and this catches either.
  bool all = full_ || rows != shown_rows_;
  bool any = all;
  for (int y = 0; y < rows; ++y) {
    std::size_t off = static_cast<std::size_t>(y) * kRowBytes;
    if (all) {
      row_scan_[y] = kScanEvery;
    } else if (std::memcmp(shown_memory_ + off, pc::text_memory + off, kRowBytes) != 0) {
      row_scan_[y] = kScanChanged;
      any = true;
    } else {
      row_scan_[y] = kScanNone;
    }
  }
  bool pointer_moved = pointer != shown_pointer_ || (pointer && (pcol != shown_pcol_ || prow != shown_prow_));
  if (!any && !pointer_moved && cursor_x == shown_cx_ && cursor_y == shown_cy_ && shape == shown_shape_) return;
  // The pointer is drawn over a cell without being in the text memory: the
  // rows it leaves and enters are looked at cell by cell.
  if (shown_pointer_ && shown_prow_ >= 0 && shown_prow_ < rows) row_scan_[shown_prow_] = kScanEvery;
  if (pointer && prow >= 0 && prow < rows) row_scan_[prow] = kScanEvery;
  shown_rows_ = rows;
  shown_pointer_ = pointer;
  shown_pcol_ = pcol;
  shown_prow_ = prow;
  shown_cx_ = cursor_x;
  shown_cy_ = cursor_y;
  shown_shape_ = shape;
  int vis = 1;
  switch (shape) {
    case pc::NOCURSOR: vis = 0; break;
    case pc::SOLIDCURSOR: vis = 2; break;
    default: vis = 1; break;
  }
  int cx = std::clamp(cursor_x - 1, 0, pc::kColumns - 1);
  int cy = std::clamp(cursor_y - 1, 0, rows - 1);
  if (!full_ && direct_out_) {
    present_direct(rows, cy, cx, vis);
    keep_shown_rows(rows);
    return;
  }
  if (full_) {
    resync_ncurses();
    wattrset(stdscr, A_NORMAL);
    werase(stdscr);
    clearok(curscr, TRUE);
    std::fill(std::begin(sent_), std::end(sent_), -1);
    full_ = false;
  }
  for_each_changed_cell(rows, [this](int y, int x, std::size_t, unsigned char ch, unsigned char at) {
    put_cell(y, x, ch, at);
  });
  if (vis != cursor_vis_) {
    if (curs_set(vis) == ERR && vis == 2) curs_set(1);
    cursor_vis_ = vis;
  }
  keep_shown_rows(rows);
  wmove(stdscr, cy, cx);
  wnoutrefresh(stdscr);
  doupdate();
  nc_cy_ = last_cy_ = cy;
  nc_cx_ = last_cx_ = cx;
}

// ncurses' update optimiser spends most of an update choosing cursor
// movements (it formats every candidate with tparm).  The changed cells are
// known here already, so they go out directly: an absolute move before each
// run of changed cells, a colour change where the colour changes, the glyph
// bytes, one write.  The strings come from terminfo, each made once.  Full
// repaints still go through ncurses.
void TerminalHost::present_direct(int rows, int cy, int cx, int vis) {
  out_len_ = 0;
  int cur_y = -1, cur_x = -1, cur_at = term_at_;
  for_each_changed_cell(rows, [&](int y, int x, std::size_t i, unsigned char ch, unsigned char at) {
    if (y != cur_y || x != cur_x) {
      // Along the row a relative step is shorter; otherwise an absolute move.
      if (y == cur_y && cur_x >= 0 && x > cur_x && !right_[x - cur_x].empty()) {
        put(right_[x - cur_x]);
      } else {
        std::string& m = cup_[i];
        if (m.empty()) m = cap_param("cup", y, x);
        put(m);
      }
    }
    if (at != cur_at) {
      // Only what changed; blink goes off only with a reset of everything.
      bool reset = cur_at < 0 || ((cur_at & 0x80) && !(at & 0x80));
      if (reset) put(sgr0_);
      if ((at & 0x80) && (reset || !(cur_at & 0x80))) put(blink_);
      if (reset || ((at ^ cur_at) & 0x0F)) put(fg_[at & 0x0F]);
      if (reset || ((at ^ cur_at) & 0x70)) put(bg_[(at >> 4) & 7]);
      cur_at = at;
    }
    Glyph& g = glyph_[ch];
    if (g.len == 0) {
      char32_t c = cp437::kGlyph[ch];
      if (c == 0) c = (ch >= 32 && ch < 127) ? ch : U' ';
      if (wcwidth(static_cast<wchar_t>(c)) != 1) c = U'?';
      char mb[MB_LEN_MAX];
      std::mbstate_t st{};
      std::size_t n = std::wcrtomb(mb, static_cast<wchar_t>(c), &st);
      if (n == static_cast<std::size_t>(-1) || n > sizeof g.bytes) {
        g.bytes[0] = '?';
        n = 1;
      } else {
        std::memcpy(g.bytes, mb, n);
      }
      g.len = static_cast<unsigned char>(n);
    }
    ensure_room(sizeof g.bytes);
    std::memcpy(out_.data() + out_len_, g.bytes, sizeof g.bytes);  // one fixed-size copy
    out_len_ += g.len;
    cur_y = y;
    // Past the last column the terminal holds the cursor in its margin.
    cur_x = x + 1 < pc::kColumns ? x + 1 : -1;
  });
  term_at_ = cur_at;
  if (out_len_ != 0 || cy != last_cy_ || cx != last_cx_) {
    std::string& m = cup_[static_cast<std::size_t>(cy * pc::kColumns + cx)];
    if (m.empty()) m = cap_param("cup", cy, cx);
    put(m);
  }
  if (vis == 0 && vis != cursor_vis_) {
    curs_set(0);
    cursor_vis_ = 0;
  }
  if (out_len_ != 0) {
    write_all(g_out_fd, out_.data(), out_len_);
    nc_stale_ = true;
  }
  if (vis != cursor_vis_) {
    if (curs_set(vis) == ERR && vis == 2) curs_set(1);
    cursor_vis_ = vis;
  }
  last_cy_ = cy;
  last_cx_ = cx;
}

// Before ncurses draws again: put the cursor where ncurses thinks it is and
// have it repaint whole at its next update.
void TerminalHost::resync_ncurses() {
  if (!nc_stale_) return;
  nc_stale_ = false;
  term_at_ = -1;
  write_str(sgr_reset_ + cap_param("cup", nc_cy_, nc_cx_));
  clearok(curscr, TRUE);
}

void TerminalHost::beep() {
  if (g_ours) ::beep();
}

void TerminalHost::mode_changed(int rows) {
  full_ = true;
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
  if (!g_ours) return;
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "\x1b[8;%d;%dt", rows, cols);
  write_all(g_out_fd, buf, static_cast<std::size_t>(n));
  requested_any_ = true;
}

// Asks once for a size that fits the screen; the terminal may ignore it, and
// only the size it then reports counts.
void TerminalHost::check_size_request() {
  int need = pc::screen_rows();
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
  if (ioctl(g_out_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  if (ws.ws_row != LINES || ws.ws_col != COLS) resizeterm(ws.ws_row, ws.ws_col);
  full_ = true;
}

void TerminalHost::mouse_enable(bool on) {
  on = on && mouse_buttons_ > 0;
  if (on == mouse_on_) return;
  mouse_on_ = on;
  if (g_ours) write_str(on ? kMouseOn : kMouseOff);
}

void TerminalHost::suspend() {
  if (!started_ || suspended_) return;
  suspended_ = true;
  if (!g_ours) return;
  if (mouse_on_) write_str(kMouseOff);
  resync_ncurses();
  wattrset(stdscr, A_NORMAL);
  curs_set(1);
  cursor_vis_ = -1;
  endwin();
  g_ours = 0;
  show_text_screen();
}

// endwin() leaves the alternate screen, and with it what the program drew
// for the one taking the terminal over (the shell's notice on its cleared
// screen).  Repeat the text of the PC screen down to the cursor on the
// normal screen, in the terminal's own colours, and leave the cursor where
// the PC's stands, so that what runs next writes below it as on the PC.
void TerminalHost::show_text_screen() {
  std::string s = cap("clear");
  if (s.empty()) s = "\r\n";
  int cx = std::clamp(pc::cursor_screen_x() - 1, 0, pc::kColumns - 1);
  int cy = std::clamp(pc::cursor_screen_y() - 1, 0, pc::screen_rows() - 1);
  auto glyph = [&](int x, int y) {
    unsigned char ch = pc::text_memory[2 * (y * pc::kColumns + x)];
    char32_t g = cp437::kGlyph[ch];
    if (g == 0 || g == U'\u00A0') g = U' ';
    if (g < 127) return std::string(1, static_cast<char>(g >= 32 ? g : ' '));
    if (!utf8_) return std::string(1, '?');
    std::mbstate_t state{};
    char buf[MB_LEN_MAX];
    std::size_t n = std::wcrtomb(buf, static_cast<wchar_t>(g), &state);
    return n == static_cast<std::size_t>(-1) ? std::string(1, '?') : std::string(buf, n);
  };
  for (int y = 0; y < cy; ++y) {
    int end = pc::kColumns;
    while (end > 0 && glyph(end - 1, y) == " ") --end;
    for (int x = 0; x < end; ++x) s += glyph(x, y);
    s += "\r\n";
  }
  for (int x = 0; x < cx; ++x) s += glyph(x, cy);
  write_str(s);
}

void TerminalHost::resume() {
  if (!started_ || !suspended_) return;
  suspended_ = false;
  reset_prog_mode();
  g_ours = 1;
  // The first update after endwin takes the screen again (alternate screen,
  // program modes); the size may have changed meanwhile.
  take_size();
  if (mouse_on_) write_str(kMouseOn);
  cursor_vis_ = -1;
  full_ = true;
  notice_shown_ = false;
  present();
  check_size_request();
}

// ---------------------------------------------------------------------------
// Input

bool TerminalHost::deliver(term::Millis now) {
  bool any = false;
  term::InputEvent ev;
  while (decoder_.next(ev, now)) {
    any = true;
    if (ev.kind == term::InputEvent::Kind::Mouse) {
      if (mouse_on_) mousedrv::push({ev.col, ev.row, ev.buttons});
    } else if (ev.code == 0) {
      pc::push_extended(ev.scan);
    } else {
      pc::push_key(ev.code);
    }
  }
  return any;
}

void TerminalHost::hangup() {
  // The terminal is gone: nothing to give back, nobody to draw for.
  g_ours = 0;
  started_ = false;
  platform::program_exit(1);
}

void TerminalHost::handle_notifications() {
  char buf[64];
  bool resized = false, continued = false;
  for (;;) {
    ssize_t n = ::read(g_pipe[0], buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == 'W') resized = true;
      if (buf[i] == 'C') continued = true;
    }
  }
  if (continued && started_ && !suspended_) {
    // Stopped and continued (the handler gave the terminal back, or a
    // SIGSTOP left it to whoever came next): take it again, repaint whole.
    // endwin() also when the handler gave the terminal back already, so that
    // ncurses knows to take the screen again at the next update.
    if (g_ours && mouse_on_) write_str(kMouseOff);
    endwin();
    g_ours = 0;
    suspended_ = true;
    resume();
    return;
  }
  if (resized && started_ && !suspended_ && g_ours) {
    take_size();
    check_size_request();
    present();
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
    struct pollfd fds[2] = {{g_in_fd, POLLIN, 0}, {g_pipe[0], POLLIN, 0}};
    int r = ::poll(fds, 2, wait_ms);
    polled = true;
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents & POLLIN) handle_notifications();
    if (fds[0].revents & POLLIN) {
      unsigned char buf[4096];
      ssize_t n = ::read(g_in_fd, buf, sizeof buf);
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
