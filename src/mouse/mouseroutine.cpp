#include "mouse/mouseroutine.h"

// Not built yet.
void mouseroutine(int*, int*) {}
