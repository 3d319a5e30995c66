// A channel's scanner fields (model/fields.h) in the other programs' terms:
// the mode each file writes, the BC125AT CSV's tone texts, what a file has
// no place for, and the one priority channel a bank the BC125AT keeps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/formats.h"
#include "model/channel.h"

namespace formats {

// The mode an export writes: AUTO as the band gives it ("AM" or "FM", see
// am_band), else the channel's own ("AM", "FM", "NFM").
std::string chirp_mode(model::Modulation m, std::int64_t hz);

// An imported mode ("AM", "FM", "NFM" in any case; "Auto") as the channel's
// modulation: the one the band gives is AUTO, so that a file written from a
// list without fields reads back without any; false for a mode the scanner
// does not have.
bool imported_mode(std::string_view mode, std::int64_t hz, model::Modulation& m);

// The BC125AT CSV's text of a tone ("none", "search", "no tone", "123.0 Hz",
// "DCS 023"), and the code of such a text, in any case and in the other
// forms bc125csv takes ("114.8", "CTCSS 114.8Hz", "26", "DCS026", "all"),
// -1 for none such.
std::string bc125at_tone_text(int code);
int bc125at_tone_code(std::string_view text);

// A tone as messages show it: "CTCSS 123.0", "DCS 023", "search", "no tone".
std::string shown_tone(int code);

// The fields of ch that a file keeps none of, as "tone 123.0, lockout";
// `keeps` gives what the format has: a mode, a tone (CTCSS and DCS), a
// lockout, a priority (with lockout: one of the two), a delay.
struct Keeps {
  bool mode = false;
  bool tone = false;
  bool skip = false;  // lockout or priority, not both (CHIRP's Skip)
  bool delay = false;
};
std::string unkept_fields(const model::Fields& f, Keeps keeps);

// The BC125AT keeps one priority channel a bank.  For each bank where the
// list marks several (channels with a frequency), the first of them, which
// an upload marks, and the others, which it sends without.
struct PriorityClash {
  int bank = 0;
  std::vector<int> channels;  // in channel order; the first is kept
};
std::vector<PriorityClash> priority_clashes(const ChannelArray& table);
std::string clash_text(const PriorityClash& clash);

}  // namespace formats
