// Undo and redo of the edits and commands that change the channel table.
//
// A step is what one edit or one command changed: a run of characters typed
// into one description (with the Backspaces inside it), one Tab entry, one
// F8 copy, one F5 sort, one F3 load (the list and its fields file), one
// change made in the Shift+Tab box, and each Del, insert, removal, move,
// cut or paste of channels.  A step that changed nothing is not
// kept.  A step holds, for each channel it changed, the channel's other
// version: undo and redo both exchange it with the table's, so a step costs
// one record a changed channel either way.  The history lives for one run.
#pragma once

#include "model/channel.h"

// The history holds at most kHistorySteps steps and kHistoryChanges changed
// channels among them, the oldest going first: so the last 100 steps are
// kept whatever they changed (a load can change all 400 channels), and up to
// 200 where they changed fewer.
constexpr int kHistorySteps = 200;
constexpr int kHistoryWholeSteps = 100;  // the steps kept that each change every channel
constexpr int kHistoryChanges = kHistoryWholeSteps * model::kChannels;

// Around a command that may change channels first to last: begin_change
// keeps them as they are, end_change records what changed since as one
// step (nothing when nothing changed).  Either ends a typing run first.
void begin_change(int first, int last);
void end_change();

// A character typed into channel n: starts a typing run on n unless one is
// open on it.  The run's step is recorded when it ends.
void typing(int n);
// Ends the typing run, if one is open: a move, another key, a click or a
// command.
void end_run();

// Undoes the newest step, or redoes the step undone last, and shows it: the
// bank of its first changed channel, with the bar and the loop's cursor
// (x, y) on that channel.  False, with nothing changed, when there is no
// such step.
bool undo(int& x, int& y);
bool redo(int& x, int& y);

// Forgets every step; tests.
void clear_history();
