#include "app/app.h"

#include <cstdlib>

// Not built yet.
void program_main() { std::abort(); }
void Intro_Screen() {}
void Main_Program_Loop() { std::abort(); }
void quit_path() {}
void dual_view_path(int, int) {}
