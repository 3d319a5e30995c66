// The two-bank view on the 80 x 50 screen.
#pragma once

extern int banknum;  // left bank of the pair shown: 0, 2, 4, 6 or 8
extern int ifmouse;  // while nonzero the right button leaves the view

void bscreen();
void DualView();
void brefresh();
