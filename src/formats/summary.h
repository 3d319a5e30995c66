// What an import placed, skipped and could not keep: the summary line.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace formats {

// What a file holds that the channel list has no place for, one kind each.
enum class Lost { duplex, tone, mode, power, lockout, priority, delay, bandwidth, tags, comment, dstar, count };

// The name of a kind in the summary line ("duplex/offset", "tone", ...).
const char* lost_name(Lost kind);

struct Summary {
  int imported = 0;  // channels placed in the table
  int skipped = 0;   // channels of the file left out, each with a warning or counted by mode
  int already = 0;   // --merge: channels whose frequency the list already had
  // Of the skipped, those the list had no room for (a full list or bank),
  // and the first one's reason ("the list has no free channel").
  int no_room = 0;
  std::string no_room_why;
  std::array<int, static_cast<std::size_t>(Lost::count)> lost{};  // channels with a value of each kind
  // Rows skipped for a mode the list cannot hold (RadioReference's digital
  // and trunked rows), each mode with its count, in the order first seen.
  std::vector<std::pair<std::string, int>> modes_skipped;
  void skip_mode(const std::string& mode);
  void skip_for_room(const std::string& why);
  int found() const { return imported + skipped + already; }  // the channels the source gave
};

// "12 channels imported, 7 skipped (by mode: 5 P25, 2 DMR), 3 already in
// the list; not kept: duplex/offset on 3 channels, tone on 1"; skips for
// room say why: "0 channels imported, 1 skipped: the list has no free
// channel", or among others "9 skipped (by mode: 5 P25; 4: bank 3 has no
// free channel)".
std::string summary_line(const Summary& summary);

}  // namespace formats
