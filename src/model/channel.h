// The channel record and the table of 400 channels, as plain data: the
// editor's screen, the channel file, the report and the converter all work
// on it and know nothing of each other.
#pragma once

#include <span>

#include "model/fields.h"

// The description and frequency are what the channel file holds; the
// fields travel with them in every copy of a record (a sort, an undo
// step, a converter's table) and are kept in a file of their own.
struct channel {
  char name[30];  // NUL-terminated 8-bit text (code page 437)
  float freq;
  model::Fields fields;  // a new BC125AT channel's unless set
};
typedef struct channel CHANNEL;

namespace model {

// Channels 1 to 400 index the table directly; bank b (0 to 9) holds
// channels 40 b + 1 to 40 b + 40, and slot 0 is never used.
constexpr int kChannels = 400;
constexpr int kBanks = 10;
constexpr int kBankChannels = 40;
constexpr int kTableSize = kChannels + 1;

// The bank of a channel and the first channel of a bank.  The editor counts
// banks from 0 (its `banknumber`; bank 0 is shown as "Bank 1"), the other
// programs' files and the command line from 1 ("Bank 3", --bank 3), so each
// pair says which count it takes.
constexpr int bank0_of(int channel) { return (channel - 1) / kBankChannels; }
constexpr int first_of_bank0(int bank0) { return kBankChannels * bank0 + 1; }
constexpr int bank1_of(int channel) { return bank0_of(channel) + 1; }
constexpr int first_of_bank1(int bank1) { return first_of_bank0(bank1 - 1); }

// A table of 401 records: the editor's global array or a converter's own
// std::array both pass as one.
using Table = std::span<CHANNEL, kTableSize>;
using ConstTable = std::span<const CHANNEL, kTableSize>;

// Every channel empty: no description, frequency 0, the default fields.
void clear(Table table);

// Whether a channel holds anything: a description, a frequency, or fields
// other than a new channel's (a lockout set on a channel not yet named).
bool in_use(const CHANNEL& channel);

// Turns channels first to last by one place, each as a whole record, so
// whatever a channel holds goes with it: roll_down moves each to the next
// number and the last to first, roll_up each to the number before and the
// first to last.
void roll_down(Table table, int first, int last);
void roll_up(Table table, int first, int last);

}  // namespace model
