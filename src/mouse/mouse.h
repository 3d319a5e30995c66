// The mouse driver: its services (reset, show, hide, poll, event handler)
// and the four words of mouse state the program reads.
#pragma once

#include <cstdint>

#include "console/input.h"

// Pointer position in driver units (8 per text cell, 0-based), buttons
// (bit 0 left, bit 1 right, bit 2 middle) and the condition mask of the last
// handler call.
extern int M_xpos;
extern int M_ypos;
extern int M_buttonstatus;
extern int M_event;

// The cell of the last press that a dialog or the mouse commands acted on.
extern int mousex;
extern int mousey;

using MouseHandler = void (*)(int mask, int buttons, int x, int y);

int Mreset();
void Mshow();
void Mhide();
void Mpos();
void Minsthandler(unsigned mask, MouseHandler fn);

// The program's event handler: stores the mask, the buttons and the position.
void mousehandler(int mask, int buttons, int x, int y);

// The driver's side, used by the host and by tests.
namespace mousedrv {

// One report from the device: the pointer's 0-based cell and the buttons
// held after it (bit 0 left, bit 1 right, bit 2 middle).  Reports reach the
// driver through pc::deliver, or straight through push in tests.
using Report = pc::MouseReport;

// Queues a report in the console's input queue (pc::queue_mouse).  Mpos
// takes at most one change of the buttons per call, so a press and its
// release that arrive together are each seen by a poll.
void push(const Report& report);

// Applies every queued report at once, keys left queued.
void apply_all();

// A poll after a command that neither waits nor takes anything: whatever
// is queued (a press made just after the release, a second click that came
// in the same read) is for the loop's next poll, which acts on it.
void poll_queued();

bool pending();  // reports queued
std::uint64_t polls();  // Mpos calls (and poll_queued calls) so far
int hide_count();
bool position_known();  // the device has reported where the pointer is
int pointer_col();      // 0-based cell of the pointer
int pointer_row();
// Whether the pointer is drawn: hide count 0 and a position known.
bool pointer_visible();

// Back to the state before the first reset (tests).
void reset_state();

}  // namespace mousedrv
