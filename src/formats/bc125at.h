// What the BC125AT takes: its receive bands and its names.
#pragma once

#include <cstdint>
#include <string>

namespace formats {

// Whether the BC125AT takes the description as it is: at most 16 letters,
// digits and !@#$%&*()-/<>.? and blanks.
bool scanner_name_ok(const char* name);

// The BC125AT's receive bands (25-54, 108-174, 225-380, 400-512 MHz), for a
// frequency in 100 Hz units.
bool bc125at_receives(std::int64_t units);

// A description (code page 437 bytes) as the scanner holds it: its
// character set (accents dropped, others '?'), at most 16 characters,
// blanks at the ends trimmed.
std::string bc125at_name(const char* description);

// The same, saying what changed on the way.
struct ScannerName {
  std::string name;
  bool cut = false;       // longer than 16 characters (after trimming)
  bool replaced = false;  // characters outside the scanner's set
  bool trimmed = false;   // blanks at an end dropped
};
ScannerName bc125at_name_of(const char* description);

}  // namespace formats
