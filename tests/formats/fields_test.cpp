// The channels' fields (mode, tone, delay, lockout, priority) through the
// other programs' files: what each writes, what each reads back, what it
// counts as not kept, and what check says of them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/check.h"
#include "formats/fieldmap.h"
#include "formats/formats.h"

namespace {

using formats::ChannelArray;
using formats::Format;
using formats::Imported;
using model::Fields;
using model::Modulation;

// Builds a full set of fields from short arguments. The defaults (no tone, delay 2, neither locked
// out nor priority) are also what an import leaves for a field its file does not carry, so
// fields(AUTO) doubles as the expected result for a plain or stripped channel. The casts narrow to
// 8 bits: tones up to 240 fit unsigned, and the delay is signed because -10 and -5 are valid.
Fields fields(Modulation m, int tone = 0, int delay = 2, bool lockout = false, bool priority = false) {
  Fields f;
  f.modulation = m;
  f.tone = static_cast<std::uint8_t>(tone);
  f.delay = static_cast<std::int8_t>(delay);
  f.lockout = lockout;
  f.priority = priority;
  return f;
}

constexpr Modulation AUTO = Modulation::automatic, AM = Modulation::am, FM = Modulation::fm, NFM = Modulation::nfm;

// Expects a zeroed table: strncpy copies at most one byte less than the name array, so the zero
// byte that ends a long name is the one already there. n is the channel number itself, used as the
// index.
void put(ChannelArray& t, int n, const char* name, float freq, const Fields& f) {
  std::strncpy(t[static_cast<std::size_t>(n)].name, name, sizeof t[0].name - 1);
  t[static_cast<std::size_t>(n)].freq = freq;
  t[static_cast<std::size_t>(n)].fields = f;
}

// Fields are compared as text so that a failed check prints the mode, tone and delay by name. The
// two flags add a word when set and nothing otherwise, so all five fields take part in the
// comparison.
std::string fields_text(const Fields& f) {
  return std::string(model::modulation_name(f.modulation)) + " " + model::tone_text(f.tone) + " delay " +
         std::to_string(f.delay) + (f.lockout ? " lockout" : "") + (f.priority ? " priority" : "");
}

// Each row: a channel's fields and what each format's export gives back
// on import.  CHIRP keeps the mode, CTCSS and DCS, and the lockout or the
// priority (its one Skip); gqrx, CubicSDR and SDR++ AM and FM; the BC125AT
// CSV everything.  A
// mode that is the band's own (FM on 155 MHz, AM on the airband) comes
// back as AUTO, which the exports write as that mode.
struct Trip {
  float freq;
  Fields given;
  Fields chirp, gqrx, bc125at;
};
// The row for 27.185 MHz shows the losses together: given NFM, tone 240, delay 0, lockout and
// priority, CHIRP returns NFM with lockout, the tone and priority gone and the delay back at 2.
// gqrx returns FM, since NFM and FM share its "Narrow FM" and the CB band's own mode is AM. On
// 453.125 MHz the same "Narrow FM" is the band's own mode and returns as AUTO.
const Trip kTrips[] = {
    {155.475f, fields(AUTO), fields(AUTO), fields(AUTO), fields(AUTO)},
    {146.94f, fields(FM, 82), fields(AUTO, 82), fields(AUTO), fields(FM, 82)},
    {453.125f, fields(NFM, 128), fields(NFM, 128), fields(AUTO), fields(NFM, 128)},
    {462.55f, fields(AUTO, 231), fields(AUTO, 231), fields(AUTO), fields(AUTO, 231)},
    {151.82f, fields(AUTO, 64), fields(AUTO, 64), fields(AUTO), fields(AUTO, 64)},
    {154.57f, fields(AUTO, 113), fields(AUTO, 113), fields(AUTO), fields(AUTO, 113)},
    {121.5f, fields(AM, 0, 2, false, true), fields(AUTO, 0, 2, false, true), fields(AUTO),
     fields(AM, 0, 2, false, true)},
    {118.3f, fields(FM, 0, 2, true), fields(FM, 0, 2, true), fields(FM), fields(FM, 0, 2, true)},
    {162.55f, fields(AM, 127, -10), fields(AM), fields(AM), fields(AM, 127, -10)},
    {27.185f, fields(NFM, 240, 0, true, true), fields(NFM, 0, 2, true), fields(FM), fields(NFM, 240, 0, true, true)},
    {460.0f, fields(AUTO, 0, 5, false, true), fields(AUTO, 0, 2, false, true), fields(AUTO),
     fields(AUTO, 0, 5, false, true)},
};

TEST(FieldsThroughFormats, EachExportReadBackKeepsWhatItsFormatHas) {
  ChannelArray t{};
  int n = 0;
  for (const Trip& trip : kTrips) {
    ++n;
    // The rows go to channels 1 to 11, all in bank 1, under names that carry the row's number so
    // they can be found again in any order.
    put(t, n, ("Ch " + std::to_string(n)).c_str(), trip.freq, trip.given);
  }
  for (Format f : {Format::chirp, Format::gqrx, Format::bc125at, Format::cubicsdr, Format::sdrpp}) {
    const formats::Exported out = formats::export_table(f, t);
    Imported back = formats::import_bytes(f, out.bytes, false);
    ASSERT_FALSE(back.failed()) << out.bytes;
    // The line ends without a "not kept" part although gqrx's file dropped tones and delays: an
    // import counts what the file holds and the list cannot, and these never reached the file.
    EXPECT_EQ(formats::summary_line(back.summary), "11 channels imported, 0 skipped") << static_cast<int>(f);
    n = 0;
    for (const Trip& trip : kTrips) {
      ++n;
      // CubicSDR and SDR++ have gqrx's two modes.
      const Fields& want = f == Format::chirp ? trip.chirp : f == Format::bc125at ? trip.bc125at : trip.gqrx;
      // Found by its name: the SDR programs' files come back in frequency
      // order within a bank.
      const CHANNEL* got_ch = nullptr;
      // The whole name is compared, so "Ch 1" does not match "Ch 10" or "Ch 11". A missing name
      // leaves the pointer null, and the ASSERT below ends the test before it is used.
      for (const CHANNEL& ch : back.table)
        if (std::string(ch.name) == "Ch " + std::to_string(n)) got_ch = &ch;
      ASSERT_NE(got_ch, nullptr) << "format " << static_cast<int>(f) << ", channel " << n;
      const Fields& got = got_ch->fields;
      EXPECT_EQ(fields_text(got), fields_text(want))
          << "format " << static_cast<int>(f) << ", channel " << n << " " << fields_text(trip.given);
    }
  }
}

// The export's own lines for a channel with fields, and a warning for each
// channel with a field the file has no place for.
TEST(FieldsThroughFormats, TheExportsWriteTheFields) {
  ChannelArray t{};
  put(t, 1, "Rpt", 146.94f, fields(FM, 82));
  put(t, 2, "Fire", 453.125f, fields(NFM, 128, 2, true));
  put(t, 3, "Tower", 121.5f, fields(AUTO, 0, 2, false, true));
  // Channel 41 combines what the formats have trouble with: a search tone, a negative delay, and
  // lockout together with priority. As the first channel of bank 2 it also becomes 51 in the
  // BC125AT's numbering, 50 x (2 - 1) + 1.
  put(t, 41, "Odd", 155.0f, fields(AM, 127, -5, true, true));
  const std::string chirp = formats::export_chirp(t).bytes;
  EXPECT_NE(chirp.find("\r\n1,Rpt,146.940000,,0.000000,TSQL,123.0,123.0,023,NN,023,Tone->Tone,FM,5.00,,50W,Bank 1,"),
            std::string::npos)
      << chirp;
  EXPECT_NE(chirp.find("\r\n2,Fire,453.125000,,0.000000,DTCS,88.5,88.5,023,NN,023,Tone->Tone,NFM,5.00,S,50W,"),
            std::string::npos)
      << chirp;
  EXPECT_NE(chirp.find("\r\n3,Tower,121.500000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,AM,5.00,P,50W,"),
            std::string::npos)
      << chirp;
  const formats::Exported c = formats::export_chirp(t);
  ASSERT_EQ(c.notes.size(), 1u);
  // A note's line is the description line of the channel file, two lines to a channel: 2 x 41 - 1
  // = 81. Lockout is missing from the text because it took the file's one Skip column, which
  // leaves priority to be reported.
  EXPECT_EQ(c.notes[0].line, 81);
  EXPECT_EQ(c.notes[0].text, "channel 41: CHIRP's file has no place for tone search, delay -5, priority");

  const std::string bc = formats::export_bc125at(t).bytes;
  EXPECT_NE(bc.find("\n1,Rpt,146.9400,FM,123.0 Hz,2,no,no\n2,Fire,453.1250,NFM,DCS 023,2,yes,no\n"
                    "3,Tower,121.5000,AUTO,none,2,no,yes\n"),
            std::string::npos)
      << bc;
  EXPECT_NE(bc.find("\n51,Odd,155.0000,AM,search,-5,yes,yes\n"), std::string::npos) << bc;

  const formats::Exported g = formats::export_gqrx(t);
  EXPECT_NE(g.bytes.find("   155000000; Odd                      ; AM                  ;"), std::string::npos)
      << g.bytes;
  EXPECT_NE(g.bytes.find("   453125000; Fire                     ; Narrow FM           ;"), std::string::npos);
  // gqrx's file holds neither tone nor lockout nor priority, so all four channels are reported,
  // against one for CHIRP.
  ASSERT_EQ(g.notes.size(), 4u);
  EXPECT_EQ(g.notes[0].text, "channel 1: gqrx's file has no place for tone CTCSS 123.0");
  EXPECT_EQ(g.notes[3].text, "channel 41: gqrx's file has no place for tone search, delay -5, lockout, priority");
  for (auto [format, file] :
       {std::pair{Format::cubicsdr, "CubicSDR's file"}, std::pair{Format::sdrpp, "SDR++'s file"}}) {
    const formats::Exported sdr = formats::export_table(format, t);
    ASSERT_EQ(sdr.notes.size(), 4u) << file;
    EXPECT_EQ(sdr.notes[0].text, std::string("channel 1: ") + file + " has no place for tone CTCSS 123.0");
    EXPECT_EQ(sdr.notes[1].line, 3) << file;
  }
}

// Other programs' files with every tone form each has: what becomes the
// channel's fields, what is counted as not kept.
TEST(FieldsThroughFormats, ImportsReadEveryToneForm) {
  struct Case {
    const char* what;
    Format format;
    std::string row;
    Fields want;
    const char* summary;
  };
  const std::string chirp_head =
      "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,RxDtcsCode,CrossMode,"
      "Mode,TStep,Skip,Power,Comment\r\n";
  const std::string rr_head =
      "Frequency Output,Frequency Input,FCC Callsign,Agency/Category,Description,Alpha Tag,PL Output Tone,PL Input "
      "Tone,Mode,Class Station Code,Tag\n";
  const std::string bc_head = "Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority\n";
  const char* one = "1 channel imported, 0 skipped";
  const char* tone_lost = "1 channel imported, 0 skipped; not kept: tone on 1 channel";
  // Each row is a file's single channel, at number 1. For a CHIRP Cross row the heard side
  // decides: "->DTCS" with RxDtcsCode 026 gives tone 130 and loses nothing, while 100.0 sent and
  // 67.0 heard gives 64 and counts a lost tone, as the list has no place for the sent one. A tone
  // or delay outside the scanner's set, such as 69.4 Hz or delay 7, falls back to its default and
  // is counted. FM on 146.94 MHz becomes AUTO from CHIRP but stays FM from RadioReference and the
  // BC125AT.
  const Case cases[] = {
      {"CHIRP TSQL", Format::chirp, "1,A,146.94,,0,TSQL,88.5,123.0,023,NN,023,Tone->Tone,FM,5.00,,50W,",
       fields(AUTO, 82), one},
      {"CHIRP DTCS", Format::chirp, "1,A,146.94,,0,DTCS,88.5,88.5,754,NN,023,Tone->Tone,NFM,5.00,S,50W,",
       fields(NFM, 231, 2, true), one},
      {"CHIRP DTCS reversed", Format::chirp, "1,A,146.94,,0,DTCS,88.5,88.5,754,RN,023,Tone->Tone,FM,5.00,,50W,",
       fields(AUTO), tone_lost},
      {"CHIRP Tone, sent only", Format::chirp, "1,A,146.94,,0,Tone,123.0,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,",
       fields(AUTO), tone_lost},
      {"CHIRP Cross, heard side", Format::chirp, "1,A,146.94,,0,Cross,88.5,88.5,023,NN,026,->DTCS,FM,5.00,P,50W,",
       fields(AUTO, 130, 2, false, true), one},
      {"CHIRP Cross, both sides", Format::chirp, "1,A,146.94,,0,Cross,100.0,67.0,023,NN,023,Tone->Tone,FM,5.00,,50W,",
       fields(AUTO, 64), tone_lost},
      {"CHIRP TSQL-R", Format::chirp, "1,A,146.94,,0,TSQL-R,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,",
       fields(AUTO), tone_lost},
      {"CHIRP tone the scanner lacks", Format::chirp,
       "1,A,146.94,,0,TSQL,88.5,69.4,023,NN,023,Tone->Tone,FM,5.00,,50W,", fields(AUTO), tone_lost},
      {"CHIRP WFM", Format::chirp, "1,A,146.94,,0,,88.5,88.5,023,NN,023,Tone->Tone,WFM,5.00,,50W,", fields(AUTO),
       "1 channel imported, 0 skipped; not kept: mode on 1 channel"},
      {"RR PL", Format::radioreference, "146.94000,146.34000,,Ham,Club,RPT,123.0 PL,123.0 PL,FM,RM,Ham", fields(FM, 82),
       "1 channel imported, 0 skipped; not kept: duplex/offset on 1 channel"},
      {"RR DPL", Format::radioreference, "453.12500,,,Police,PD,PD,023 DPL,023 DPL,FMN,RM,Law", fields(NFM, 128), one},
      {"RR plain tone; the input tone a radio sends", Format::radioreference,
       "155.55000,,,Police,PD,PD,88.5,100.0 PL,FM,BM,Law", fields(FM, 72), one},
      {"RR n/a", Format::radioreference, "155.55000,,,Police,PD,PD,n/a,n/a,FMN,BM,Law", fields(NFM), one},
      {"RR carrier squelch", Format::radioreference, "121.50000,,,Air,Guard,AG,CSQ,,AM,FB,Air", fields(AM), one},
      {"RR NAC", Format::radioreference, "155.55000,,,Police,PD,PD,293 NAC,,FM,BM,Law", fields(FM), tone_lost},
      {"BC125AT written", Format::bc125at, "1,A,146.9400,FM,123.0 Hz,-10,yes,no", fields(FM, 82, -10, true), one},
      {"BC125AT bc125csv's CTCSS forms", Format::bc125at, "1,A,146.9400,AUTO,CTCSS 114.8Hz,2,no,yes",
       fields(AUTO, 80, 2, false, true), one},
      {"BC125AT bare DCS", Format::bc125at, "1,A,146.9400,nfm,26,0,1,0", fields(NFM, 130, 0, true), one},
      {"BC125AT DCS written", Format::bc125at, "1,A,146.9400,AM,DCS 754,5,no,no", fields(AM, 231, 5), one},
      {"BC125AT search", Format::bc125at, "1,A,146.9400,AUTO,search,2,no,no", fields(AUTO, 127), one},
      {"BC125AT no tone", Format::bc125at, "1,A,146.9400,AUTO,No Tone,2,no,no", fields(AUTO, 240), one},
      {"BC125AT bad tone", Format::bc125at, "1,A,146.9400,AUTO,69.4 Hz,2,no,no", fields(AUTO), tone_lost},
      {"BC125AT bad delay", Format::bc125at, "1,A,146.9400,AUTO,none,7,no,no", fields(AUTO),
       "1 channel imported, 0 skipped; not kept: delay on 1 channel"},
  };
  for (const Case& c : cases) {
    const std::string head = c.format == Format::chirp ? chirp_head : c.format == Format::bc125at ? bc_head : rr_head;
    // The row's line end follows its header's: CR LF for CHIRP, LF for the others.
    Imported got = formats::import_bytes(c.format, head + c.row + (c.format == Format::chirp ? "\r\n" : "\n"), false);
    ASSERT_FALSE(got.failed()) << c.what << ": " << (got.notes.empty() ? "" : got.notes[0].text);
    EXPECT_EQ(fields_text(got.table[1].fields), fields_text(c.want)) << c.what;
    EXPECT_EQ(formats::summary_line(got.summary), c.summary) << c.what;
  }
}

// Narrow FM gives FM on 118.3 MHz, where the band's own mode is AM, and AUTO on 155.1 MHz, where
// it is the band's own. Of the four lines just WFM is counted as a lost mode. The bookmarks share
// the tag Bank 1, so they land in channels 1 to 4 in the file's order.
TEST(FieldsThroughFormats, GqrxModulationsKeptAndNot) {
  const std::string tags = "# Tag name          ;  color\nBank 1              ; #e6194b\n\n";
  Imported got =
      formats::import_bytes(Format::gqrx,
                            tags +
                                "   155000000; A ; AM ; 10000; Bank 1\n   118300000; B ; Narrow FM ; 10000; Bank 1\n"
                                "   155100000; C ; Narrow FM ; 10000; Bank 1\n   155200000; D ; WFM (mono) ; 10000; "
                                "Bank 1\n",
                            false);
  ASSERT_FALSE(got.failed());
  EXPECT_EQ(got.table[1].fields, fields(AM));
  EXPECT_EQ(got.table[2].fields, fields(FM));
  EXPECT_EQ(got.table[3].fields, fields(AUTO));
  EXPECT_EQ(got.table[4].fields, fields(AUTO));
  EXPECT_EQ(formats::summary_line(got.summary), "4 channels imported, 0 skipped; not kept: mode on 1 channel");
}

// Channels 5, 9 and 30 lie in bank 1 (channels 1 to 40), where the lowest number is the one named
// as kept; channel 41 is the first of bank 2 and has no rival. Channel 12's message comes first,
// the finding on a single channel standing before the one on a bank.
TEST(FieldsThroughFormats, CheckForTheScannerNamesItsOnePriorityChannelABank) {
  ChannelArray t{};
  put(t, 5, "A", 155.0f, fields(AUTO, 0, 2, false, true));
  put(t, 9, "B", 156.0f, fields(AUTO, 0, 2, false, true));
  put(t, 30, "C", 157.0f, fields(AUTO, 0, 2, false, true));
  put(t, 41, "D", 158.0f, fields(AUTO, 0, 2, false, true));  // alone in bank 2
  put(t, 12, "", 0.0f, fields(AUTO, 82, 2, true));           // fields, no frequency
  const std::vector<std::string> want = {
      "channel 12: its fields (tone CTCSS 123.0, lockout) are on a channel without a frequency, which the BC125AT "
      "holds empty",
      "bank 1: channels 5, 9 and 30 are priority channels; the BC125AT keeps one a bank: channel 5",
  };
  EXPECT_EQ(formats::check_table(t, formats::Target::bc125at), want);
  // Both findings depend on the scanner as the target; the general check has nothing to say about
  // the same table.
  EXPECT_TRUE(formats::check_table(t).empty());
}

}  // namespace
