// The channel file's format and its safe replacement on disk, apart from the
// dialogs around them (savesequence / opensequence in chanfile.h).
//
// The file holds 800 lines, two for each of channels 1 to 400: the
// description as its bytes ("%s\n") and the frequency with six decimals
// ("%f\n"), single line feeds only.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

enum class SaveResult {
  saved,        // every byte written, flushed and put in place
  cannot_open,  // the file could not be created or opened for writing; nothing changed
  not_saved,    // a later step failed; the old file is as it was
};

// Writes the whole table to out in the file format; false when a write
// failed.
bool write_channels(std::FILE* out);

// Replaces the file at path with the table: written to a temporary file in
// the same directory, flushed to the disk and renamed over the old one,
// which keeps its permissions.  A symbolic link at path stays; the file it
// points to is replaced.  The old file is kept beside the file replaced,
// under its name with "~" added (a
// second name of the old file, or a copy where that cannot be made; the
// save goes ahead without one).  Where a rename would change the file's
// identity (it has other names, its owner or group cannot be given to a new
// file, or something is mounted on its name), a copy of the old file is put
// in path + "~" first and the file itself is then rewritten; a failure after
// that leaves the old content in the backup.  Anything but a regular file
// (or a missing one) at path is left alone: cannot_open.  While the
// temporary file exists a fatal signal removes it.
SaveResult save_channels(const char* path);

// The same safe replacement for any file: `write` gives its bytes (false
// when a write failed); save_bytes writes `bytes` as they are.
SaveResult save_file(const char* path, const std::function<bool(std::FILE*)>& write);
SaveResult save_bytes(const char* path, const std::string& bytes);

// Opens the channel file for loading; nullptr when it cannot be read or is
// not a regular file (a directory, a FIFO, a device, a link loop).  Opening
// never blocks and never takes a controlling terminal.
std::FILE* open_channel_file(const char* path);

// Reads 400 records over the table from in (or from the bytes data[0..n)).
// A description line keeps at most 25 characters, the rest of that line is
// skipped; a carriage return before a line feed is dropped.  A frequency
// line gives the number at its start (after blanks and tabs) and the rest
// of it is skipped; a line without a number there, or a number too long
// (over 400 characters) or out of single-precision range, leaves the
// frequency as it was.  A record that finds the end of the input leaves its
// channel as it was.  Linear in the input's length.
void load_channels(std::FILE* in);
void load_channels(const void* data, std::size_t n);
