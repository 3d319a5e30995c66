#include "console/console.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "model/format.h"
#include "console/frame.h"
#include "console/host.h"
#include "console/input.h"
#include "console/keys.h"
#include "console/keys_note.h"

namespace pc {

unsigned char text_memory[kTextMemorySize];
int _wscroll = 1;

namespace {

// The attribute a PC text screen starts with: light grey on black.
constexpr unsigned char kStartAttribute = 7;

// Window edges are 1-based and inclusive, and the cursor stays within 1..width and 1..height. The
// setters ignore values outside these ranges, which keeps every cell address built from them
// inside text_memory.
struct Console {
  int mode = C80;
  int rows = 25;
  int left = 1, top = 1, right = 80, bottom = 25;  // window, screen coordinates
  int curx = 1, cury = 1;                          // cursor, window-relative
  unsigned char attr = kStartAttribute;
  unsigned char normattr = kStartAttribute;
  int cursor = NORMALCURSOR;
};

Console con;

void blank_cells(int x1, int y1, int x2, int y2, unsigned char attr) {
  // An empty column range must stop here: the byte count below is converted to an unsigned size,
  // so a negative width would become huge. A full row of 80 cells fills the buffer exactly.
  if (x2 < x1) return;
  // One blank row built once, then copied into each row of the rectangle.
  unsigned char row[2 * kColumns];
  std::size_t bytes = static_cast<std::size_t>(2 * (x2 - x1 + 1));
  for (std::size_t i = 0; i < bytes; i += 2) {
    row[i] = ' ';
    row[i + 1] = attr;
  }
  for (int y = y1; y <= y2; ++y) std::memcpy(&cell_char(x1, y), row, bytes);
}

void scroll_window_up() {
  // Going from the top down, each row is copied up before it is itself overwritten. Only the
  // window's columns move. A one-row window skips the loop and is just blanked.
  for (int y = con.top; y < con.bottom; ++y)
    std::memmove(&cell_char(con.left, y), &cell_char(con.left, y + 1),
                 static_cast<std::size_t>(2 * (con.right - con.left + 1)));
  blank_cells(con.left, con.bottom, con.right, con.bottom, con.attr);
}

int window_width() { return con.right - con.left + 1; }
int window_height() { return con.bottom - con.top + 1; }

// A line feed: one row down in the same column, scrolling at the bottom.
void line_feed() {
  if (con.cury < window_height()) {
    // With scrolling off, a line feed on the last row leaves the cursor where it is.
    ++con.cury;
  } else if (_wscroll) {
    scroll_window_up();
  }
}

// Advances past a written cell: column 1 of the next row after the last
// column (or of the same row while scrolling is off).
void advance() {
  if (con.curx < window_width()) {
    ++con.curx;
    return;
  }
  con.curx = 1;
  if (_wscroll) line_feed();
}

// One byte of console output.  keep_attr writes the character only (the
// standard output), otherwise the current attribute goes with it.
void output_byte(unsigned char c, bool keep_attr) {
  switch (c) {
    case '\a':
      host().beep();
      return;
    case '\b':
      // Backspace erases nothing and stops at column 1; it does not climb to the previous row.
      if (con.curx > 1) --con.curx;
      return;
    case '\n':
      // Only standard output returns to column 1 here; direct console output keeps its column and
      // needs '\r' as well.
      if (keep_attr) con.curx = 1;
      line_feed();
      return;
    case '\r':
      con.curx = 1;
      return;
    default:
      break;
  }
  int sx = con.left + con.curx - 1;
  int sy = con.top + con.cury - 1;
  cell_char(sx, sy) = c;
  if (!keep_attr) cell_attr(sx, sy) = con.attr;
  advance();
}

bool is_control(unsigned char c) { return c == '\a' || c == '\b' || c == '\n' || c == '\r'; }

// The same as output_byte for each byte, but a run of ordinary characters
// goes into the row in one go, up to the window's last column; the cell
// after the run's last one (wrap and scroll included) is then reached the
// way output_byte reaches it.
int output_text(const char* text, std::size_t n, bool keep_attr) {
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
  while (i < n) {
    // Cells left in the row, the cursor's own included: in an 80-column window at column 78, room
    // is 3.
    int room = window_width() - con.curx + 1;
    if (is_control(in[i]) || room < 1) {
      output_byte(in[i++], keep_attr);
      continue;
    }
    unsigned char* cell = &cell_char(con.left + con.curx - 1, con.top + con.cury - 1);
    std::size_t end = i + std::min(n - i, static_cast<std::size_t>(room));
    std::size_t start = i;
    if (keep_attr) {
      for (; i < end && !is_control(in[i]); ++i, cell += 2) cell[0] = in[i];
    } else {
      unsigned char attr = con.attr;
      for (; i < end && !is_control(in[i]); ++i, cell += 2) {
        cell[0] = in[i];
        cell[1] = attr;
      }
    }
    int written = static_cast<int>(i - start);
    if (written < room) {
      con.curx += written;
    } else {
      // Filling the row from column 78 writes 3 cells, so curx becomes 78 + 2 = 80, a valid
      // column, and advance() then wraps it to 1 and scrolls if needed.
      con.curx += written - 1;  // on the last column: the wrap follows
      advance();
    }
  }
  return static_cast<int>(n);
}

// The conversions of a bank redraw (%s, %d, %4d, %4.4f) go through
// quick_format: the C library's formatter costs more to set up than they
// cost to do, forty times over for a bank.
__attribute__((format(printf, 2, 0)))
int vformat_out(bool keep_attr, const char* format, va_list args) {
  char small[512];
  {
    // Formatting uses up an argument list, so each attempt works on a copy; args itself is kept
    // for the last pass. A negative result here leads on to vsnprintf.
    va_list copy;
    va_copy(copy, args);
    int n = model::quick_format(small, sizeof small, format, copy);
    va_end(copy);
    if (n >= 0) return output_text(small, static_cast<std::size_t>(n), keep_attr);
  }
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return n;
  // The length excludes the terminator, so 511 characters still fit in the 512 bytes, while 512
  // need the larger buffer.
  if (static_cast<std::size_t>(n) < sizeof small) return output_text(small, static_cast<std::size_t>(n), keep_attr);
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, args);
  return output_text(big.data(), static_cast<std::size_t>(n), keep_attr);
}

// Checks against the rows of the current mode, not the size of the memory: row 26 is refused in a
// 25-row mode.
bool rect_valid(int l, int t, int r, int b) {
  return l >= 1 && t >= 1 && r <= kColumns && b <= con.rows && l <= r && t <= b;
}

class NullHost final : public Host {
 public:
  void present(const Frame&) override {}
  void pump(int) override {}
  void beep() override {}
  void mode_changed(int) override {}
  bool has_colour() override { return true; }
  int mouse_buttons() override { return 0; }
  void mouse_enable(bool) override {}
  void suspend() override {}
  void resume() override {}
};

NullHost null_host;
// Never null, since set_host turns null into null_host. The pointer is borrowed and never deleted
// here, so a host must outlive its use or be replaced first.
Host* current_host = &null_host;

}  // namespace

void set_host(Host* h) { current_host = h ? h : &null_host; }
Host& host() { return *current_host; }
void Host::present() { present(current_frame()); }

// The frame points at the live text memory rather than a copy, so later writes show through it.
// Cursor positions change from 1-based to 0-based here.
Frame current_frame() {
  Frame f;
  f.text = text_memory;
  f.rows = con.rows;
  f.cursor_col = std::clamp(cursor_screen_x() - 1, 0, kColumns - 1);
  f.cursor_row = std::clamp(cursor_screen_y() - 1, 0, con.rows - 1);
  f.cursor_shape = con.cursor;
  if (MouseInput* mouse = mouse_input()) f.pointer = mouse->pointer(f.pointer_col, f.pointer_row);
  return f;
}

void textmode(int mode) {
  int rows = (mode == C4350) ? 50 : 25;
  if (mode == C80 || mode == C4350)
    con.mode = host().has_colour() ? mode : MONO;
  else
    con.mode = (mode == MONO) ? MONO : C80;
  // Without colour, C4350 has become MONO by now, so the 50 rows chosen above must drop to 25.
  if (con.mode == MONO) rows = 25;
  con.rows = rows;
  con.left = 1;
  con.top = 1;
  con.right = kColumns;
  con.bottom = rows;
  con.curx = con.cury = 1;
  con.attr = con.normattr;
  // Setting a mode clears the whole text memory, as the video BIOS does.
  for (std::size_t i = 0; i < kTextMemorySize; i += 2) {
    text_memory[i] = ' ';
    text_memory[i + 1] = kStartAttribute;
  }
  // Told last, so that the host finds the new geometry and the cleared screen already in place.
  host().mode_changed(rows);
}

void gettextinfo(text_info* info) {
  info->winleft = static_cast<unsigned char>(con.left);
  info->wintop = static_cast<unsigned char>(con.top);
  info->winright = static_cast<unsigned char>(con.right);
  info->winbottom = static_cast<unsigned char>(con.bottom);
  info->attribute = con.attr;
  info->normattr = con.normattr;
  info->currmode = static_cast<unsigned char>(con.mode);
  info->screenheight = static_cast<unsigned char>(con.rows);
  info->screenwidth = kColumns;
  info->curx = static_cast<unsigned char>(con.curx);
  info->cury = static_cast<unsigned char>(con.cury);
}

// An invalid rectangle is ignored whole, leaving the old window and cursor. A valid one homes the
// cursor but changes no cell.
void window(int left, int top, int right, int bottom) {
  if (!rect_valid(left, top, right, bottom)) return;
  con.left = left;
  con.top = top;
  con.right = right;
  con.bottom = bottom;
  con.curx = con.cury = 1;
}

void gotoxy(int x, int y) {
  if (x < 1 || y < 1 || x > window_width() || y > window_height()) return;
  con.curx = x;
  con.cury = y;
}

int wherex() { return con.curx; }
int wherey() { return con.cury; }

void clrscr() {
  blank_cells(con.left, con.top, con.right, con.bottom, con.attr);
  con.curx = con.cury = 1;
}

void textattr(int attr) { con.attr = static_cast<unsigned char>(attr); }
void textcolor(int colour) {
  // The low four bits hold the foreground, bits 4 to 6 the background. Colour 14 on attribute 0x17
  // gives 0x10 | 0x0E = 0x1E; bit 7 is taken from colour too.
  con.attr = static_cast<unsigned char>((con.attr & 0x70) | (colour & 0x8F));
}
void textbackground(int colour) {
  // Keeps the foreground and bit 7: background 1 on attribute 0x07 gives 0x17.
  con.attr = static_cast<unsigned char>((con.attr & 0x8F) | ((colour & 0x07) << 4));
}
void highvideo() { con.attr |= 0x08; }
void lowvideo() { con.attr &= static_cast<unsigned char>(~0x08); }
void normvideo() { con.attr = con.normattr; }

int cprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vformat_out(false, format, args);
  va_end(args);
  return n;
}

int cputs(const char* text) { return output_text(text, std::strlen(text), false); }

int putch(int c) {
  output_byte(static_cast<unsigned char>(c), false);
  return static_cast<unsigned char>(c);
}

int std_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vformat_out(true, format, args);
  va_end(args);
  return n;
}

int std_putchar(int c) {
  output_byte(static_cast<unsigned char>(c), true);
  return static_cast<unsigned char>(c);
}

// Takes screen coordinates, whatever the window. dest needs two bytes a cell, so 10 x 5 cells take
// 100 bytes; on an invalid rectangle it is left untouched.
int gettext(int left, int top, int right, int bottom, void* dest) {
  if (!rect_valid(left, top, right, bottom)) return 0;
  auto* out = static_cast<unsigned char*>(dest);
  std::size_t row_bytes = static_cast<std::size_t>(2 * (right - left + 1));
  for (int y = top; y <= bottom; ++y, out += row_bytes) std::memcpy(out, &cell_char(left, y), row_bytes);
  return 1;
}

int puttext(int left, int top, int right, int bottom, const void* source) {
  if (!rect_valid(left, top, right, bottom)) return 0;
  const auto* in = static_cast<const unsigned char*>(source);
  std::size_t row_bytes = static_cast<std::size_t>(2 * (right - left + 1));
  for (int y = top; y <= bottom; ++y, in += row_bytes) std::memcpy(&cell_char(left, y), in, row_bytes);
  return 1;
}

void _setcursortype(int type) {
  if (type == NOCURSOR || type == SOLIDCURSOR || type == NORMALCURSOR) con.cursor = type;
}

void wait_input(int timeout_ms) {
  host().present(current_frame());
  host().pump(timeout_ms);
}

char* cgets(char* buffer) {
  auto* buf = reinterpret_cast<unsigned char*>(buffer);
  int capacity = buf[0];
  int count = 0;
  KeysNoteScope note(KeysNote::Entry);
  char* text = buffer + 2;
  for (;;) {
    int c = getch();
    if (c == 0) {
      int scan = getch();
      if (scan != kScanLeft) continue;  // only Left arrow means anything here
      c = 8;
    }
    if (c == 13) break;
    if (c == 27) {
      // Esc gives the input up: what was typed stays on the screen for the
      // caller to put right, and nothing is taken.
      text[count] = '\0';
      buf[1] = static_cast<unsigned char>(count);
      return nullptr;
    }
    // Ctrl+Y and Ctrl+Z redo and undo on the bank screen; here they type
    // nothing rather than a glyph.
    if (c == 25 || c == 26) continue;
    if (c == 8) {
      if (count > 0) {
        --count;
        putch('\b');
        putch(' ');
        putch('\b');
      }
      continue;
    }
    if (count < capacity - 1) {
      text[count++] = static_cast<char>(c);
      putch(c);
    }
  }
  text[count] = '\0';
  buf[1] = static_cast<unsigned char>(count);
  return text;
}

// The current host stays in place and is not told of a mode change.
void reset() {
  con = Console{};
  _wscroll = 1;
  for (std::size_t i = 0; i < kTextMemorySize; i += 2) {
    text_memory[i] = ' ';
    text_memory[i + 1] = kStartAttribute;
  }
  clear_input();
}

int screen_rows() { return con.rows; }
int cursor_shape() { return con.cursor; }
int cursor_screen_x() { return con.left + con.curx - 1; }
int cursor_screen_y() { return con.top + con.cury - 1; }
unsigned char attribute() { return con.attr; }

}  // namespace pc
