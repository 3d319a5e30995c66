// The BC125AT's own limits: the bands it receives and the names it holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "formats/bc125at.h"
#include "formats/check.h"
#include "formats/csv.h"
#include "formats/formats.h"
#include "formats/frequency.h"
#include "formats/names.h"

namespace {

// The figures count units of 100 Hz, so 250000 is 25.0000 MHz and 249999 is one unit below it.
// Both ends of a band belong to it: 540000 is received and 540001 is not. Zero, a negative figure
// and 800 MHz must be refused as well.
TEST(Bc125atBands, BothEndsOfEachBandAndJustOutside) {
  struct Case {
    std::int64_t units;  // 100 Hz
    bool received;
  };
  const Case cases[] = {
      {249999, false}, {250000, true},   {540000, true},   {540001, false},  // 25-54 MHz
      {1079999, false}, {1080000, true}, {1544300, true},  {1740000, true},  {1740001, false},
      {2249999, false}, {2250000, true}, {3800000, true},  {3800001, false},
      {3999999, false}, {4000000, true}, {4460312, true},  {5120000, true},  {5120001, false},
      {0, false},       {-1544300, false}, {8000000, false},
  };
  for (const Case& c : cases) EXPECT_EQ(formats::bc125at_receives(c.units), c.received) << c.units;
}

TEST(Bc125atNames, TheScannersSetSixteenCharactersNoBlanksAtTheEnds) {
  struct Case {
    const char* description;  // code page 437 bytes
    const char* name;
    bool cut, replaced, trimmed;
  };
  // Blanks at the end are handled twice. "NH State Police Troop A" is cut to its first 16
  // characters, the last of which is a blank, so 15 remain; that sets cut but not trimmed, because
  // trimmed reports blanks the description itself had at its ends.
  const Case cases[] = {
      {"County Sheriff", "County Sheriff", false, false, false},
      {"", "", false, false, false},
      // The cut leaves a blank at the end: the scanner would drop it.
      {"NH State Police Troop A", "NH State Police", true, false, false},
      {"NH State Police  B", "NH State Police", true, false, false},
      {"  Fire Dispatch  ", "Fire Dispatch", false, false, true},
      {"Caf\x82 Cr\x8Ame", "Cafe Creme", false, true, false},  // é, ê: plain letters
      {"Fire; North_1", "Fire? North?1", false, true, false},
      {"\xDB\xB0 Tower \x9B", "?? Tower ?", false, true, false},
      {"1234567890ABCDEFGH", "1234567890ABCDEF", true, false, false},
  };
  for (const Case& c : cases) {
    formats::ScannerName got = formats::bc125at_name_of(c.description);
    EXPECT_EQ(got.name, c.name) << c.description;
    EXPECT_EQ(got.cut, c.cut) << c.description;
    EXPECT_EQ(got.replaced, c.replaced) << c.description;
    EXPECT_EQ(got.trimmed, c.trimmed) << c.description;
    // The plain call must give the same name as the one that also reports the flags.
    EXPECT_EQ(formats::bc125at_name(c.description), c.name);
  }
}

}  // namespace
