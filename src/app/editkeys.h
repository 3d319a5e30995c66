// The editing keys of the main screen, on the main loop's cursor (x, y).
#pragma once

void type_char(int key, int& x, int& y);  // a description character
void backspace_key(int& x, int& y);       // Backspace
void tab_key(int& x, int& y);             // Tab: frequency entry
void copy_key(int& x, int& y);            // F8: copy the description down
void fields_key(int& x, int& y);          // Shift+Tab: the channel's fields in a box
