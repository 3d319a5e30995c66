// The channel file "default.frq" in the current directory.
#pragma once

void savesequence();
void opensequence(int def);
