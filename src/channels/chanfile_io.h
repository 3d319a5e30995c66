// The channel file's format and its safe replacement on disk, apart from the
// dialogs around them (savesequence / opensequence in chanfile.h).
//
// The file holds 800 lines, two for each of channels 1 to 400: the
// description as its bytes ("%s\n") and the frequency with six decimals
// ("%f\n"), single line feeds only.
#pragma once

#include <cstddef>
#include <cstdio>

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
// points to is replaced.
SaveResult save_channels(const char* path);

// Opens the channel file for loading; nullptr when it cannot be read (also
// when path is a directory).
std::FILE* open_channel_file(const char* path);

// Reads 400 records over the table from in (or from the bytes data[0..n)).
// A description line keeps at most 25 characters, the rest of that line is
// skipped; a carriage return before a line feed is dropped.  A record that
// finds the end of the input leaves its channel as it was, and so does a
// number that does not convert.
void load_channels(std::FILE* in);
void load_channels(const void* data, std::size_t n);
