// The channel file's format: 800 lines, two for each of channels 1 to 400:
// the description as its bytes ("%s\n") and the frequency with six
// decimals ("%f\n"), single line feeds only.  Putting the bytes on the disk
// safely is the platform's part (platform/replace_file.h).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "model/channel.h"

// Writes the whole table to out in the file format; false when a write
// failed.
bool write_channels(std::FILE* out, model::ConstTable table);

// The same bytes as a string.
std::string channel_file_bytes(model::ConstTable table);

// Reads 400 records over the table from in (or from the bytes data[0..n)).
// A description line keeps at most 25 characters, the rest of that line is
// skipped; a carriage return before a line feed is dropped.  A frequency
// line gives the number at its start (after blanks and tabs) and the rest
// of it is skipped; a line without a number there, or a number too long
// (over 400 characters) or out of single-precision range, leaves the
// frequency as it was.  A record that finds the end of the input leaves its
// channel as it was.  Linear in the input's length.
void load_channels(std::FILE* in, model::Table table);
void load_channels(const void* data, std::size_t n, model::Table table);

// Whether a frequency line (its line feed taken off) is a number alone, as
// the loader reads numbers: blanks and tabs around it, a carriage return at
// its end allowed, nothing else.  "154.43", " -155. \r", "+156.5", ".5" and
// "1.5e2" are; "156.5 MHz", "154,43", ",Name" and an empty line are not.
bool frequency_line_is_number(std::string_view line);
