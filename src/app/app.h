// Start-up and the main loop.
#pragma once

// The program from text mode to the main loop; never returns.
[[noreturn]] void program_main();
void Intro_Screen();
[[noreturn]] void Main_Program_Loop();

// The quit path shared by Esc and the bar's "ESC-Quit": asks, and on yes
// clears the screen and ends the process with status 1.
void quit_path();

// The dual view as F4 and the bar's "F4-DualView" run it in colour mode,
// with the main screen redrawn afterwards and the cursor back on (x, y).
void dual_view_path(int x, int y);

// Runs a command line (F9 runs "command", the user's shell) with the
// terminal given back, and takes it again afterwards with a full repaint;
// the command's exit status.
int shell_excursion(const char* command_line);
