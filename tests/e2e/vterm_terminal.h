// End-to-end harness: a program started in a pseudo-terminal whose output
// drives libvterm, a real terminal emulator.  Tests send the bytes a terminal
// sends for keys and SGR mouse reports and read back each cell's glyph and
// colours, waiting on screen conditions with a time-out (never fixed sleeps).
//
//   e2e::Terminal t({.binary = TUNELOG_DEMO});
//   ASSERT_TRUE(t.wait_text("CONSOLE DEMO"));
//   t.send(e2e::keys::F(1));
//   ASSERT_TRUE(t.wait_row(23, "EXT 59"));
//
// Rows and columns are 0-based here, as libvterm counts them.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pty/pty_child.h"

struct VTerm;
struct VTermScreen;

namespace e2e {

struct Options {
  std::string binary;
  std::vector<std::string> args;
  std::string term = "xterm-256color";  // empty: TERM removed from the environment
  std::string lang = "C.UTF-8";
  std::string cwd;                      // empty: the test's own
  int rows = 25;
  int cols = 80;
  bool honour_resize = true;            // answer CSI 8 ; r ; c t like xterm does
  std::vector<std::pair<std::string, std::string>> env;  // extra variables
};

struct Colour {
  enum class Kind { Default, Indexed, Rgb } kind = Kind::Default;
  int index = -1;  // Indexed: 0..255 (SGR 30-37/90-97 give 0..15)
  std::uint8_t r = 0, g = 0, b = 0;
  bool is(int i) const { return kind == Kind::Indexed && index == i; }
};

struct Cell {
  char32_t ch = 0;  // 0 for a cell nothing was written to
  Colour fg, bg;
  bool bold = false;
  bool reverse = false;
  bool blink = false;
  bool underline = false;
};

// What the terminal emulator's modes say now.
struct Modes {
  bool cursor_visible = true;
  bool altscreen = false;
  int mouse = 0;  // VTERM_PROP_MOUSE_*: 0 none
};

class Terminal {
 public:
  explicit Terminal(const Options& options);
  ~Terminal();  // kills the program if it still runs
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Input as the terminal would send it.
  void send(const std::string& bytes);

  // Reads what the program wrote for up to ms milliseconds (returns early
  // once the program has exited and all is read).
  void pump(int ms);

  // Polls the pty until pred() holds; false on time-out.
  bool wait_until(const std::function<bool()>& pred, int timeout_ms = 5000);
  // Some row contains the text / row `row` contains it.
  bool wait_text(const std::string& text, int timeout_ms = 5000);
  bool wait_row(int row, const std::string& text, int timeout_ms = 5000);

  // Waits for the program to end.  status(): exit status, or -1 when it was
  // killed by a signal (then term_signal() says which).
  bool wait_exit(int timeout_ms = 5000);
  bool exited() const { return exited_; }
  int status() const { return status_; }
  int term_signal() const { return signal_; }
  pid_t pid() const { return child_.pid(); }
  void kill_signal(int sig);
  // The program is stopped (state T in /proc).
  bool stopped() const;
  // Its user + system CPU time so far, in clock ticks (/proc/PID/stat).
  long cpu_ticks() const;

  // The screen.
  Cell cell(int row, int col) const;
  char32_t glyph(int row, int col) const { return cell(row, col).ch; }
  std::string row_text(int row) const;  // UTF-8, blanks as spaces, right-trimmed
  std::string screen_text() const;      // all rows joined with '\n'
  Modes modes() const { return modes_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  std::pair<int, int> cursor() const;  // row, col

  // The pty's line modes as the program left them (tcgetattr on the master).
  struct termios line_modes() const;

  // Feeds bytes to the emulator as if the program had written them (another
  // program using the terminal meanwhile).
  void feed_emulator(const std::string& bytes);

  // Resizes the emulator and the pty (SIGWINCH to the program).
  void resize(int rows, int cols);

  // Raw bytes the program wrote, all of them, and a counter for measuring.
  const std::string& output() const { return output_; }
  std::size_t bytes_received() const { return output_.size(); }
  // Size requests (CSI 8 ; rows ; cols t) the program made, in order.
  const std::vector<std::pair<int, int>>& size_requests() const { return size_requests_; }

 private:
  friend struct Hooks;  // libvterm's callbacks
  void read_available(int timeout_ms);
  void reap(bool block);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  pty::Child child_;
  bool exited_ = false;
  bool eof_ = false;
  int status_ = -1;
  int signal_ = 0;
  int rows_, cols_;
  bool honour_resize_;
  Modes modes_;
  std::string output_;
  std::vector<std::pair<int, int>> size_requests_;
  std::vector<std::pair<int, int>> pending_resizes_;
};

// Bytes for keys and mouse reports, as xterm sends them with keypad off.
namespace keys {
constexpr const char* kUp = "\x1b[A";
constexpr const char* kDown = "\x1b[B";
constexpr const char* kRight = "\x1b[C";
constexpr const char* kLeft = "\x1b[D";
constexpr const char* kHome = "\x1b[H";
constexpr const char* kEnd = "\x1b[F";
constexpr const char* kPgUp = "\x1b[5~";
constexpr const char* kPgDn = "\x1b[6~";
constexpr const char* kIns = "\x1b[2~";
constexpr const char* kDel = "\x1b[3~";
constexpr const char* kEsc = "\x1b";
constexpr const char* kEnter = "\r";
constexpr const char* kTab = "\t";
constexpr const char* kBackspace = "\x7f";
// F1..F12.
std::string F(int n);
// SGR mouse reports at a 0-based cell: button 0 left, 1 middle, 2 right.
std::string mouse_press(int col, int row, int button = 0);
std::string mouse_release(int col, int row, int button = 0);
// Motion with a button held (button >= 0) or none (-1).
std::string mouse_move(int col, int row, int button = -1);
}  // namespace keys

// UTF-8 of one code point.
std::string utf8(char32_t cp);

}  // namespace e2e
