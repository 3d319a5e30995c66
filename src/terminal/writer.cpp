#include "terminal/writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/write_all.h"

#include <curses.h>  // last: its macros would mangle the names above

namespace platform::terminal {

void set_cursor_visibility(int vis) {
  if (curs_set(vis) == ERR && vis == 2) curs_set(1);
}

namespace {

// Beyond the screen: the console's black.
constexpr unsigned char kOutsideAttr = 0x07;

int visibility(int shape) {
  switch (shape) {
    case pc::NOCURSOR: return 0;
    case pc::SOLIDCURSOR: return 2;
    default: return 1;
  }
}

// The PC's sixteen colours as RGB, for direct-colour terminals, whose colour
// numbers are RGB values (below 8 they are the ANSI colours, and 0 is black
// either way).
constexpr int kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                          0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

class NcursesWriter final : public Writer {
 public:
  NcursesWriter(const Capabilities& caps, const GlyphTable& glyphs) : caps_(caps), glyphs_(glyphs) {}

  void clear() override {
    wattrset(stdscr, A_NORMAL);
    werase(stdscr);
    clearok(curscr, TRUE);
    // Monochrome has no black of its own: the terminal's is the console's.
    if (caps_.colour)
      for (int y = 0; y < rows_; ++y)
        for (int x = outside_from(y); x < cols_; ++x) cell(y, x, ' ', kOutsideAttr);
  }

  void cell(int y, int x, unsigned char ch, unsigned char at) override;

  void cursor(int row, int col, int shape) override {
    cy_ = row;
    cx_ = col;
    vis_ = visibility(shape);
  }

  void flush() override {
    if (vis_ != shown_vis_) {
      set_cursor_visibility(vis_);
      shown_vis_ = vis_;
    }
    wmove(stdscr, cy_, cx_);
    wnoutrefresh(stdscr);
    doupdate();
  }

  void release() override {}
  void forget_cursor() override { shown_vis_ = -1; }

 private:
  int pair_for(int fg, int bg);

  const Capabilities& caps_;
  const GlyphTable& glyphs_;
  int cy_ = 0, cx_ = 0, vis_ = 1, shown_vis_ = -1;
  int pairs_[16][8] = {};
  int next_pair_ = 1;
};

// fg: PC colour 0-15 (bright only where the terminal has bright colours),
// bg: PC colour 0-7.
int NcursesWriter::pair_for(int fg, int bg) {
  int& p = pairs_[fg][bg];
  if (p != 0) return p;
  int f, b;
  if (caps_.direct_colour) {
    f = kVga[fg];
    b = kVga[bg];
  } else {
    f = pc_to_ansi(fg & 7) + (fg & 8);
    b = pc_to_ansi(bg);
  }
  if (next_pair_ < caps_.colour_pairs && init_extended_pair(next_pair_, f, b) == OK) {
    p = next_pair_++;
    return p;
  }
  // Out of pairs (an 8-colour terminal with 63 of them and every one of the
  // 64 combinations in use): the nearest pair with the same background.
  for (int other = 0; other < 16; ++other)
    if (pairs_[other][bg] != 0) return pairs_[other][bg];
  return 0;
}

void NcursesWriter::cell(int y, int x, unsigned char ch, unsigned char at) {
  attr_t a = A_NORMAL;
  int pair = 0;
  int fg = at & 7, bg = (at >> 4) & 7;
  if (caps_.colour) {
    int f = fg;
    if (at & 8) {
      if (caps_.colours >= 16) f += 8;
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

  const Glyph& g = glyphs_[ch];
  if (caps_.utf8) {
    wchar_t w[2] = {g.wide, 0};
    cchar_t cc;
    setcchar(&cc, w, a, 0, &pair);  // the pair by pointer: extended pairs
    mvwadd_wch(stdscr, y, x, &cc);  // ERR at the bottom-right cell, drawn all the same
  } else {
    mvwaddch(stdscr, y, x, static_cast<chtype>(g.narrow) | a | static_cast<chtype>(COLOR_PAIR(pair)));
  }
}

// ncurses' update optimiser spends most of an update choosing cursor
// movements (it formats every candidate with tparm).  The changed cells are
// known here already, so they go out directly: an absolute move before each
// run of changed cells, a colour change where the colour changes, the glyph
// bytes, one write.  The strings come from terminfo, each made once.
class DirectWriter final : public Writer {
 public:
  DirectWriter(const Capabilities& caps, const GlyphTable& glyphs, int fd) : caps_(caps), glyphs_(glyphs), fd_(fd) {}

  void clear() override {
    put(caps_.sgr_reset);
    if (!has_outside()) {
      put(caps_.clear);
    } else if (!caps_.erase[1].empty()) {
      // The terminal erases in the current background: all of it black at
      // once.
      put(caps_.bg[0]);
      put(caps_.clear);
    } else {
      put(caps_.clear);
      paint_outside();
    }
    term_at_ = -1;
    row_ = col_ = -1;
    full_ = true;
  }

  void cell(int y, int x, unsigned char ch, unsigned char at) override;

  void cursor(int row, int col, int shape) override {
    cy_ = row;
    cx_ = col;
    vis_ = visibility(shape);
  }

  void flush() override;

  void release() override {
    // ncurses believes the screen is as it last drew it, in its normal
    // attributes: give it those and have it draw the next screen whole.
    if (term_at_ != -1) write_all(fd_, caps_.sgr_reset.data(), caps_.sgr_reset.size());
    term_at_ = -1;
    clearok(curscr, TRUE);
  }

  void forget_cursor() override { shown_vis_ = -1; }

 private:
  void ensure_room(std::size_t n) {
    if (out_.size() - len_ < n) out_.resize(std::max(2 * out_.size(), len_ + n));
  }
  void put(const std::string& s) {
    ensure_room(s.size());
    std::memcpy(out_.data() + len_, s.data(), s.size());
    len_ += s.size();
  }
  void move_to(int y, int x);
  void paint_outside();
  void attribute(unsigned char at);
  void put_cell(int y, int x, unsigned char ch, unsigned char at);
  void end_blanks();
  const std::string& cup(int y, int x) {
    std::string& m = cup_[static_cast<std::size_t>(y * pc::kColumns + x)];
    if (m.empty()) m = caps_.cup(y, x);
    return m;
  }

  const Capabilities& caps_;
  const GlyphTable& glyphs_;
  int fd_;
  // The bytes of an update, built in place: std::string appends, piece by
  // piece, cost more than the loop that chooses the pieces.
  std::vector<char> out_ = std::vector<char>(16384);
  std::size_t len_ = 0;
  std::string cup_[pc::kColumns * pc::kMaxRows];
  int term_at_ = -1;       // the attribute the terminal is in, -1 its own
  int row_ = -1, col_ = -1;  // where this update left the cursor, -1 unknown
  bool full_ = false;      // this update is a full repaint
  // In a full repaint, a run of blanks in one colour waiting to be sent,
  // as one erase where it is long enough to gain by it.
  int blank_y_ = -1, blank_x_ = 0, blank_n_ = 0;
  unsigned char blank_at_ = 0;
  int cy_ = 0, cx_ = 0, vis_ = 1;
  int last_cy_ = -1, last_cx_ = -1, shown_vis_ = -1;
};

void DirectWriter::move_to(int y, int x) {
  if (y == row_ && x == col_) return;
  // Along the row a relative step is shorter; otherwise an absolute move.
  if (y == row_ && col_ >= 0 && x > col_ && !caps_.right[static_cast<std::size_t>(x - col_)].empty())
    put(caps_.right[static_cast<std::size_t>(x - col_)]);
  else
    put(cup(y, x));
}

// Blanks in black over every cell beyond the screen, row by row (the
// cursor moves past the screen's 80 columns, where the table of moves does
// not reach).
void DirectWriter::paint_outside() {
  put(caps_.bg[0]);
  const std::string blanks(static_cast<std::size_t>(cols_), ' ');
  for (int y = 0; y < rows_; ++y) {
    const int x = outside_from(y);
    if (x >= cols_) continue;
    put(caps_.cup(y, x));
    put(blanks.substr(0, static_cast<std::size_t>(cols_ - x)));
  }
  put(caps_.sgr_reset);
}

void DirectWriter::attribute(unsigned char at) {
  if (at == term_at_) return;
  // Only what changed; blink goes off only with a reset of everything.
  bool reset = term_at_ < 0 || ((term_at_ & 0x80) && !(at & 0x80));
  if (reset) put(caps_.sgr0);
  if ((at & 0x80) && (reset || !(term_at_ & 0x80))) put(caps_.blink);
  if (reset || ((at ^ term_at_) & 0x0F)) put(caps_.fg[at & 0x0F]);
  if (reset || ((at ^ term_at_) & 0x70)) put(caps_.bg[(at >> 4) & 7]);
  term_at_ = at;
}

void DirectWriter::put_cell(int y, int x, unsigned char ch, unsigned char at) {
  move_to(y, x);
  attribute(at);
  const Glyph& g = glyphs_[ch];
  ensure_room(sizeof g.bytes);
  std::memcpy(out_.data() + len_, g.bytes, sizeof g.bytes);  // one fixed-size copy
  len_ += g.len;
  row_ = y;
  // Past the last column the terminal holds the cursor in its margin.
  col_ = x + 1 < pc::kColumns ? x + 1 : -1;
}

// Below this many blanks the erase and the step past it cost more than the
// blanks themselves.
constexpr int kMinErase = 8;

void DirectWriter::end_blanks() {
  if (blank_n_ == 0) return;
  int y = blank_y_, x = blank_x_, n = blank_n_;
  blank_n_ = 0;
  blank_y_ = -1;
  if (n < kMinErase) {
    for (int i = 0; i < n; ++i) put_cell(y, x + i, ' ', blank_at_);
    return;
  }
  move_to(y, x);
  attribute(blank_at_);
  put(caps_.erase[static_cast<std::size_t>(n)]);
  row_ = y;
  col_ = x;  // an erase leaves the cursor where it was
}

void DirectWriter::cell(int y, int x, unsigned char ch, unsigned char at) {
  if (full_ && ch == ' ' && !caps_.erase[1].empty()) {
    if (blank_n_ > 0 && y == blank_y_ && x == blank_x_ + blank_n_ && at == blank_at_) {
      ++blank_n_;
      return;
    }
    end_blanks();
    blank_y_ = y;
    blank_x_ = x;
    blank_n_ = 1;
    blank_at_ = at;
    return;
  }
  end_blanks();
  put_cell(y, x, ch, at);
}

void DirectWriter::flush() {
  end_blanks();
  if (full_) {
    // A whole screen leaves the terminal in its own colours.
    put(caps_.sgr_reset);
    term_at_ = -1;
    full_ = false;
  }
  if (len_ != 0 || cy_ != last_cy_ || cx_ != last_cx_) put(cup(cy_, cx_));
  if (vis_ == 0 && vis_ != shown_vis_) {
    curs_set(0);
    shown_vis_ = 0;
  }
  if (len_ != 0) write_all(fd_, out_.data(), len_);
  len_ = 0;
  if (vis_ != shown_vis_) {
    set_cursor_visibility(vis_);
    shown_vis_ = vis_;
  }
  last_cy_ = cy_;
  last_cx_ = cx_;
  row_ = col_ = -1;
}

}  // namespace

std::unique_ptr<Writer> make_writer(const Capabilities& caps, const GlyphTable& glyphs, int out_fd) {
  if (caps.direct_output()) return std::make_unique<DirectWriter>(caps, glyphs, out_fd);
  return std::make_unique<NcursesWriter>(caps, glyphs);
}

}  // namespace platform::terminal
