// Reading the ten-code file "code.dat": line k of it is the meaning of
// ten-code 10-k.  The file is read the way a text-mode stream reads it: a
// carriage return just before a line feed is dropped, and a Ctrl+Z byte ends
// the file.
#pragma once

#include <cstdio>

// The line store: a line is read at a capacity of 34, so at most 33
// characters, the line feed included, and a NUL.
constexpr int kTencodeStoreSize = 35;
constexpr int kTencodeReadCapacity = 34;

// Opens the file for reading; null when it cannot be opened, is not a
// regular file (a directory, a FIFO, a device), or nothing at all can be
// read from it.
std::FILE* tencode_open(const char* name);

// Reads the next "line" into store: characters up to and including a line
// feed, at most 33, ended with a NUL.  A longer line comes in pieces of 33,
// each a line of its own.  Returns how many characters were stored (NUL
// bytes of the file count too); 0 at the end of the file or on a read
// error, and the store is then left as it was.
int tencode_read_line(std::FILE* file, char (&store)[kTencodeStoreSize]);

// Reads lines from the current position n times (none when n is 0 or
// below), so the store ends up with line n, or the last line when there are
// fewer.  Returns how many reads took a line.
long tencode_read_lines(std::FILE* file, long n, char (&store)[kTencodeStoreSize]);
