// The emulated PC text console: an 80 x 50 cell text memory, a current
// window, cursor and attribute, and an input queue of PC key codes.
//
// Everything above this layer draws only through these calls (or straight
// into text_memory) and reads keys only through kbhit/getch/cgets, so it runs
// the same on a real terminal and headless under test.  The device behind the
// console is a pc::Host (host.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// Text modes.
constexpr int C80 = 3;     // 80 x 25 colour
constexpr int MONO = 7;    // 80 x 25 monochrome (a terminal without colours)
constexpr int C4350 = 64;  // 80 x 50 colour

constexpr int kColumns = 80;
constexpr int kMaxRows = 50;
constexpr std::size_t kTextMemorySize = kColumns * kMaxRows * 2;

// Cursor shapes for _setcursortype.
constexpr int NOCURSOR = 0;
constexpr int SOLIDCURSOR = 1;
constexpr int NORMALCURSOR = 2;

struct text_info {
  unsigned char winleft, wintop, winright, winbottom;
  unsigned char attribute, normattr;
  unsigned char currmode;
  unsigned char screenheight, screenwidth;
  unsigned char curx, cury;
};

// Colour text memory: two bytes a cell (character, attribute), 80 cells a
// row; column x, row y (1-based) at byte 160 * (y - 1) + 2 * (x - 1).
extern unsigned char text_memory[kTextMemorySize];

// Scroll-on-write switch: 1 scrolls the window when output passes its last
// cell; 0 returns to column 1 of the same row instead.
extern int _wscroll;

void textmode(int mode);
void gettextinfo(text_info* info);
void window(int left, int top, int right, int bottom);
void gotoxy(int x, int y);
int wherex();
int wherey();
void clrscr();
void textattr(int attr);
void textcolor(int colour);
void textbackground(int colour);
void highvideo();
void lowvideo();
void normvideo();
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int cputs(const char* text);
int putch(int c);
int gettext(int left, int top, int right, int bottom, void* dest);
int puttext(int left, int top, int right, int bottom, const void* source);
void _setcursortype(int type);
int kbhit();
int getch();
// The line input: buffer[0] is the capacity (the characters taken and the
// NUL), buffer[1] gets the count, the text goes from buffer + 2, which is
// returned.  Enter ends it; Backspace and Left erase; Esc gives it up and
// returns null.
char* cgets(char* buffer);

// The program's standard output: text written at the console cursor that
// keeps the attributes of the cells it covers; "\a" beeps, "\n" starts a new
// line (column 1 of the next row).
int std_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int std_putchar(int c);

// --- Below: for the host and for tests, not used by the program's Parts ---

// Resets the whole console to its start-up state (mode 3, empty screen,
// empty input queue).  Tests call it between cases.
void reset();

// Appends one key byte to the input queue (console/input.h), behind whatever
// came before it (an extended key is pushed as 0 and then its scan code).
// Keys past the queue's capacity are dropped whole.
void push_key(int code);
void push_extended(int scan);
std::size_t keys_pending();  // key bytes queued
void clear_keys();           // removes the queued keys, mouse reports stay

// Current geometry and state, for the host.
int screen_rows();          // 25 or 50
int cursor_shape();         // NOCURSOR / NORMALCURSOR / SOLIDCURSOR
int cursor_screen_x();      // 1-based screen column of the cursor
int cursor_screen_y();      // 1-based screen row of the cursor
unsigned char attribute();  // current text attribute

inline unsigned char& cell_char(int x, int y) {
  return text_memory[160 * (y - 1) + 2 * (x - 1)];
}
inline unsigned char& cell_attr(int x, int y) {
  return text_memory[160 * (y - 1) + 2 * (x - 1) + 1];
}

// The frame to show now (declared in console/frame.h): the text memory, the
// cursor and the mouse pointer.
struct Frame;
Frame current_frame();

// Shows the screen, then waits up to timeout_ms for new input from the host.
void wait_input(int timeout_ms);

// How long a poll that finds nothing pending waits for input (ms).
constexpr int kPollWaitMs = 100;

}  // namespace pc
