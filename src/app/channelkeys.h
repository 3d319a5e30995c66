// The keys that work on whole channels of the bank screen: empty, insert
// and remove one, mark a block, move it, and cut, copy and paste it.  Each
// change is one step of the history.  They act on the main loop's cursor
// (x, y), which stands on the bar.
#pragma once

void empty_key(int& x, int& y);   // Del: the bar's channel emptied
void insert_key(int& x, int& y);  // Ins: an empty channel at the bar, the rest of the bank down one
void remove_key(int& x, int& y);  // Ctrl+Del: the bar's channel out, the rest of the bank up one

// Shift+Up and Shift+Down (step -1 or 1): the block grows or shrinks from
// the channel where marking began, the bar going with its other end.
void mark_key(int step, int& x, int& y);
// Alt+M: marking on (Up and Down then mark as Shift+Up and Shift+Down do,
// for terminals that send no Shift with them), or off again.
void marking_key(int& x, int& y);
// Whether Up and Down mark.
bool marking();
// The block unmarked and drawn as the list again, and marking off; nothing
// when none is marked.  The cursor stays where it is.
void clear_mark();

// Alt+Up and Alt+Down: the block, or the bar's channel, one place up or
// down, into the bank before or after past the bank's edge.
void move_key(int step, int& x, int& y);

void copy_block_key(int& x, int& y);   // Ctrl+C, Ctrl+Ins
void cut_block_key(int& x, int& y);    // Ctrl+X, Shift+Del: copied, then emptied
void paste_block_key(int& x, int& y);  // Ctrl+V, Shift+Ins: written from the bar on

// Forgets the block and what was copied; tests.
void reset_channel_keys();
