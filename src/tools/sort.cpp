#include "tools/tools.h"

// Not built yet.
void sort() {}
