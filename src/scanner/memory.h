// Every field of the scanner's 500 channels as a BC125AT CSV file, the
// layout the bc125csv tool reads and writes: what `download --csv` writes,
// the backup an upload leaves, and what `upload --csv` puts back.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "formats/notes.h"
#include "scanner/link.h"

namespace scanner {

using ScannerMemory = std::array<scanner::Channel, scanner::kMemoryChannels + 1>;  // slot 0 unused

// The CSV text of a CTCSS/DCS code ("none", "67.0 Hz", "DCS 023", ...), and
// the code of such a text (any case); -1 for none.
std::string tone_text(int code);
int tone_code(std::string_view text);

// A name as the scanner gives it on a read, and so takes back on a write:
// at most 16 characters of printable ASCII but the comma (the scanner
// answers ERR where it refuses one; bc125csv's own files take fewer).
bool link_name_ok(std::string_view name);

// A description (code page 437 bytes) as an upload sends it: blanks at the
// ends trimmed, cut to 16 characters, the blanks a cut leaves dropped, a
// character outside that set as its plain letter or '?'.
std::string upload_name(const char* description);

// A frequency in 100 Hz as the messages show it ("156.8000 MHz"), "empty"
// for 0; and a channel as its name in quotes and its frequency.
std::string freq_text(std::int64_t units);
std::string shown_channel(const Channel& ch);

// All 500 channels; an empty one as its number and blank name and frequency.
std::string scanner_csv(const ScannerMemory& memory);

// One row of a BC125AT CSV file: the channel it names and the fields it
// holds (an empty field holds nothing).  freq 0 means an empty channel.
struct ScannerRow {
  int line = 0;
  int index = 0;
  scanner::Fields fields;
};

// The rows of a BC125AT CSV file, each field checked against what the
// scanner takes; errors (with their line) are added to notes.
std::vector<ScannerRow> read_scanner_csv(std::string_view bytes, formats::NoteList& notes);

}  // namespace scanner
