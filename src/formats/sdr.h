// What CubicSDR's and SDR++'s bookmark files share: a bank's channels as
// bookmarks in a group or list named "Bank N", each with a mode and a
// bandwidth by the band, and names SDR++ keeps apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/formats.h"
#include "formats/notes.h"

namespace formats {

struct SdrBookmark {
  int channel = 0;
  std::int64_t hz = 0;  // on the channel grid, as every export writes it
  std::string name;     // UTF-8
  bool am = false;      // AM: the channel's own mode, else in the airband and the CB band; else narrow FM
};

// Narrow FM's and AM's bandwidths, what CubicSDR gives each mode itself.
constexpr std::int64_t kNarrowFmBandwidth = 12500;
constexpr std::int64_t kAmBandwidth = 6000;

// The bookmarks of bank b (1 to 10) in channel order; a frequency no export
// writes is left out with a warning, and so is a channel's field the file
// has no place for (a tone, a delay, a lockout, a priority), naming the
// file ("CubicSDR's file").
std::vector<SdrBookmark> bank_bookmarks(const ChannelArray& table, int b, NoteList& notes,
                                        const char* file = "the file");

// SDR++ keys a bookmark by its name: within a list each name after the
// first of its kind gets " (2)", " (3)", ... (the first number that no
// other name of the list has), in channel order.
void make_names_unique(std::vector<SdrBookmark>& list);

// The bookmarks of every bank (only bank `bank` when it is not 0), by bank
// number; the warnings in channel order, naming the file as bank_bookmarks
// does.
std::vector<std::vector<SdrBookmark>> all_bookmarks(const ChannelArray& table, int bank, NoteList& notes,
                                                    const char* file = "the file");

// The bank a group or list named "Bank 1" to "Bank 10" stands for; 0 for
// any other name.
int bank_of_name(std::string_view name);

inline std::string bank_name(int b) { return "Bank " + std::to_string(b); }

// The banks an export writes: all ten, or the one given, in byte order of
// their names ("Bank 1", "Bank 10", "Bank 2", ...), which is the order both
// programs keep their groups and lists in.
std::vector<int> banks_in_name_order(int bank);

}  // namespace formats
