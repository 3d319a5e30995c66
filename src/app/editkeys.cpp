#include "app/editkeys.h"

// Not built yet.
void type_char(int, int&, int&) {}
void backspace_key(int&, int&) {}
void tab_key(int&, int&) {}
void copy_key(int&, int&) {}
