// Frequencies as the formats write and read them: the range an export
// writes, the channel grid and tuning step, the mode by band, and the text
// of a frequency.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/notes.h"
#include "model/channel.h"

namespace formats {

// The frequencies an export writes and an import takes, in 100 Hz: from
// 0.1 MHz up to, not including, 10 GHz (bc125csv reads at most four digits
// of MHz, and no CHIRP radio reaches 10 GHz).
constexpr std::int64_t kExportLowest = 1000;
constexpr std::int64_t kExportHighest = 100000000;

// Whether an export writes a channel of this frequency (MHz) at all.
bool exportable(float mhz);

// For an export: channel n's frequency in 100 Hz into units, or false, with
// a warning naming the channel, when it is outside what an export writes.
// Empty channels (frequency 0) are the caller's to skip first.
bool export_units(int n, const CHANNEL& ch, NoteList& notes, std::int64_t& units);

// A frequency as the exports write it: the four-decimal figure moved onto
// the channel grid it belongs to (2.5 kHz; else 6.25 kHz within 50 Hz; else
// 8.33 kHz within 50 Hz, written as every CHIRP's step check takes it:
// +8330 and +16660 Hz in each 25 kHz), in Hz,
// and the tuning step that reaches it ("5.00", "12.50", "2.50", "6.25",
// "8.33").
struct OnStep {
  std::int64_t hz;
  const char* step;
};
OnStep on_step(std::int64_t units);

// A frequency as the one rule of "the same frequency" sees it: two
// frequencies are the same when their keys are equal.  --merge, check and
// every reader that passes over a frequency it already has use it.  A
// frequency an export writes is keyed by the figure it is written as (the
// 100 Hz figure on its channel grid, in Hz), so 446.0312, as a list holds
// what the report shows, and RadioReference's 446.031250 are one channel;
// any other is keyed by its 100 Hz figure, apart from those.
struct FrequencyKey {
  bool exported = false;
  std::int64_t value = 0;  // exported: Hz; else 100 Hz
  friend auto operator<=>(const FrequencyKey&, const FrequencyKey&) = default;
};
FrequencyKey frequency_key(float mhz);
inline bool same_frequency(float a, float b) { return frequency_key(a) == frequency_key(b); }

// The airband (108 to 137 MHz) and the CB band (26.965 to 27.405 MHz) are
// AM; everything else exported is FM.
bool am_band(std::int64_t hz);

// A frequency as the messages show it: the four-decimal figure of 100 Hz
// the exports write (446.03125 is 446.0313, as the BC125AT's file has it),
// so that a figure is rounded one way wherever it is shown or written;
// a value outside what the exports write as the report shows it, fewer
// digits where it would not fit in nine characters.  (The report itself
// keeps its own figures: F1's bytes.)
std::string shown_mhz(float mhz);

// A frequency for a message about its range, in the fewest digits that
// give the value back ("10000.1", "1e+20").
std::string exact_mhz(float mhz);

// A frequency in MHz rounded to the nearest 100 Hz, as a count of 100 Hz:
// 154.429993 (154.43 in single precision) gives 1544300.
std::int64_t to_100hz(float mhz);

// Text of a count of 100 Hz in MHz with `decimals` (4 or 6) decimals.
std::string mhz_text(std::int64_t units, int decimals);

// Text of a frequency of Hz (not negative) in MHz with six decimals.
std::string hz_text(std::int64_t hz);

// A decimal number of MHz ("146.52", "146", "146.520000") to single
// precision; false when the text is not one.
bool parse_mhz(std::string_view text, float& mhz);

}  // namespace formats
