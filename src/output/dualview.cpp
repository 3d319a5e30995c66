#include "output/dualview.h"

int banknum = 0;
int ifmouse = 1;

// Not built yet.
void bscreen() {}
void DualView() {}
void brefresh() {}
