// The channel file "default.frq" in the current directory, and the fields
// file beside it ("default.frq.fields"): F2 and F3 save and load the pair
// under the list's lock; and the program's table to and from any channel
// file.
#pragma once

#include <cstdio>

#include "platform/replace_file.h"

using platform::SaveResult;

// F2: asks, and where this run loaded or saved default.frq and another
// program changed it since, asks whether to save over that; where it did
// neither and the file holds channels the table would overwrite, asks
// whether to overwrite them; then saves the fields file (where a channel
// has fields, or the file is there) and the list.  Where the list then
// fails, the fields file is put back as it was.  The file's lock is never
// held while a question or a notice waits for the user.
void savesequence();
// F3: loads the list and the fields file's lines that still match their
// channels (one notice for those set aside); without a fields file every
// channel has the defaults.  Either file unreadable: the table unchanged.
void opensequence(int def);

// Forgets what this run loaded or saved (a part-written save; the tests'
// fresh start).
void forget_channel_file();

// Whether the table differs from the one this run last loaded (F3) or saved
// (F2), or where it did neither, from the empty table it started with.
bool table_changed();

// The program's table into the file at path (platform::replace_file).
SaveResult save_channels(const char* path);

// Opens a channel file for loading; nullptr when it cannot be read or is
// not a regular file (a directory, a FIFO, a device, a link loop), or a
// save kept it locked for longer than the lock's wait.  Opening never
// blocks on the file itself and never takes a controlling terminal; the
// stream holds a shared lock until it is closed, so a load never reads
// half of a save.
std::FILE* open_channel_file(const char* path);
