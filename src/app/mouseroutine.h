// The mouse commands of the main screen.
#pragma once

void mouseroutine(int* x, int* y);
