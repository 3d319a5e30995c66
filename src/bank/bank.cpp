#include "bank/bank.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "bank/geometry.h"
#include "dialogs/box.h"
#include "dialogs/dialogs.h"
#include "model/format.h"
#include "mouse/mouse.h"

using namespace pc;
using namespace bank;

CHANNEL channels[model::kTableSize];
int banknumber = 0;
int oldchan = 0;
int oldchanx = kLeftDescription;
int oldchany = kFirstRow;
text_info screen_status;
int markfirst = 0, marklast = 0;

namespace {

constexpr const char* kTitle = "TUNELOG v." TUNELOG_VERSION;  // the build sets the version
constexpr const char* kHeader = "CH   Description                 Freq";
// 25 spaces: the old bar's cells, one more than the bar.
constexpr const char kBarBlank[] = "                         ";
static_assert(sizeof kBarBlank == kDescriptionCells + 2);

bool colour_mode() { return screen_status.currmode == C80; }

int mark_attr() { return colour_mode() ? kMarkAttr : kMonoMarkAttr; }

struct KeywordColour {
  const char* word;
  int colour;
};

// Every word found sets its colour in turn, so of those found the one
// listed last decides.
constexpr KeywordColour kKeywords[] = {
    {"fire", 4},
    {"police", 9},
    {"nh", 2},
    {"sheriff", 6},
};

// The list's fields are formatted without parsing a format and written
// with cputs: a bank redraw writes 120 of them.  Each gives the text printf
// would.

// "%4d." of a channel number.
void put_number(int n) {
  char text[16];
  int len = model::format_int(text, sizeof text - 2, n, 4);  // an int always fits
  text[len] = '.';
  text[len + 1] = '\0';
  cputs(text);
}

// "%4.4f" of a frequency; printf itself does the values too large for the
// fast path.
void put_frequency(float freq) {
  char text[64];
  double v = static_cast<double>(freq);
  int len = model::format_fixed(text, sizeof text - 1, v, 4, 4);
  if (len < 0) {
    std::snprintf(text, sizeof text, "%4.4f", v);
  } else {
    text[len] = '\0';
  }
  cputs(text);
}

// A channel locked out, or with a CTCSS or DCS tone, shows one sign in the
// cell before its frequency, which the list leaves blank: "L" for a lockout
// (the scanner's own "L/O"), else a note for a tone.  Where the description
// reaches that cell (25 characters in the right half) it shows no sign.
constexpr int kLockoutSign = 'L';
constexpr int kToneSign = 13;  // ♪ in code page 437

int sign_of(const CHANNEL& c) {
  if (c.fields.lockout) return kLockoutSign;
  if (model::ctcss_tenths(c.fields.tone) || model::dcs_number(c.fields.tone)) return kToneSign;
  return 0;
}

// The list-window column of the sign of the channel whose description
// starts at desc_col, or 0 where the description reaches it.
int sign_column(int ch, int desc_col) {
  const int col = (left_half(desc_col) ? kLeftFrequency : kRightFrequency) - 1;
  return desc_col + static_cast<int>(strnlen(channels[ch].name, sizeof channels[ch].name)) > col ? 0 : col;
}

// The sign on row y, written straight into the text memory (the note is a
// control code the console's output would act on).
void put_sign(int ch, int desc_col, int y) {
  const int col = sign_column(ch, desc_col);
  const int sign = sign_of(channels[ch]);
  if (!sign || !col) return;
  cell_char(col + 1, y + 1) = static_cast<unsigned char>(sign);
  cell_attr(col + 1, y + 1) = 3;
}

// Writes one half of a list row: number, description and frequency.
void list_cell(int number_col, int freq_col, int y) {
  textattr(3);
  gotoxy(number_col, y);
  put_number(entry());
  int ch = entry();
  keyword(ch);
  if (marked(ch)) {
    // A marked channel's colour covers its whole field, so that a block of
    // short or empty descriptions shows as one.
    textattr(mark_attr());
    cputs(kBarBlank + 1);
    gotoxy(number_col + kLeftDescription - kLeftNumber, y);
  }
  // cputs keeps the console's handling of control characters a hand-edited
  // file may have put in a description.
  cputs(channels[ch].name);
  if (marked(ch)) {
    textattr(3);
    keyword(ch);
  }
  gotoxy(freq_col, y);
  put_frequency(channels[ch].freq);
  textattr(3);
  put_sign(ch, number_col + kLeftDescription - kLeftNumber, y);
}

}  // namespace

void channel_cell(int n, int& x, int& y) {
  const int in_bank = n - model::first_of_bank0(model::bank0_of(n));
  x = in_bank < kHalfChannels ? kLeftDescription : kRightDescription;
  y = kFirstRow + in_bank % kHalfChannels;
}

void show_channel(int n, int& x, int& y) {
  banknumber = model::bank0_of(n);
  channel_cell(n, x, y);
  oldchanx = x;
  oldchany = y;
  refresh();
  gotoxy(x, y);
}

void redraw_sign(int ent, int desc_col, int y) {
  const int col = sign_column(ent, desc_col);
  if (!col) return;
  Mhide();
  // A sign taken away leaves a blank in the colour the cell has.
  cell_char(col + 1, y + 1) = ' ';
  put_sign(ent, desc_col, y);
  Mshow();
}

int entry() {
  int first = model::first_of_bank0(banknumber) + wherey() - kFirstRow;
  return left_half(wherex()) ? first : first + kHalfChannels;
}

void frame() {
  window(1, 1, kScreenColumns, kScreenRows);
  clrscr();
  textattr(30);
  if (!colour_mode()) textbackground(0);
  cs_border(1, 1, kScreenColumns, kScreenRows);
  gotoxy(kTitleColumn, 1);
  cputs(kTitle);
  textcolor(10);
  gotoxy(kKeyBarColumn, kKeyBarRow);
  // With scrolling on the bar never reaches the last column, so nothing
  // scrolls.
  static_assert(kKeyBarColumn + static_cast<int>(kKeyBar.size()) - 1 < kScreenColumns);
  cputs(kKeyBar.data());
  lowvideo();
}

void refresh() {
  Mhide();
  list_window();
  clrscr();
  gotoxy(kLeftNumber, kHeaderRow);
  cputs(kHeader);
  cputs("  ");
  cputs(kHeader);
  for (int r = kFirstRow; r <= kLastRow; ++r) {
    list_cell(kLeftNumber, kLeftFrequency, r);
    list_cell(kRightNumber, kRightFrequency, r);
  }
  window(1, 1, kScreenColumns, kScreenRows);
  textattr(31);
  gotoxy(kBankLabelColumn, 1);
  cprintf("Bank %2d", banknumber + 1);
  textcolor(2);
  for (int y = kScrollTop; y <= kScrollBottom; ++y) {
    gotoxy(kScrollColumn, y);
    putch(177);
  }
  gotoxy(kScrollColumn, kScrollTop);
  putch(30);
  gotoxy(kScrollColumn, kScrollBottom);
  putch(31);
  gotoxy(kScrollColumn, thumb_row(banknumber));
  putch(254);
  list_window();
  gotoxy(oldchanx, oldchany);
  highlight(entry());
  highlight(kRedrawBar);
  Mshow();
}

void highlight(int newmark) {
  int barx = description_column(wherex());
  int bary = wherey();
  if (entry() == oldchan && newmark != kRedrawBar) return;
  textattr(3);
  Mhide();
  // The old bar is repainted one cell wider, over the cell behind the field.
  gotoxy(oldchanx, oldchany);
  int old = entry();
  keyword(old);
  cputs(kBarBlank);
  gotoxy(oldchanx, oldchany);
  if (marked(old)) {
    textattr(mark_attr());
    cputs(kBarBlank + 1);
    gotoxy(oldchanx, oldchany);
  }
  cputs(channels[old].name);
  // The blanks covered the right half's sign.
  put_sign(old, oldchanx, oldchany);
  if (newmark == kRedrawBar) newmark = oldchan;
  gotoxy(barx, bary);
  textattr(30);
  cputs(kBarBlank + 1);
  gotoxy(barx, bary);
  cputs(channels[newmark].name);
  textattr(3);
  gotoxy(barx, bary);
  oldchanx = barx;
  oldchany = bary;
  oldchan = entry();
  Mshow();
}

void keyword(int ent) {
  if (!colour_mode()) {
    highvideo();
    textcolor(15);
    return;
  }
  // The words are looked for without case (A to Z only) in one pass over
  // the description, without a lower-case copy: this runs forty times a
  // bank.  A description's last byte is its terminator even if a file left
  // something else there.
  constexpr std::size_t kLimit = sizeof channels[0].name - 1;
  const char* name = channels[ent].name;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  bool found[std::size(kKeywords)] = {};
  for (std::size_t i = 0; i < kLimit && name[i]; ++i) {
    char c = lower(name[i]);
    for (std::size_t k = 0; k < std::size(kKeywords); ++k) {
      const char* w = kKeywords[k].word;
      if (c != w[0] || found[k]) continue;
      std::size_t j = 1;
      while (w[j] && i + j < kLimit && lower(name[i + j]) == w[j]) ++j;
      if (!w[j]) found[k] = true;
    }
  }
  for (std::size_t k = 0; k < std::size(kKeywords); ++k)
    if (found[k]) textcolor(kKeywords[k].colour);
}

bool marked(int ent) { return markfirst != 0 && ent >= markfirst && ent <= marklast; }

void reset_channels() {
  model::clear(channels);
  markfirst = marklast = 0;
  banknumber = 0;
  oldchan = 0;
  oldchanx = kLeftDescription;
  oldchany = kFirstRow;
  screen_status = text_info{};
  screen_status.currmode = C80;
}
