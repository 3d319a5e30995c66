// tunelog_console_demo: a test program of the console and the terminal
// backend, not TUNELOG.  It draws a fixed chart (every code page 437
// character, the sixteen foregrounds, the eight backgrounds, blink) and logs
// every key and every change of the mouse state it gets, so that the
// end-to-end tests and the benchmark can watch the backend from outside.
//
// Screen (1-based rows):
//   1      "CONSOLE DEMO buttons=B mode=M rows=R"
//   3-10   characters 0..255, 32 a row, at columns 1, 3, ..., 63; attribute 7
//   12     foregrounds 0..15 on black: 'A'+fg at column 1 + 2*fg
//   13     backgrounds 0..7 with white text: 'a'+bg at column 1 + 2*bg
//   14     column 1 'Z' in 0x8E (blink, yellow on black), column 3 'Y' in 0xCE
//   16-23  the log, newest line last: "KEY c", "EXT s", "MOUSE col row buttons"
//   24     "EVENTS n MOVES m" (m: handler calls for motion)
//
// Keys after logging: Q quit (status 1), A abort(), 5 and 2 the 50- and
// 25-row modes, H/S hide/show the pointer, N/M hide/show the text cursor,
// B bell, T an excursion (suspend, a line on standard output, resume).
// Not logged, for the benchmark: X toggles one cell (column 40, row 12)
// between 'x' and 'o', F changes every cell.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/host.h"
#include "mouse/mouse.h"
#include "platform/process.h"
#include "terminal/terminal.h"

namespace {

int events = 0;
int moves = 0;
int fill_round = 0;

void on_move(int mask, int buttons, int x, int y) {
  mousehandler(mask, buttons, x, y);
  ++moves;
}

void status_row() {
  pc::window(1, 1, 80, pc::screen_rows());
  pc::textattr(7);
  pc::gotoxy(1, 24);
  pc::cprintf("EVENTS %d MOVES %d", events, moves);
  pc::cprintf("%*s", 80 - pc::wherex(), "");
}

void log_line(const std::string& text) {
  ++events;
  Mhide();
  pc::window(1, 16, 80, 23);
  pc::textattr(7);
  pc::gotoxy(1, 8);
  pc::cprintf("\r\n%-40s", text.c_str());
  status_row();
  pc::gotoxy(1, 25);
  Mshow();
}

void draw() {
  Mhide();
  pc::window(1, 1, 80, pc::screen_rows());
  pc::textattr(7);
  pc::clrscr();
  pc::text_info ti;
  pc::gettextinfo(&ti);
  pc::gotoxy(1, 1);
  pc::cprintf("CONSOLE DEMO buttons=%d mode=%d rows=%d", pc::host().mouse_buttons(), ti.currmode,
              ti.screenheight);
  for (int c = 0; c < 256; ++c) {
    pc::cell_char(1 + 2 * (c % 32), 3 + c / 32) = static_cast<unsigned char>(c);
    pc::cell_attr(1 + 2 * (c % 32), 3 + c / 32) = 7;
  }
  for (int fg = 0; fg < 16; ++fg) {
    pc::cell_char(1 + 2 * fg, 12) = static_cast<unsigned char>('A' + fg);
    pc::cell_attr(1 + 2 * fg, 12) = static_cast<unsigned char>(fg);
  }
  for (int bg = 0; bg < 8; ++bg) {
    pc::cell_char(1 + 2 * bg, 13) = static_cast<unsigned char>('a' + bg);
    pc::cell_attr(1 + 2 * bg, 13) = static_cast<unsigned char>(bg << 4 | 15);
  }
  pc::cell_char(1, 14) = 'Z';
  pc::cell_attr(1, 14) = 0x8E;
  pc::cell_char(3, 14) = 'Y';
  pc::cell_attr(3, 14) = 0xCE;
  status_row();
  pc::gotoxy(1, 25);
  Mshow();
}

void fill_all() {
  ++fill_round;
  for (int y = 1; y <= pc::screen_rows(); ++y)
    for (int x = 1; x <= 80; ++x) {
      pc::cell_char(x, y) = static_cast<unsigned char>('A' + (x + y + fill_round) % 26);
      pc::cell_attr(x, y) = static_cast<unsigned char>(1 + (x + fill_round) % 15);
    }
}

}  // namespace

int main() {
  std::string why;
  if (!platform::terminal::take_for_console(why)) {
    std::fprintf(stderr, "tunelog_console_demo: %s\n", why.c_str());
    return 1;
  }

  pc::textmode(pc::C80);
  int buttons = Mreset();
  Minsthandler(1, on_move);
  draw();
  Mshow();  // the pointer shows from here on, as in the program's main loop
  if (buttons == 0) platform::error_message("tunelog_console_demo: no mouse\n");

  int last_x = -1, last_y = -1, last_b = -1;
  for (;;) {
    Mpos();
    if (M_xpos != last_x || M_ypos != last_y || M_buttonstatus != last_b) {
      last_x = M_xpos;
      last_y = M_ypos;
      last_b = M_buttonstatus;
      if (mousedrv::position_known())
        log_line("MOUSE " + std::to_string(M_xpos / 8) + " " + std::to_string(M_ypos / 8) + " " +
                 std::to_string(M_buttonstatus));
    }
    if (!pc::kbhit()) continue;
    int c = pc::getch();
    if (c == 0) {
      log_line("EXT " + std::to_string(pc::getch()));
      continue;
    }
    if (c == 'X') {
      pc::cell_char(40, 12) = pc::cell_char(40, 12) == 'x' ? 'o' : 'x';
      continue;
    }
    if (c == 'F') {
      fill_all();
      continue;
    }
    log_line("KEY " + std::to_string(c));
    switch (c) {
      case 'Q': platform::program_exit(1);
      case 'A': std::abort();
      case '5': pc::textmode(pc::C4350); draw(); break;
      case '2': pc::textmode(pc::C80); draw(); break;
      case 'H': Mhide(); break;
      case 'S': Mshow(); break;
      case 'N': pc::_setcursortype(pc::NOCURSOR); break;
      case 'M': pc::_setcursortype(pc::NORMALCURSOR); break;
      case 'B': pc::putch(7); break;
      case 'T': {
        pc::host().suspend();
        const char line[] = "EXCURSION\n";
        ssize_t ignored = ::write(STDOUT_FILENO, line, sizeof line - 1);
        (void)ignored;
        pc::host().resume();
        break;
      }
      default: break;
    }
  }
}
