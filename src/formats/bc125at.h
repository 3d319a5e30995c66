// What the BC125AT takes: its receive bands and its names.
#pragma once

#include <cstdint>
#include <string>

#include "model/channel.h"

namespace formats {

// The BC125AT's memory: 10 banks of 50 channels, numbered 1 to 500 through
// the banks.  TUNELOG's channel i of bank b is the scanner's channel
// 50(b-1)+i; the scanner's channels 41 to 50 of each bank have no place.
constexpr int kScannerBankChannels = 50;
constexpr int kScannerChannels = model::kBanks * kScannerBankChannels;

// The scanner's bank of its channel c and the first channel of a bank,
// counted as TUNELOG's (model::bank0_of ...) are.
constexpr int scanner_bank0_of(int c) { return (c - 1) / kScannerBankChannels; }
constexpr int scanner_first_of_bank0(int bank0) { return kScannerBankChannels * bank0 + 1; }
constexpr int scanner_bank1_of(int c) { return scanner_bank0_of(c) + 1; }
constexpr int scanner_first_of_bank1(int bank1) { return scanner_first_of_bank0(bank1 - 1); }

// The scanner's channel that holds TUNELOG's channel n (1 to 400).
constexpr int scanner_channel(int n) {
  const int bank0 = model::bank0_of(n);
  return scanner_first_of_bank0(bank0) + n - model::first_of_bank0(bank0);
}

// TUNELOG's channel that scanner channel c (1 to 500) is, or 0 when c is
// one of a bank's channels past 40 (or no scanner channel at all).
constexpr int tunelog_channel(long c) {
  if (c < 1 || c > kScannerChannels) return 0;
  const int bank0 = scanner_bank0_of(static_cast<int>(c));
  const int i = static_cast<int>(c) - scanner_first_of_bank0(bank0) + 1;
  if (i > model::kBankChannels) return 0;
  return model::first_of_bank0(bank0) + i - 1;
}

// The first line of a BC125AT CSV file, as bc125csv writes it.
inline constexpr const char* kScannerCsvHeader =
    "Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority\n";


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
