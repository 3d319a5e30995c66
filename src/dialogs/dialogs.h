// The double-line box and the two modal dialogs.
#pragma once

void cs_border(int x1, int y1, int x2, int y2);
void Message(const char* message);
int question(const char* message);
