// The fields file beside the channel file: its bytes, reading it back over
// a table, hand edits, and lines whose channel another program changed.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "harness/fields.h"
#include "model/chanfile.h"
#include "model/channel.h"
#include "model/fields.h"

namespace {

using harness::fields;
using model::Fields;
using model::Modulation;
using Table = std::array<CHANNEL, model::kTableSize>;

// The whole name is cleared first so that nothing of a longer old name stays behind the new one.
// strncpy stops one byte short of the field, which keeps the last byte NUL. Leaving out f gives
// the default fields, and such a channel gets no line in the file.
void set(Table& t, int n, const char* name, float freq, Fields f = {}) {
  std::memset(t[static_cast<std::size_t>(n)].name, 0, sizeof t[0].name);
  std::strncpy(t[static_cast<std::size_t>(n)].name, name, sizeof t[0].name - 1);
  t[static_cast<std::size_t>(n)].freq = freq;
  t[static_cast<std::size_t>(n)].fields = f;
}

// Three channels with fields and one without, as the sample below shows.
Table sample() {
  // The braces zero the table, so a channel not set below has frequency 0 and an empty name.
  Table t{};
  set(t, 12, "County Sheriff", 155.475f, fields(Modulation::fm, 82));
  set(t, 13, "Plain Channel", 154.43f);
  set(t, 57, "Fire \"Ground\" 2", 460.25f, fields(Modulation::automatic, 128, 2, true));
  set(t, 201, "Tower", 118.1f, fields(Modulation::am, 0, -10, false, true));
  set(t, 400, " Blanks ", 27.185f, fields(Modulation::nfm, 240, 0));
  return t;
}

// The frequency is the stored float with six decimals, so 155.475f appears as 155.475006. A field
// at its default is left out: channel 12 has no delay because its delay is 2, while channel 400
// must state delay=0. Quotes inside a description are written as they are, without an escape, as
// in channel 57.
const char* const kSampleBytes =
    "# TUNELOG channel fields 1\n"
    "# channel frequency fields \"description\"\n"
    "12 155.475006 mod=FM tone=123.0 \"County Sheriff\"\n"
    "57 460.250000 tone=DCS023 lockout \"Fire \"Ground\" 2\"\n"
    "201 118.099998 mod=AM delay=-10 priority \"Tower\"\n"
    "400 27.184999 mod=NFM tone=notone delay=0 \" Blanks \"\n";

TEST(FieldsFile, WritesOneLineForEachChannelWithFieldsAndReadsItBack) {
  const Table t = sample();
  ASSERT_EQ(model::fields_bytes(t), kSampleBytes);

  Table back = sample();
  for (CHANNEL& ch : back) ch.fields = fields(Modulation::am, 100, 5, true, true);  // all must be replaced
  model::FieldsRead r = model::read_fields(kSampleBytes, back);
  EXPECT_TRUE(r.header);
  EXPECT_EQ(r.applied, 4);
  EXPECT_TRUE(r.aside.empty());
  // The loop covers channels without a line too: 13 was given AM, lockout and priority above and
  // must be back at the defaults after the read.
  for (int n = 0; n <= 400; ++n)
    EXPECT_EQ(back[static_cast<std::size_t>(n)].fields, t[static_cast<std::size_t>(n)].fields) << "channel " << n;
}

TEST(FieldsFile, ATableWithoutFieldsHasTheHeaderAlone) {
  Table t{};
  set(t, 1, "Some Name", 155.0f);
  EXPECT_FALSE(model::any_fields(t));
  EXPECT_EQ(model::fields_bytes(t), "# TUNELOG channel fields 1\n# channel frequency fields \"description\"\n");
  EXPECT_TRUE(model::any_fields(sample()));
  model::clear(t);
  EXPECT_EQ(t[1].fields, Fields{});
  // The default delay is 2, not 0, so fields filled with zeros are not the same as Fields{}.
  EXPECT_EQ(t[1].fields.delay, 2);
}

// The channel file itself stays as it always was: the fields add no byte.
TEST(FieldsFile, TheChannelFileDoesNotChangeWithFields) {
  Table with = sample(), without = sample();
  for (CHANNEL& ch : without) ch.fields = Fields{};
  EXPECT_EQ(channel_file_bytes(with), channel_file_bytes(without));
}

// Lines that the table does not take: each is set aside with its reason,
// and no channel gets fields from it, neither its own nor another.
TEST(FieldsFile, LinesThatDoNotFitTheirChannelAreSetAsideAndAppliedNowhere) {
  // A line fits only if number, frequency and description all agree with the table. When they do
  // not, the reason quotes what the channel holds now, in the format of the file, so an empty
  // channel reads 0.000000 "".
  struct Case {
    const char* why;
    std::string line;
    const char* reason;
  } cases[] = {
      {"renamed by another program", "12 155.475006 tone=123.0 \"County Police\"",
       "channel 12 is now 155.475006 \"County Sheriff\""},
      {"retuned by another program", "12 155.500000 tone=123.0 \"County Sheriff\"",
       "channel 12 is now 155.475006 \"County Sheriff\""},
      {"moved: the line names the old place", "13 155.475006 tone=123.0 \"County Sheriff\"",
       "channel 13 is now 154.429993 \"Plain Channel\""},
      {"a channel now empty", "300 155.475006 lockout \"Gone\"", "channel 300 is now 0.000000 \"\""},
      {"trailing blank in the description", "12 155.475006 tone=123.0 \"County Sheriff \"",
       "channel 12 is now 155.475006 \"County Sheriff\""},
      {"case of the description", "12 155.475006 tone=123.0 \"county sheriff\"",
       "channel 12 is now 155.475006 \"County Sheriff\""},
      {"channel 0", "0 0.000000 lockout \"\"", "\"0\" is not a channel (1 to 400)"},
      {"channel 401", "401 155.475006 lockout \"County Sheriff\"", "\"401\" is not a channel (1 to 400)"},
      {"no frequency", "12 \"County Sheriff\"", "no channel number and frequency"},
      {"frequency with a unit", "12 155.475MHz lockout \"County Sheriff\"", "\"155.475MHz\" is not a frequency"},
      {"no quotes", "12 155.475006 lockout County Sheriff", "no description in double quotes"},
      {"one quote", "12 155.475006 lockout \"County Sheriff", "no description in double quotes"},
      {"text after the quote", "12 155.475006 \"County Sheriff\" lockout",
       "text after the description's closing quote"},
      {"unknown field", "12 155.475006 squelch=3 \"County Sheriff\"", "unknown field \"squelch=3\""},
      {"flag with a value", "12 155.475006 lockout=yes \"County Sheriff\"", "unknown field \"lockout=yes\""},
      {"tone not on the list", "12 155.475006 tone=123.4 \"County Sheriff\"", "unknown tone \"123.4\""},
      {"DCS not on the list", "12 155.475006 tone=DCS024 \"County Sheriff\"", "unknown tone \"DCS024\""},
      {"modulation", "12 155.475006 mod=USB \"County Sheriff\"", "unknown modulation \"USB\""},
      {"delay", "12 155.475006 delay=7 \"County Sheriff\"", "delay \"7\" is not one the scanner has (-10, -5, 0 to 5)"},
      {"a good field before a bad one", "12 155.475006 lockout delay=-3 \"County Sheriff\"",
       "delay \"-3\" is not one the scanner has (-10, -5, 0 to 5)"},
  };
  for (const Case& c : cases) {
    // The sample starts with fields on four channels. The any_fields check at the end of the loop
    // therefore also proves that a read drops the old fields even when its only line is refused,
    // and that a lockout parsed before a bad delay is not kept.
    Table t = sample();
    const std::string bytes = std::string(model::kFieldsHeader) + c.line + "\n";
    model::FieldsRead r = model::read_fields(bytes, t);
    EXPECT_EQ(r.applied, 0) << c.why;
    ASSERT_EQ(r.aside.size(), 1u) << c.why;
    // Lines count from 1 and the header takes one, so the line under test is number 2.
    EXPECT_EQ(r.aside[0].line, 2) << c.why;
    EXPECT_EQ(r.aside[0].text, c.line) << c.why;
    EXPECT_EQ(r.aside[0].reason, c.reason) << c.why;
    EXPECT_FALSE(model::any_fields(t)) << c.why;
  }
}

// The channel file changed by a program that knows nothing of the fields
// (an older TUNELOG sorted the bank): the lines still fitting apply, the
// others wait as comments in the next file written, and are not read again.
TEST(FieldsFile, AChannelFileChangedElsewhereKeepsTheLinesThatStillFit) {
  Table t = sample();
  const std::string bytes = model::fields_bytes(t);
  // Only name and frequency change places. The fields stay where they were, so channel 12 still
  // has its old ones until read_fields resets them.
  std::swap(t[12].name, t[13].name);
  std::swap(t[12].freq, t[13].freq);
  model::FieldsRead r = model::read_fields(bytes, t);
  EXPECT_EQ(r.applied, 3);
  ASSERT_EQ(r.aside.size(), 1u);
  EXPECT_EQ(r.aside[0].line, 3);
  EXPECT_EQ(r.aside[0].reason, "channel 12 is now 154.429993 \"Plain Channel\"");
  EXPECT_EQ(t[12].fields, Fields{});
  EXPECT_EQ(t[13].fields, Fields{});  // "County Sheriff" is here now, but the line said 12
  EXPECT_TRUE(t[57].fields.lockout);

  // Passing the refused lines along keeps them in the file. The "# set aside: " in front turns
  // each into a comment, so the next read neither applies it nor reports it again.
  const std::string next = model::fields_bytes(t, r.aside);
  EXPECT_NE(next.find("\n# set aside: 12 155.475006 mod=FM tone=123.0 \"County Sheriff\"\n"), std::string::npos)
      << next;
  model::FieldsRead again = model::read_fields(next, t);
  EXPECT_EQ(again.applied, 3);
  EXPECT_TRUE(again.aside.empty());
  EXPECT_EQ(t[13].fields, Fields{});
}

// The reader is looser than the writer: it takes CR LF, empty lines, tabs, leading blanks, any
// order of fields, any case of keys and values, and a last line without an end. Blanks inside the
// quotes still count, as channel 400 shows.
TEST(FieldsFile, HandEditsAreRead) {
  Table t = sample();
  const std::string bytes =
      "# TUNELOG channel fields 1\r\n"
      "\r\n"
      "   # a note of my own\n"
      "  12\t155.475   TONE=123 Mod=fm\t\"County Sheriff\"  \r\n"
      "13 154.43 priority lockout delay=-5 tone=d023 \"Plain Channel\"\n"
      "201 118.1 tone=search mod=nfm \"Tower\"\n"
      "400 27.185 tone=67.0hz \" Blanks \"";  // no line end at the end
  model::FieldsRead r = model::read_fields(bytes, t);
  // The message reads aside[0] only when the check fails, which means the list has an entry; gtest
  // does not evaluate the streamed text on success.
  EXPECT_TRUE(r.aside.empty()) << r.aside[0].line << ": " << r.aside[0].reason;
  EXPECT_EQ(r.applied, 4);
  // The typed 155.475 fits the channel as well as the written 155.475006 does, since both round to
  // the same float.
  EXPECT_EQ(t[12].fields, fields(Modulation::fm, 82));
  EXPECT_EQ(t[13].fields, fields(Modulation::automatic, 128, -5, true, true));
  // A line replaces the whole set of fields. In the sample this channel has delay -10 and
  // priority; the line names neither, so both return to their defaults.
  EXPECT_EQ(t[201].fields, fields(Modulation::nfm, 127));
  EXPECT_EQ(t[400].fields, fields(Modulation::automatic, 64));
  EXPECT_EQ(t[57].fields, Fields{});  // no line: the defaults
}

// Both lines fit channel 12, so only the repetition can set the second aside. The first one wins
// and nothing is merged: lockout is set, priority is not.
TEST(FieldsFile, ASecondLineForAChannelIsSetAside) {
  Table t = sample();
  model::FieldsRead r = model::read_fields(
      "# TUNELOG channel fields 1\n12 155.475006 lockout \"County Sheriff\"\n12 155.475006 priority \"County "
      "Sheriff\"\n",
      t);
  EXPECT_EQ(r.applied, 1);
  ASSERT_EQ(r.aside.size(), 1u);
  EXPECT_EQ(r.aside[0].reason, "channel 12 has a line already (line 2)");
  EXPECT_EQ(t[12].fields, fields(Modulation::automatic, 0, 2, true));
}

TEST(FieldsFile, AFileWithoutTheHeaderAppliesNothing) {
  // The three starts are no header, a header with another number, and a channel line in its place.
  // The line added after them fits channel 12, so only the header can be the cause of the refusal.
  for (std::string first : {"", "# TUNELOG channel fields 2\n", "12 155.475006 lockout \"County Sheriff\"\n"}) {
    Table t = sample();
    model::FieldsRead r = model::read_fields(first + "12 155.475006 lockout \"County Sheriff\"\n", t);
    EXPECT_FALSE(r.header) << first;
    EXPECT_EQ(r.applied, 0) << first;
    ASSERT_FALSE(r.aside.empty()) << first;
    // The number of lines set aside differs with the start, so the check takes the last, which is
    // there in all three cases.
    EXPECT_EQ(r.aside.back().reason, "the file does not start with \"# TUNELOG channel fields 1\"");
    EXPECT_FALSE(model::any_fields(t)) << first;
  }
}

TEST(FieldsFile, EveryToneTheScannerHasGoesToTextAndBack) {
  int count = 0;
  for (int code = 0; code <= 255; ++code) {
    const std::string text = model::tone_text(code);
    // Empty text is how tone_text says that a code has no tone, and it must agree with valid_tone
    // for every code.
    EXPECT_EQ(model::valid_tone(code), !text.empty()) << code;
    if (text.empty()) continue;
    ++count;
    int back = -1;
    EXPECT_TRUE(model::parse_tone(text, back)) << text;
    EXPECT_EQ(back, code) << text;
  }
  // The three are none, search and notone (0, 127 and 240). Codes 64 to 113 make the 50 CTCSS
  // tones and 128 to 231 the 104 DCS codes.
  EXPECT_EQ(count, 3 + 50 + 104);
  // ctcss is in tenths, so 123.0 is 1230, and dcs is the number as printed. A 0 means that the
  // tone is not of that kind, so the way back to the code is tried only for values other than 0.
  struct Known {
    int code;
    const char* text;
    int ctcss;
    int dcs;
  } known[] = {{0, "none", 0, 0},      {127, "search", 0, 0},   {240, "notone", 0, 0},
               {64, "67.0", 670, 0},   {82, "123.0", 1230, 0},  {113, "254.1", 2541, 0},
               {128, "DCS023", 0, 23}, {231, "DCS754", 0, 754}, {198, "DCS445", 0, 445}};
  for (const Known& k : known) {
    EXPECT_EQ(model::tone_text(k.code), k.text);
    EXPECT_EQ(model::ctcss_tenths(k.code), k.ctcss) << k.code;
    EXPECT_EQ(model::dcs_number(k.code), k.dcs) << k.code;
    if (k.ctcss) {
      EXPECT_EQ(model::ctcss_code(k.ctcss), k.code);
    }
    if (k.dcs) {
      EXPECT_EQ(model::dcs_code(k.dcs), k.code);
    }
  }
  for (const char* other : {"123.0 Hz", "DCS 023", "no tone", "D023", "123"}) {
    int code = -1;
    EXPECT_TRUE(model::parse_tone(other, code)) << other;
  }
  // A DCS number needs exactly three digits, which rules out DCS23 and D0230. DCS 024 has the
  // right form but is not on the list, and 123.05 must not be rounded to 123.0.
  for (const char* bad : {"", "12", "123.05", "DCS23", "D0230", "DCS 024", "67,0", "toneless"}) {
    int code = -1;
    EXPECT_FALSE(model::parse_tone(bad, code)) << bad;
  }
  // The answer for an unknown tone is -1 because 0 is a valid code, the one for none.
  EXPECT_EQ(model::ctcss_code(1234), -1);
  EXPECT_EQ(model::dcs_code(24), -1);
}

// The ending is added to the full name, so the directory and .frq both stay.
TEST(FieldsFile, TheFieldsFileIsNamedAfterItsList) {
  EXPECT_EQ(model::fields_path("default.frq"), "default.frq.fields");
  EXPECT_EQ(model::fields_path("/tmp/lists/club.frq"), "/tmp/lists/club.frq.fields");
}

}  // namespace
