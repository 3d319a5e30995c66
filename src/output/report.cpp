#include "output/report.h"

// Not built yet.
void printreport() {}
