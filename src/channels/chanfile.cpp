#include "channels/chanfile.h"

// Not built yet.
void savesequence() {}
void opensequence(int) {}
