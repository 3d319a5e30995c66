// What a scanner channel holds beyond its description and frequency: its
// modulation, its CTCSS or DCS tone, its delay, its lockout and its
// priority, in the BC125AT's own terms; and the small text file that keeps
// them beside the channel file, which itself stays as it always was.
//
// The fields file, for a list "default.frq" named "default.frq.fields":
//
//   # TUNELOG channel fields 1
//   # channel frequency fields "description"
//   12 155.475006 mod=FM tone=123.0 "County Sheriff"
//   57 460.250000 tone=DCS023 lockout "Fire Ground"
//   201 118.100000 mod=AM delay=5 priority "Tower"
//
// The header line first, then one line for each channel whose fields are not
// a new channel's: its number, its frequency and its description as the
// channel file has them (the description between the first and the last
// double quote of the line, byte for byte, code page 437), and the fields
// that differ from the defaults, in any order.  Blank lines and lines
// starting with '#' are comments.  A line applies only to the channel it
// names while that channel still has the frequency and description the line
// records; a line that does not (the channel file was changed by another
// program or by hand) or that cannot be read is set aside, never applied to
// another channel.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct channel;  // model/channel.h, which holds Fields in each record

namespace model {

enum class Modulation : std::uint8_t { automatic, am, fm, nfm };

// The tone is the BC125AT's CTCSS/DCS code: 0 none (the squelch opens for
// any signal), 127 search, 240 no tone, 64 to 113 the CTCSS tones 67.0 to
// 254.1 Hz, 128 to 231 the DCS codes 023 to 754.  Codes between are unused.
namespace tone {
constexpr int none = 0;
constexpr int search = 127;
constexpr int no_tone = 240;
}  // namespace tone

// What a new BC125AT channel has: AUTO, no tone, a delay of 2 seconds, not
// locked out, no priority.  Every member is one byte, so a channel record
// keeps its old size but for the few bytes these take.
struct Fields {
  Modulation modulation = Modulation::automatic;
  std::uint8_t tone = tone::none;
  std::int8_t delay = 2;  // seconds: -10, -5, 0 to 5 (negative: the scanner's timed delays)
  bool lockout = false;
  bool priority = false;

  bool operator==(const Fields&) const = default;
  bool is_default() const { return *this == Fields{}; }
};

// "AUTO", "AM", "FM", "NFM"; and back, in any case (false for another).
const char* modulation_name(Modulation m);
bool parse_modulation(std::string_view text, Modulation& m);

// The codes and delays the scanner takes.
bool valid_tone(int code);
bool valid_delay(int delay);

// CTCSS by its value in tenths of a hertz (1230 for 123.0 Hz) and DCS by
// its three-digit number as written (23 for DCS 023); -1 where there is no
// such tone.  And back: 0 where the code is not of that kind.
int ctcss_code(int tenths);
int ctcss_tenths(int code);
int dcs_code(int number);
int dcs_number(int code);

// A tone as the fields file writes it: "none", "search", "notone", "123.0"
// (CTCSS, in Hz), "DCS023"; "" for a code the scanner does not have.
std::string tone_text(int code);
// Such a text back into its code, in any case; also "123", "123.0 Hz",
// "D023", "DCS 023" and "no tone".  False for anything else.
bool parse_tone(std::string_view text, int& code);

// The fields file of a channel list: the list's path with ".fields" after
// it ("default.frq" gives "default.frq.fields"), in the list's folder.
inline constexpr std::string_view kFieldsSuffix = ".fields";
std::string fields_path(std::string_view list_path);

inline constexpr std::string_view kFieldsHeader = "# TUNELOG channel fields 1\n";

// A line of the fields file that was not applied: its number in the file
// (1 for the first), its text without the line end, and why, e.g.
// "channel 12 is now 155.4750 MHz \"County Police\"" or "unknown field
// \"tone=12x\"".
struct SetAside {
  int line = 0;
  std::string text;
  std::string reason;
};

struct FieldsRead {
  int applied = 0;              // lines applied to their channel
  std::vector<SetAside> aside;  // lines set aside, in the file's order
  bool header = true;           // false: the first line is not the header, nothing was applied
};

// Reads a fields file's bytes over the table, whose descriptions and
// frequencies are already loaded: every channel's fields go back to the
// defaults first (a channel without a line has the defaults), then each
// line that names its channel as the table has it is applied.  Every other
// line is set aside and reported: one naming a channel outside 1 to 400,
// another frequency or description, a field it cannot read or a value the
// scanner does not take (nothing of that line is applied), or a second line
// for the same channel.  Lines may end in CR LF.  Without the header no line
// is applied and every one but blanks and comments is set aside (header
// false).
FieldsRead read_fields(std::string_view bytes, std::span<::channel, 401> table);

// The file's bytes for the table: the header and a line for each channel
// whose fields are not the defaults, in channel order; then the lines set
// aside at the last read, each as a comment ("# set aside: " and its text),
// so that nothing read is lost and nothing is applied by mistake.
std::string fields_bytes(std::span<const ::channel, 401> table, std::span<const SetAside> aside = {});

// Whether any channel has fields other than the defaults.  A save writes
// the fields file when one does or when the file is there already (so that
// a field taken back does not come back from the old file); a list that
// never had fields gets no fields file.
bool any_fields(std::span<const ::channel, 401> table);

}  // namespace model
