// What an upload changes on the scanner: for each of its channels, whether
// it must be erased, written or left alone to hold what the list gives it,
// and how to tell afterwards whether the scanner took it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "scanner/link.h"
#include "scanner/memory.h"

namespace scanner {

// What an upload sends: TUNELOG's channel file (table, in TUNELOG's
// numbering) or, with csv, a BC125AT CSV (rows, in the scanner's).
struct UploadList {
  bool csv = false;
  formats::ChannelArray table{};
  std::vector<ScannerRow> rows;
  // Channels of the table (TUNELOG's numbers) whose frequency line is a
  // number that gives no frequency (1e39, 1e-400: out of range, loaded as
  // 0), with that line: not an empty channel, so not sent.
  std::map<int, std::string> unread;
};

// Whether the list has a channel with a frequency at all; one without
// would empty the scanner.
bool holds_a_channel(const UploadList& list);

// Whether the list has a channel the scanner can take (a frequency in its
// bands); one without would leave nothing on the scanner but what the
// channels not sent held.
bool holds_a_channel_it_takes(const UploadList& list);

// One scanner channel to change.
struct Change {
  int index = 0;         // scanner channel
  std::string label;     // how the messages name it
  bool erase = false;    // DCH first
  bool write = false;    // then CIN with fields
  Fields fields;
  Channel expect;        // what should read back (name, frequency and the fields given)
  Fields checked;        // which of expect's fields to compare
  std::string was;       // what the channel held, as the messages show it
  std::string sent;      // the fields sent, as the messages show them (", FM, CTCSS 123.0"); empty for none
};

// The writes and erases that make each scanner channel hold what the list
// gives it, the channels it cannot send (outside the scanner's bands) and
// how many hold it already.
struct Plan {
  std::vector<Change> changes;
  std::vector<std::string> not_sent;
  std::vector<std::string> notices;  // what the scanner makes of the list otherwise (one priority channel a bank)
  int unchanged = 0;
};

// A channel of TUNELOG's list with fields (model/fields.h) is sent with all
// of them and compared on all of them; one without keeps what the scanner
// has, but for a channel given another frequency, which starts as a new
// channel does.  Of a bank's priority channels only the first is sent as
// one (notices say so).
Plan plan_upload(const UploadList& list, const ScannerMemory& memory);

// A frequency the scanner moved by more than this was not what was meant.
constexpr std::int64_t kMovedTooFar = 50;  // 5 kHz in 100 Hz

// What read back differs from what was sent, one text per difference; moved
// is set when the frequency is off by more than kMovedTooFar (or a channel
// came back empty, or not empty).
std::vector<std::string> compare(const Change& c, const Channel& got, bool& moved);

}  // namespace scanner
