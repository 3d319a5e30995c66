// What an import makes of the names, tones, rows and frequencies of the
// files owners bring, case by case: names converted only as far as they
// are kept, the one rule of the same frequency (a grid sweep of --merge
// against check), RadioReference's tones, odd rows and other exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/check.h"
#include "formats/formats.h"
#include "formats/frequency.h"
#include "model/report.h"

using formats::ChannelArray;
using formats::Format;
using formats::Imported;

namespace {

// An import's note cut down to its severity and its words. The defaulted comparison lets whole
// lists of them be compared at once, so a case fails on a missing note, an extra one, another
// order or a single changed letter.
struct Said {
  bool error;
  std::string text;
  bool operator==(const Said&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Said.
// Without it a failed comparison would print the struct as raw bytes instead of its words.
void PrintTo(const Said& s, std::ostream* os) { *os << (s.error ? "error: " : "warning: ") << s.text; }

// Copies the notes in the order the import gave them, which is the order the cases below spell
// out.
std::vector<Said> notes_of(const Imported& got) {
  std::vector<Said> out;
  for (const formats::Note& n : got.notes) out.push_back({n.error, n.text});
  return out;
}

// ---- Names ----

TEST(ImportNames, ConvertedOnlyAsFarAsKeptTypographyPlainACutTrimmed) {
  // Exactly as long as a name may be, so whatever a case appends begins at the 25th character.
  const std::string w24 = "Twenty-four characters..";  // 24
  struct Case {
    const char* what;
    std::string name;  // UTF-8, as the file has it
    // Handed to import_bytes as its third argument: false makes a kept character without a code
    // page 437 form an error, true puts "?" in its place with a warning.
    bool lossy;
    // The 24th character of "Highway Department road maintenance" is the blank after "road", so
    // the cut leaves 23 characters once that blank is trimmed. An ellipsis counts as the three
    // dots it becomes: 22 characters and an ellipsis make 25, and two of the dots are kept. In the
    // last case the literal is split after \x90 because a hex escape would otherwise take in the
    // "c" that follows.
    std::string kept;  // code page 437
    // The complete list of notes, empty when the import is to stay silent. The lengths in them
    // count characters and not bytes: the en dash takes three bytes in UTF-8 and adds one to the
    // 44. A byte that is not UTF-8 counts as one too, so 24 and three more give 27.
    std::vector<Said> said;
  } cases[] = {
      {"an en dash past the 24th is never asked about; the cut's blank goes",
       "Highway Department road maintenance \u2013 winter",
       false,
       "Highway Department road",
       {{false, "the name has 44 characters: cut to 24"}}},
      {"the same under --lossy: no \"?\" that is not in the name",
       "Highway Department road maintenance \u2013 winter",
       true,
       "Highway Department road",
       {{false, "the name has 44 characters: cut to 24"}}},
      {"typographic characters in their plain form, without a word",
       "Joe\u2019s \u201CDiner\u201D \u2014 open\u2026",
       false,
       "Joe's \"Diner\" - open...",
       {}},
      {"the other quote and dash", "\u2018Tac\u2019 \u2013 2", false, "'Tac' - 2", {}},
      {"a no-break space is a blank", "Fire\u00A0Dispatch", false, "Fire Dispatch", {}},
      {"a character code page 437 lacks, among those kept",
       "5 \u20AC tower",
       false,
       "",
       {{true, "the name has \"\u20AC\" (U+20AC), which code page 437 lacks (--lossy puts \"?\")"}}},
      {"the same under --lossy",
       "5 \u20AC tower",
       true,
       "5 ? tower",
       {{false, "the name has \"\u20AC\" (U+20AC), which code page 437 lacks: \"?\" in its place"}}},
      {"a character code page 437 lacks just past the 24th",
       w24 + "\u20AC",
       false,
       w24,
       {{false, "the name has 25 characters: cut to 24"}}},
      {"a byte that is not UTF-8 past the 24th",
       w24 + "\xE9t\xE9",
       false,
       w24,
       {{false, "the name has 27 characters: cut to 24"}}},
      {"an ellipsis that crosses the 24th",
       "Twenty-two characters.\u2026",
       false,
       "Twenty-two characters...",
       {{false, "the name has 25 characters: cut to 24"}}},
      {"blanks a cut leaves are trimmed, all of them",
       "Twenty-one characters   and more",
       false,
       "Twenty-one characters",
       {{false, "the name has 32 characters: cut to 24"}}},
      {"a name that is not cut keeps its blanks, as CHIRP does",
       " Ends with a blank ",
       false,
       " Ends with a blank ",
       {}},
      {"accented letters code page 437 has",
       "Caf\u00E9 \u00C9cole",
       false,
       "Caf\x82 \x90"
       "cole",
       {}},
  };
  // Each name goes through two importers, CHIRP's and RadioReference's, and both have to give the
  // same notes and the same kept name. A name must not be empty, since its first character is
  // looked at below.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The quotes keep a comma within the name in one field. The name goes in unescaped, so a case
    // with a plain double quote in it would have to double it; the curly quotes used above need
    // nothing.
    const std::string file = "Location,Name,Frequency\n1,\"" + c.name + "\",146.52\n";
    Imported got = formats::import_bytes(Format::chirp, file, c.lossy);
    const std::vector<Said>& said = c.said;
    EXPECT_EQ(notes_of(got), said);
    // After an error there is no name to compare; the case with the euro sign and no --lossy ends
    // with its note.
    if (!got.failed()) {
      // The row's Location is 1 and the table is indexed by channel number, so the name is looked
      // for in entry 1. Making it a std::string compares the text and not a pointer.
      EXPECT_EQ(std::string(got.table[1].name), c.kept);
    }
    // The same name through a RadioReference row, whose fields lose the
    // blanks at their ends.
    if (c.name.front() == ' ') continue;
    Imported rr = formats::import_bytes(Format::radioreference,
                                        "Frequency Output,Alpha Tag,Mode\n146.52,\"" + c.name + "\",FM\n", c.lossy);
    EXPECT_EQ(notes_of(rr), said);
    if (!rr.failed()) {
      EXPECT_EQ(std::string(rr.table[1].name), c.kept);
    }
  }
}

// ---- The same frequency ----

TEST(SameFrequency, TheFigureTheExportsWrite) {
  // Pairs of figures in MHz, in single precision as a channel holds them. Near 446 MHz
  // neighbouring floats lie about 30 Hz apart, so 446.0312 and 446.03125, which are 50 Hz apart,
  // are different floats and plain equality would not do.
  struct Case {
    float a, b;
    bool same;
  } cases[] = {
      {446.0312f, 446.03125f, true},                                // as the report shows it, and RadioReference's
      {446.0313f, 446.03125f, true},                                // as the BC125AT's file has it
      {446.0312f, 446.0313f, true},                                 // both: 446.031250
      {118.0083f, 118.00833f, true},                                // an 8.33 kHz airband channel
      {154.43f, 154.4300f, true},     {154.43f, 154.4301f, false},  // 100 Hz apart, no grid between
      {446.0250f, 446.03125f, false},                               // neighbours on the grid
      {-154.43f, 1.5443f, false},                                   // a negative figure is no Hz figure
      {0.05f, 0.05f, true},                                         // outside what the exports write: by its 100 Hz
      {0.05f, 0.0501f, false},
  };
  // Tried both ways round, because a rule that favoured its first argument could pass in one order
  // and fail in the other.
  for (const Case& c : cases) {
    EXPECT_EQ(formats::same_frequency(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(formats::same_frequency(c.b, c.a), c.same) << c.b << " " << c.a;
  }
  // An exact half of 100 Hz is shown as the exports write it.
  EXPECT_EQ(formats::shown_mhz(446.03125f), "446.0313");
  // 446.03125 is 446 and 1/32, which a float holds exactly, so it is a true tie: 4460312.5 steps
  // of 100 Hz. The half goes up to 4460313, while the report's own figure below ends in 0312. Both
  // figures have to count as the same frequency.
  EXPECT_EQ(formats::mhz_text(formats::to_100hz(446.03125f), 4), "446.0313");
  // The report keeps F1's figure.
  EXPECT_EQ(report_mhz(446.03125f), "446.0312");
}

// A grid of channels on each channel step, typed as the report shows them
// (the figure an owner reads off the page), merged with RadioReference's
// six-decimal figures: check never finds a double in what --merge made,
// and the merge adds exactly the channels the list did not have.
TEST(SameFrequency, MergeNeverAddsWhatCheckCallsADouble) {
  // One run of evenly spaced channels: channel k lies k steps above the first.
  struct Grid {
    const char* what;
    double first_mhz;
    int count;
    double step_hz;
  } grids[] = {
      {"UHF on 6.25 kHz", 440.0, 1600, 6250.0},
      {"PMR446 and its neighbours on 6.25 kHz", 446.003125, 200, 6250.0},
      {"the airband on 8.33 kHz", 118.0, 2280, 25000.0 / 3.0},
      {"VHF on 2.5 kHz", 150.0, 1000, 2500.0},
      {"VHF on 12.5 kHz", 136.0, 800, 12500.0},
  };
  // A full round of 300 puts 200 channels in the list and leaves 100 to be added, which fits in
  // the 400 there are. It is also a multiple of three, so every round begins at the same place in
  // the pattern of two had and one new.
  constexpr int kChunk = 300;  // the list's first 200 channels hold what it has, the rest are free
  int merged = 0;
  for (const Grid& g : grids) {
    SCOPED_TRACE(g.what);
    for (int start = 0; start < g.count; start += kChunk) {
      // Each round starts from an empty list, so no round depends on what an earlier one merged.
      ChannelArray list{};
      std::string rr = "Frequency Output,Alpha Tag,Mode\n";
      int had = 0;
      const int end = std::min(g.count, start + kChunk);
      for (int k = start; k < end; ++k) {
        // Worked out from the first channel each time rather than by adding step to step, so
        // rounding errors do not pile up along the grid. In double precision the six decimals
        // written below come out right to the Hz.
        const double mhz = g.first_mhz + k * g.step_hz / 1e6;
        char exact[32];
        // Whole Hz, as 118.008333 for the second airband channel, where the step is a third of 25
        // kHz.
        std::snprintf(exact, sizeof exact, "%.6f", mhz);
        rr += std::string(exact) + ",RR " + std::to_string(k) + ",FM\n";
        // Two channels of every three are in the list already (both
        // neighbours of each: the figures ending in 25 and in 75 too),
        // typed as the report shows them.
        if (k % 3 != 2) {
          // The detour through text is the point: the list gets the four-decimal figure, which can
          // be some 50 Hz away from the six-decimal one in the row for the same channel.
          const std::string shown = report_mhz(static_cast<float>(mhz));
          // Channels count from 1, so entry 0 stays unused, and counting by had packs them without
          // gaps.
          list[static_cast<std::size_t>(1 + had)].freq = std::stof(shown);
          // 25 bytes are the 24 characters of a name and its closing null.
          std::snprintf(list[static_cast<std::size_t>(1 + had)].name, 25, "Mine %d", k);
          ++had;
        }
      }
      formats::ImportOptions merge;
      merge.merge = true;
      // The list is passed as the base to merge into; the result is read from got.table.
      Imported got = formats::import_bytes(Format::radioreference, rr, merge, &list);
      ASSERT_FALSE(got.failed());
      // This and the next check divide the round between them: a full one has 200 rows recognised
      // and 100 added. A rule too strict would lower the first count, one too loose would raise it
      // by swallowing a neighbour.
      EXPECT_EQ(got.summary.already, had) << "from " << start;
      EXPECT_EQ(got.summary.imported, end - start - had) << "from " << start;
      // Doubles are recognised by words in the lines of check_table, so these two searches have to
      // follow its wording.
      for (const std::string& line : formats::check_table(got.table)) {
        EXPECT_EQ(line.find("share"), std::string::npos) << line;
        EXPECT_EQ(line.find("exported as"), std::string::npos) << line;
      }
      // Merged again, it adds nothing.
      Imported again = formats::import_bytes(Format::radioreference, rr, merge, &got.table);
      EXPECT_EQ(again.summary.imported, 0);
      merged += got.summary.imported;
    }
  }
  // Counted afresh from the grids, by the same every-third rule: 533, 66, 760, 333 and 266,
  // together 1958. It shows that the rounds covered each grid to its end, the shorter last rounds
  // included.
  int expected = 0;
  for (const Grid& g : grids)
    for (int k = 0; k < g.count; ++k) expected += k % 3 == 2;
  EXPECT_EQ(merged, expected);
}

// ---- RadioReference ----

constexpr const char* kCurrent =
    "Frequency Output,Frequency Input,FCC Callsign,Agency/Category,Description,Alpha Tag,PL Output Tone,"
    "PL Input Tone,Mode,Class Station Code,Tag\n";

TEST(RadioReferenceRows, TonesOddRowsModesAndOtherExports) {
  struct Case {
    const char* what;
    // The header above has 11 columns. The row with a comma too many has 12 fields, and it is
    // dropped before its mode is looked at: its P25 does not appear under "by mode" in the
    // summary.
    std::string file;
    // Left empty for a file that is to be refused as a whole; the loop then expects an error
    // instead of a summary.
    std::string summary;  // when it imports
    std::vector<Said> said;
    // Skipped rows leave no gap: after three digital rows the one FM row still becomes channel 1.
    std::vector<std::string> names;  // channels 1, 2, ...
  } cases[] = {
      {"a repeater: CSQ out, a PL in: no tone the scanner needs",
       std::string(kCurrent) + "146.94,146.34,W1ABC,Ham,Club,MHT RPT,CSQ,100.0 PL,FM,RM,Ham\n",
       "1 channel imported, 0 skipped; not kept: duplex/offset on 1 channel",
       {},
       {"MHT RPT"}},
      {"n/a is no tone",
       std::string(kCurrent) + "154.43,,,Fire,Dispatch,FD,n/a,n/a,FM,BM,Fire\n",
       "1 channel imported, 0 skipped",
       {},
       {"FD"}},
      {"an output tone is the channel's own, kept beside the list",
       std::string(kCurrent) + "453.125,458.125,,Police,Rptr,PD,127.3 PL,127.3 PL,FM,RM,Law\n",
       "1 channel imported, 0 skipped; not kept: duplex/offset on 1 channel",
       {},
       {"PD"}},
      {"the older single tone is kept too",
       "Frequency Output,Frequency Input,Alpha Tag,PL Tone,Mode\n155.55,,PD,100.0 PL,FM\n",
       "1 channel imported, 0 skipped",
       {},
       {"PD"}},
      {"a comma too many is skipped, not read shifted",
       std::string(kCurrent) + "154.43,,,Fire,Dispatch, North,FD North,,,P25,BM,Fire\n"
                               "155.55,,,Police,Dispatch,PD,,,FM,BM,Law\n",
       "1 channel imported, 1 skipped",
       {{false, "the row has 12 fields, the header 11: skipped"}},
       {"PD"}},
      {"a field too few is skipped",
       std::string(kCurrent) + "154.43,,,Fire,Dispatch,FD,,,FM,BM\n"
                               "155.55,,,Police,Dispatch,PD,,,FM,BM,Law\n",
       "1 channel imported, 1 skipped",
       {{false, "the row has 10 fields, the header 11: skipped"}},
       {"PD"}},
      {"a line of blanks and an empty line are passed over",
       std::string(kCurrent) + "   \t \n\n155.55,,,Police,Dispatch,PD,,,FM,BM,Law\n",
       "1 channel imported, 0 skipped",
       {},
       {"PD"}},
      {"a mode in either case is one mode",
       std::string(kCurrent) + "851.0125,,,Trunk,CC,A,,,P25,BM,Law\n851.5125,,,Trunk,CC,B,,,p25,BM,Law\n"
                               "852.0125,,,Trunk,CC,C,,,DMR,BM,Law\n155.55,,,Police,Dispatch,PD,,,fm,BM,Law\n",
       "1 channel imported, 3 skipped (by mode: 2 P25, 1 DMR)",
       {},
       {"PD"}},
      {"a talkgroup list",
       "Decimal,Hex,Alpha Tag,Mode,Description,Tag,Category\n1001,3e9,PD Disp,D,Dispatch,Law,PD\n",
       "",
       {{true,
         "this is a RadioReference talkgroup list (Decimal,Hex,Alpha Tag,...) of a trunked system, which has no "
         "frequencies; a county's, an agency's or a category's frequency page exports the frequencies to scan"}},
       {}},
      {"a site list",
       "System,SID,Site Dec,Site Hex,Description,County,Frequencies\nMetro,1A2,1,001,North,X,851.0125\n",
       "",
       {{true,
         "this is a RadioReference site list (System,SID,...) of a trunked system, whose channels a conventional "
         "scanner cannot follow; a county's, an agency's or a category's frequency page exports the frequencies to "
         "scan"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Imported got = formats::import_bytes(Format::radioreference, c.file, false);
    EXPECT_EQ(notes_of(got), c.said);
    // A refused file has neither summary nor names to compare, so the case ends here once its
    // outcome is checked.
    if (c.summary.empty()) {
      EXPECT_EQ(got.outcome(), formats::Outcome::error);
      continue;
    }
    EXPECT_EQ(formats::summary_line(got.summary), c.summary);
    for (std::size_t k = 0; k < c.names.size(); ++k) EXPECT_EQ(std::string(got.table[k + 1].name), c.names[k]);
  }
}

// ---- What an import comes to ----

TEST(ImportOutcome, NothingUsableNoRoomOrPlaced) {
  ChannelArray full{};
  // Fills channels 1 to 400 with 400.01 to 404.00 MHz, 10 kHz apart. The cases below rely on
  // 400.01 being in the list and on 146.52 and 146.55 not being there.
  for (int n = 1; n <= 400; ++n) full[static_cast<std::size_t>(n)].freq = 400.0f + static_cast<float>(n) / 100.0f;
  ChannelArray one_free = full;
  // A channel that is all zeros counts as free, so this makes room for exactly one.
  one_free[400] = {};
  const std::string two = "Location,Name,Frequency\n1,A,146.52\n2,B,146.55\n";
  struct Case {
    const char* what;
    Format format;
    std::string file;
    bool merge;
    // 0 lets the merge use the whole list, another number confines it to that bank; the full list
    // therefore has no room in bank 2 either, and the summary names the bank.
    int bank;
    // The list to merge into, or null for an import that does not merge.
    const ChannelArray* base;
    // One row placed is enough for "placed", even if another found no room, and so is a merge
    // whose rows are all in the list already. "no_room" needs nothing placed and at least one row
    // turned away for want of room; it then wins over rows skipped by mode or already there.
    formats::Outcome outcome;
    // 0 for placed and 1 for no room; 2 stands both for a file with nothing usable and for an
    // error, so the outcome is compared as well.
    int status;
    std::string summary;
  } cases[] = {
      {"placed", Format::chirp, two, false, 0, nullptr, formats::Outcome::placed, 0, "2 channels imported, 0 skipped"},
      {"a merge into a full list", Format::chirp, two, true, 0, &full, formats::Outcome::no_room, 1,
       "0 channels imported, 2 skipped: the list has no free channel"},
      {"a merge into a full bank", Format::chirp, two, true, 2, &full, formats::Outcome::no_room, 1,
       "0 channels imported, 2 skipped: bank 2 has no free channel"},
      {"a merge with room for one", Format::chirp, two, true, 0, &one_free, formats::Outcome::placed, 0,
       "1 channel imported, 1 skipped: the list has no free channel"},
      {"a merge of what the list has", Format::chirp, "Location,Name,Frequency\n1,A,400.01\n", true, 0, &full,
       formats::Outcome::placed, 0, "0 channels imported, 0 skipped, 1 already in the list"},
      {"a merge of one it has and one without room", Format::chirp, "Location,Name,Frequency\n1,A,400.01\n2,B,146.52\n",
       true, 0, &full, formats::Outcome::no_room, 1,
       "0 channels imported, 1 skipped: the list has no free channel, 1 already in the list"},
      {"digital rows alone", Format::radioreference,
       "Frequency Output,Alpha Tag,Mode\n851.0125,A,P25\n851.5125,B,P25\n852.0125,C,DMR\n852.5125,D,P25\n"
       "853.0125,E,DMR\n",
       false, 0, nullptr, formats::Outcome::nothing, 2, "0 channels imported, 5 skipped (by mode: 3 P25, 2 DMR)"},
      {"digital rows and a full list", Format::radioreference,
       "Frequency Output,Alpha Tag,Mode\n851.0125,A,P25\n146.52,B,FM\n", true, 0, &full, formats::Outcome::no_room, 1,
       "0 channels imported, 2 skipped (by mode: 1 P25; 1: the list has no free channel)"},
      {"only frequencies no export writes", Format::chirp, "Location,Name,Frequency\n1,A,0.05\n", false, 0, nullptr,
       formats::Outcome::nothing, 2, "0 channels imported, 1 skipped"},
      {"a header alone", Format::chirp, "Location,Name,Frequency\n", false, 0, nullptr, formats::Outcome::error, 2, ""},
      {"an error in the source", Format::chirp, "Location,Name,Frequency\nx,A,146.52\n", false, 0, nullptr,
       formats::Outcome::error, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    formats::ImportOptions options;
    options.merge = c.merge;
    options.bank = c.bank;
    Imported got = formats::import_bytes(c.format, c.file, options, c.base);
    EXPECT_EQ(got.outcome(), c.outcome);
    EXPECT_EQ(formats::exit_status(got.outcome()), c.status);
    // The two cases that end in an error leave the summary empty, and it is not compared.
    if (!c.summary.empty()) {
      EXPECT_EQ(formats::summary_line(got.summary), c.summary);
    }
  }
}

// ---- Smaller words ----

TEST(ImportWords, SaidOfTheLineAsItIs) {
  struct Case {
    Format format;
    std::string file;
    // The one note the file may cause. The other lines have to pass in silence, among them the
    // gqrx bookmark that names a tag whose own line was skipped.
    Said said;
  } cases[] = {
      {Format::gqrx,
       "# Tag name ; color\nBank 1 ; #ffffff ; extra\n\n146520000; A ; Narrow FM ; 10000; Bank 1\n",
       {false, "a tag line is name ; colour, this line has 3 fields: skipped, as gqrx does"}},
      {Format::gqrx,
       "# Tag name ; color\nNo colour\n\n146520000; A ; Narrow FM ; 10000; Bank 1\n",
       {false, "a tag line is name ; colour, this line has 1 field: skipped, as gqrx does"}},
      {Format::chirp,
       "Location,Name,Frequency\n1,Ten GHz,10000\n2,A,146.52\n",
       {false, "Frequency 10000 MHz is outside 0.1 to 9999.9999 MHz: skipped"}},
  };
  for (const Case& c : cases) {
    Imported got = formats::import_bytes(c.format, c.file, false);
    // Has to be an assertion that stops the test: with no notes, the element read on the next line
    // would not exist.
    ASSERT_EQ(notes_of(got).size(), 1u) << c.said.text;
    EXPECT_EQ(notes_of(got)[0], c.said);
  }
}

}  // namespace
