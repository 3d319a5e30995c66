// The program's channel table and the main bank screen.
#pragma once

#include "console/console.h"
#include "model/channel.h"

extern CHANNEL channels[model::kTableSize];  // slot 0 is never shown
extern int banknumber;         // 0 to 9, shown as 1 to 10
extern int oldchan;            // channel under the highlight bar, 0 = none
extern int oldchanx;           // list-window column of the bar, 6 or 45
extern int oldchany;           // list-window row of the bar, 3 to 22
extern pc::text_info screen_status;

// Forces highlight() to redraw the bar where it stands.
constexpr int kRedrawBar = 900;

// The marked block, channels markfirst to marklast (both 0 when none is
// marked): refresh and highlight draw the description fields of its
// channels in their own colour, the bar's channel excepted.
extern int markfirst, marklast;
// Black on light grey; in monochrome, where the bar is reverse video,
// underlined white.
constexpr int kMarkAttr = 0x70;
constexpr int kMonoMarkAttr = 0x09;
bool marked(int ent);

int entry();
// The list-window cell (x, y) of channel n's description on its bank's
// screen.
void channel_cell(int n, int& x, int& y);
// Channel n's bank on the screen with the bar and the cursor (x, y) on it.
// The console sends only the cells that differ from what the terminal
// shows: the channels that changed and the bar's old and new place.
void show_channel(int n, int& x, int& y);
void frame();
void refresh();
void highlight(int newmark);
void keyword(int ent);
// The sign of channel ent's lockout or tone in the blank cell before its
// frequency, drawn anew (or taken away) on list row y of the half whose
// description starts at column desc_col.
void redraw_sign(int ent, int desc_col, int y);

// Back to the start-up state (empty table, bank 1, bar on channel 1); tests.
void reset_channels();
