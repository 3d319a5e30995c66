#include "app/channelkeys.h"

#include <cstdio>

#include "app/history.h"
#include "bank/bank.h"
#include "bank/geometry.h"
#include "console/console.h"
#include "dialogs/dialogs.h"

using namespace pc;

namespace {

constexpr int kChannels = model::kChannels;
constexpr int kBankChannels = model::kBankChannels;

// Where marking began (0: nothing marked), and whether Up and Down mark.
int anchor = 0;
bool marking_on = false;

// What Ctrl+C or Ctrl+X took, whole records: a block is at most a bank and
// the channels a move carried it over, never more than the table.
CHANNEL clip[kChannels];
int clip_count = 0;

void bell() { std_putchar(7); }

// The channel under the bar: the loop's cursor stands on its row and half.
int bar(int x, int y) {
  gotoxy(x, y);
  return entry();
}

int bank_first(int n) { return (n - 1) / kBankChannels * kBankChannels + 1; }
int bank_last(int n) { return bank_first(n) + kBankChannels - 1; }

// The loop's cursor on channel n of the shown bank.
void cell_of(int n, int& x, int& y) {
  int in_bank = (n - 1) % kBankChannels;
  x = in_bank < bank::kHalfChannels ? bank::kLeftDescription : bank::kRightDescription;
  y = bank::kFirstRow + in_bank % bank::kHalfChannels;
}

// Channel n's bank on the screen with the bar and the loop's cursor on it.
// The console sends only the cells that differ from what the terminal
// shows: the channels that changed and the bar's old and new place.
void show(int n, int& x, int& y) {
  banknumber = (n - 1) / kBankChannels;
  cell_of(n, x, y);
  oldchanx = x;
  oldchany = y;
  refresh();
  gotoxy(x, y);
}

// The marked block, or the bar's channel when none is.
void block(int b, int& first, int& last) {
  first = markfirst != 0 ? markfirst : b;
  last = markfirst != 0 ? marklast : b;
}

void unmark() {
  anchor = markfirst = marklast = 0;
  marking_on = false;
}

void take(int first, int last) {
  clip_count = last - first + 1;
  for (int i = 0; i < clip_count; ++i) clip[i] = channels[first + i];
}

}  // namespace

void empty_key(int& x, int& y) {
  int b = bar(x, y);
  begin_change(b, b);
  channels[b] = CHANNEL{};
  end_change();
  show(b, x, y);
}

void insert_key(int& x, int& y) {
  int b = bar(x, y);
  int last = bank_last(b);
  if (model::in_use(channels[last])) {
    // Nothing may fall off the end of the bank; the notice names the
    // channel by the number the screen shows.
    char text[40];
    std::snprintf(text, sizeof text, "Channel %d is in use", last);
    Message(text);
    gotoxy(x, y);
    return;
  }
  begin_change(b, last);
  model::roll_down(channels, b, last);
  channels[b] = CHANNEL{};
  end_change();
  show(b, x, y);
}

void remove_key(int& x, int& y) {
  int b = bar(x, y);
  int last = bank_last(b);
  begin_change(b, last);
  model::roll_up(channels, b, last);
  channels[last] = CHANNEL{};
  end_change();
  show(b, x, y);
}

void mark_key(int step, int& x, int& y) {
  int b = bar(x, y);
  int to = b + step;
  // A block stays in its bank: Up and Down go round the bank, and a block
  // from its last channel round to the first would mean nothing.
  if (to < bank_first(b) || to > bank_last(b)) {
    bell();
    return;
  }
  if (anchor == 0) anchor = b;
  markfirst = anchor < to ? anchor : to;
  marklast = anchor < to ? to : anchor;
  // The bar moves one place: highlight paints its old place in the colour
  // the block now gives it, so only those two fields change.
  cell_of(to, x, y);
  gotoxy(x, y);
  highlight(entry());
}

void marking_key(int& x, int& y) {
  if (marking_on) {
    clear_mark();
    return;
  }
  int b = bar(x, y);
  if (anchor == 0) {
    anchor = b;
    markfirst = marklast = b;
  }
  marking_on = true;
}

bool marking() { return marking_on; }

void clear_mark() {
  bool shown = markfirst != 0;
  unmark();
  if (!shown) return;
  int cx = wherex(), cy = wherey();
  refresh();
  gotoxy(cx, cy);
}

void move_key(int step, int& x, int& y) {
  int b = bar(x, y);
  int first = 0, last = 0;
  block(b, first, last);
  if ((step < 0 && first == 1) || (step > 0 && last == kChannels)) {
    bell();
    return;
  }
  // The channel beside the block takes the place at its other end.
  int lo = step < 0 ? first - 1 : first;
  int hi = step < 0 ? last : last + 1;
  begin_change(lo, hi);
  if (step < 0)
    model::roll_up(channels, lo, hi);
  else
    model::roll_down(channels, lo, hi);
  end_change();
  if (markfirst != 0) {
    markfirst += step;
    marklast += step;
    anchor += step;
  }
  show(b + step, x, y);
}

void copy_block_key(int& x, int& y) {
  int first = 0, last = 0;
  block(bar(x, y), first, last);
  take(first, last);
}

void cut_block_key(int& x, int& y) {
  int b = bar(x, y);
  int first = 0, last = 0;
  block(b, first, last);
  take(first, last);
  begin_change(first, last);
  for (int n = first; n <= last; ++n) channels[n] = CHANNEL{};
  end_change();
  unmark();
  show(b, x, y);
}

void paste_block_key(int& x, int& y) {
  if (clip_count == 0) {
    bell();
    return;
  }
  int b = bar(x, y);
  int last = b + clip_count - 1;
  if (last > bank_last(b)) {
    char text[40];
    std::snprintf(text, sizeof text, "Paste passes channel %d", bank_last(b));
    Message(text);
    gotoxy(x, y);
    return;
  }
  int used = 0;
  for (int n = b; n <= last; ++n)
    if (model::in_use(channels[n])) ++used;
  if (used > 0) {
    char text[40];
    std::snprintf(text, sizeof text, "Paste over %d channel%s in use?", used, used == 1 ? "" : "s");
    if (!question(text)) {
      gotoxy(x, y);
      return;
    }
  }
  begin_change(b, last);
  for (int i = 0; i < clip_count; ++i) channels[b + i] = clip[i];
  end_change();
  show(b, x, y);
}

void reset_channel_keys() {
  unmark();
  clip_count = 0;
}
