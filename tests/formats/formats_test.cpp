// tunelog-convert's formats: the bytes each export writes and what each
// import makes of a file, case by case, and the sample channel file through
// every format and back.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "model/chanfile.h"
#include "platform/replace_file.h"
#include "bank/bank.h"
#include "formats/bc125at.h"
#include "formats/check.h"
#include "formats/csv.h"
#include "formats/formats.h"
#include "formats/frequency.h"
#include "formats/names.h"
#include "harness/scratch.h"

using formats::Format;
using formats::Imported;
using formats::ChannelArray;

namespace {

// One channel as the tests state it, given or expected. n serves as the table index directly, so
// it has to stay within the table; freq is in MHz, in the same single precision as the table, so a
// literal like 154.43f equals the stored value exactly.
struct Chan {
  int n;
  const char* name;  // code page 437 bytes
  float freq;
};

// The value-initialised table makes unlisted channels empty and supplies the zero byte that ends a
// name filling its array, as strncpy copies at most one byte less than the array's size and adds
// no terminator to a longer name. A number listed twice keeps the later frequency and name.
ChannelArray table_of(const std::vector<Chan>& chans) {
  ChannelArray t{};
  for (const Chan& c : chans) {
    std::strncpy(t[c.n].name, c.name, sizeof t[c.n].name - 1);
    t[c.n].freq = c.freq;
  }
  return t;
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

std::string lf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// Twenty-one columns. An exported row has the same number, which is why the expected rows end in
// "Bank 1,,,,": the comment, then the four empty D-STAR columns.
const std::string kChirpHeader =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,RxDtcsCode,CrossMode,"
    "Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE";

const std::string kGqrxTags =
    "# Tag name          ;  color\n"
    "Bank 1              ; #e6194b\n"
    "Bank 2              ; #3cb44b\n"
    "Bank 3              ; #ffe119\n"
    "Bank 4              ; #4363d8\n"
    "Bank 5              ; #f58231\n"
    "Bank 6              ; #911eb4\n"
    "Bank 7              ; #46f0f0\n"
    "Bank 8              ; #f032e6\n"
    "Bank 9              ; #bcf60c\n"
    "Bank 10             ; #fabebe\n"
    "\n"
    "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n";

// Every channel of the imported table: the listed ones as given, all others
// empty.
void expect_table(const Imported& got, const std::vector<Chan>& want, const std::string& what) {
  // Builds the expected table with the same helper as the given ones and compares channels 1 to
  // 400 one by one, so a channel that should have stayed empty is checked too. The frequencies are
  // compared exactly: both sides come from rounding the same decimal to single precision.
  ChannelArray expected = table_of(want);
  for (int n = 1; n <= 400; ++n) {
    EXPECT_STREQ(got.table[n].name, expected[n].name) << what << ": channel " << n;
    EXPECT_EQ(got.table[n].freq, expected[n].freq) << what << ": channel " << n;
  }
}

// The line of the first error; -1 for an error of the whole file (line 0),
// 0 for none.
int first_error_line(const Imported& got) {
  for (const formats::Note& n : got.notes)
    if (n.error) return n.line == 0 ? -1 : n.line;
  return 0;
}

// Errors are left out and the order of the notes is kept, so an expected list must be in the order
// the notes were made.
std::vector<int> warning_lines(const Imported& got) {
  std::vector<int> lines;
  for (const formats::Note& n : got.notes)
    if (!n.error) lines.push_back(n.line);
  return lines;
}

// ---- Exports ----

struct ExportCase {
  const char* what;
  Format format;
  std::vector<Chan> table;
  std::string bytes;
  std::vector<int> warned;  // description lines of the channel file with a warning
};

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of its
// struct; a failing case is then shown by its description in place of a dump of the object's
// bytes.
void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.what; }

class ExportTable : public ::testing::TestWithParam<ExportCase> {};

// Compares the whole file byte for byte, so the order of rows, the padding and the line ends count
// as much as the values. What an export drops or alters has to be reported as a warning, not an
// error, and the warned lines must match in order and number.
TEST_P(ExportTable, WritesTheFormatsBytes) {
  const ExportCase& c = GetParam();
  formats::Exported e = formats::export_table(c.format, table_of(c.table));
  EXPECT_EQ(e.bytes, c.bytes);
  std::vector<int> warned;
  for (const formats::Note& n : e.notes) {
    EXPECT_FALSE(n.error);
    warned.push_back(n.line);
  }
  EXPECT_EQ(warned, c.warned);
}

INSTANTIATE_TEST_SUITE_P(
    Chirp, ExportTable,
    ::testing::Values(
        ExportCase{"empty table: the header alone", Format::chirp, {}, crlf({kChirpHeader}), {}},
        ExportCase{"154.43 held as 154.429993 goes out as 154.430000; bank from the channel number",
                   Format::chirp,
                   {{1, "County Fire", 154.43f}, {41, "City Police", 155.55f}, {400, "Last", 462.5625f}},
                   crlf({kChirpHeader,
                         "1,County Fire,154.430000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,Bank 1,,,,",
                         "41,City Police,155.550000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,Bank 2,,,,",
                         "400,Last,462.562500,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,12.50,,50W,Bank 10,,,,"}),
                   {}},
        ExportCase{"a step of 2.5 kHz, and 5 kHz where no step reaches the frequency", Format::chirp,
                   {{5, "Mutual Aid", 154.3025f}, {6, "Odd", 151.4301f}},
                   crlf({kChirpHeader,
                         "5,Mutual Aid,154.302500,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,2.50,,50W,Bank 1,,,,",
                         "6,Odd,151.430100,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,Bank 1,,,,"}),
                   {}},
        ExportCase{"comma and quote quoted, accented letter in UTF-8, empty channels left out", Format::chirp,
                   {{2, "Fire, EMS", 154.28f}, {3, "Say \"hi\"", 155.0f}, {4, "Caf\x82", 146.52f}, {7, "No freq", 0}},
                   crlf({kChirpHeader,
                         "2,\"Fire, EMS\",154.280000,,0.000000,,88.5,88.5,023,"
                         "NN,023,Tone->Tone,FM,5.00,,50W,Bank 1,,,,",
                         "3,\"Say \"\"hi\"\"\",155.000000,,0.000000,,88.5,88.5,023,"
                         "NN,023,Tone->Tone,FM,5.00,,50W,Bank 1,,,,",
                         "4,Caf\xC3\xA9,146.520000,,0.000000,,88.5,88.5,023,"
                         "NN,023,Tone->Tone,FM,5.00,,50W,Bank 1,,,,"}),
                   {}},
        ExportCase{"a frequency no program can use is skipped with a warning", Format::chirp,
                   {{1, "Huge", 3.0e38f}, {2, "Tiny", 0.09f}, {3, "Negative", -146.52f}, {4, "Top", 9999.999f},
                    {5, "Bottom", 0.1f}, {6, "Ten GHz", 10000.0f}},
                   crlf({kChirpHeader,
                         "4,Top,9999.999000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,Bank 1,,,,",
                         "5,Bottom,0.100000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,Bank 1,,,,"}),
                   {1, 3, 5, 11}},
        ExportCase{"AM in the airband and the CB band, FM elsewhere", Format::chirp,
                   {{1, "Below air", 107.995f}, {2, "Air low", 108.0f}, {3, "Tower", 118.3f}, {4, "Air top", 137.0f},
                    {5, "Above", 137.005f}, {6, "CB 1", 26.965f}, {7, "CB 19", 27.185f}, {8, "CB 40", 27.405f},
                    {9, "Past CB", 27.41f}},
                   crlf({kChirpHeader,
                         "1,Below air,107.995000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,Bank 1,,,,",
                         "2,Air low,108.000000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,AM,5.00,,50W,Bank 1,,,,",
                         "3,Tower,118.300000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,AM,5.00,,50W,Bank 1,,,,",
                         "4,Air top,137.000000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,AM,5.00,,50W,Bank 1,,,,",
                         "5,Above,137.005000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,Bank 1,,,,",
                         "6,CB 1,26.965000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,AM,5.00,,50W,Bank 1,,,,",
                         "7,CB 19,27.185000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,AM,5.00,,50W,Bank 1,,,,",
                         "8,CB 40,27.405000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,AM,5.00,,50W,Bank 1,,,,",
                         "9,Past CB,27.410000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,Bank 1,,,,"}),
                   {}},
        ExportCase{"PMR446 and 8.33 kHz channels on their steps, named in TStep", Format::chirp,
                   {{1, "PMR 1", 446.00625f}, {3, "PMR 3", 446.03125f}, {8, "PMR 8", 446.09375f},
                    {10, "Air 8.33", 118.00833f}, {11, "Air 16.67", 118.01667f}},
                   crlf({kChirpHeader,
                         "1,PMR 1,446.006250,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,6.25,,50W,Bank 1,,,,",
                         "3,PMR 3,446.031250,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,6.25,,50W,Bank 1,,,,",
                         "8,PMR 8,446.093750,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,6.25,,50W,Bank 1,,,,",
                         "10,Air 8.33,118.008330,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,AM,8.33,,50W,Bank 1,,,,",
                         "11,Air 16.67,118.016660,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,AM,8.33,,50W,Bank 1,,,,"}),
                   {}}));

INSTANTIATE_TEST_SUITE_P(
    Gqrx, ExportTable,
    ::testing::Values(
        ExportCase{"empty table: tags, empty line, column heads", Format::gqrx, {}, kGqrxTags, {}},
        ExportCase{"Hz rounded to 100, names padded to 25, the bank's tag", Format::gqrx,
                   {{1, "County Fire", 154.43f}, {81, "Caf\x82", 1296.1f}},
                   kGqrxTags + "   154430000; County Fire              ; Narrow FM           ;      10000; Bank 1\n"
                               "  1296100000; Caf\xC3\xA9                     ; Narrow FM           ;"
                               "      10000; Bank 3\n",
                   {}},
        ExportCase{"a , in a name stays; a ; becomes , with a warning", Format::gqrx,
                   {{3, "Fire;EMS", 154.265f}, {4, "Fire, North", 154.28f}},
                   kGqrxTags + "   154265000; Fire,EMS                 ; Narrow FM           ;      10000; Bank 1\n"
                               "   154280000; Fire, North              ; Narrow FM           ;      10000; Bank 1\n",
                   {5}},
        ExportCase{"a frequency past 64-bit hertz is skipped with a warning", Format::gqrx,
                   {{2, "Huge", 3.0e38f}, {3, "Big", 1.0e30f}},
                   kGqrxTags, {3, 5}},
        ExportCase{"AM in the airband, 6.25 and 8.33 kHz channels in whole Hz on their steps", Format::gqrx,
                   {{1, "Tower", 118.00833f}, {2, "PMR 3", 446.03125f}, {3, "CB 19", 27.185f}},
                   kGqrxTags + "   118008330; Tower                    ; AM                  ;      10000; Bank 1\n"
                               "   446031250; PMR 3                    ; Narrow FM           ;      10000; Bank 1\n"
                               "    27185000; CB 19                    ; AM                  ;      10000; Bank 1\n",
                   {}}));

const std::string kBcHeader = "Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority\n";

// Writes the ten bank lines whether or not a bank has rows, as the export does. The list may be
// shorter than ten: the size check leaves later banks without rows, and a bank in the middle is
// left empty with {}.
std::string bc_banks(const std::vector<std::vector<std::string>>& rows_per_bank) {
  std::string s = kBcHeader;
  for (int b = 1; b <= 10; ++b) {
    s += "# Bank " + std::to_string(b) + "\n";
    if (static_cast<std::size_t>(b) <= rows_per_bank.size())
      for (const std::string& r : rows_per_bank[b - 1]) s += r + "\n";
  }
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Bc125at, ExportTable,
    ::testing::Values(
        ExportCase{"empty table: header and ten bank lines", Format::bc125at, {}, bc_banks({}), {}},
        ExportCase{"channel i of bank b is 50(b-1)+i; four decimals, 154.43 never 154.4299", Format::bc125at,
                   {{1, "County Fire", 154.43f}, {40, "Forty", 155.3f}, {41, "City Police", 155.55f},
                    {400, "Last", 462.5625f}},
                   bc_banks({{"1,County Fire,154.4300,AUTO,none,2,no,no", "40,Forty,155.3000,AUTO,none,2,no,no"},
                             {"51,City Police,155.5500,AUTO,none,2,no,no"},
                             {}, {}, {}, {}, {}, {}, {},
                             {"490,Last,462.5625,AUTO,none,2,no,no"}}),
                   {}},
        ExportCase{"cut to 16, accents dropped, other characters ?", Format::bc125at,
                   {{2, "County Fire Dispatch", 154.28f}, {3, "Caf\x82, B\x84r;", 155.0f},
                    {4, "A!@#$%&*()-/<>.?", 146.52f}},
                   bc_banks({{"2,County Fire Disp,154.2800,AUTO,none,2,no,no",
                              "3,Cafe? Bar?,155.0000,AUTO,none,2,no,no",
                              "4,A!@#$%&*()-/<>.?,146.5200,AUTO,none,2,no,no"}}),
                   {3, 5}},
        ExportCase{"the blank a cut leaves is trimmed; four decimals, no step rule", Format::bc125at,
                   {{1, "NH State Police Troop A", 155.07f}, {2, "NH State Police Troop B", 155.085f},
                    {3, " Fire ", 446.03125f}},
                   bc_banks({{"1,NH State Police,155.0700,AUTO,none,2,no,no",
                              "2,NH State Police,155.0850,AUTO,none,2,no,no",
                              "3,Fire,446.0313,AUTO,none,2,no,no"}}),
                   {1, 3}}));

// ---- Imports ----

std::string gqrx_line(const char* hz, const char* name, const char* tag = "Bank 1") {
  // A bookmark with single blanks around its fields and no padding, which the import has to read
  // like gqrx's padded form. No line end is added; callers append it. Name and tags go in as
  // given, so the name "A;B" makes a line of six fields.
  return std::string(hz) + "; " + name + " ; Narrow FM ; 10000; " + tag;
}

// A file's bytes and what must come of them. table and warned are looked at when error_line is 0;
// for a file that fails they stay empty and are not compared.
struct ImportCase {
  const char* what;
  Format format;
  std::string bytes;
  bool force;
  std::vector<Chan> table;  // when it imports
  int error_line;           // 0: imports; -1: an error of the whole file
  std::vector<int> warned;  // lines with a warning
};

void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.what; }

class ImportFile : public ::testing::TestWithParam<ImportCase> {};

// The error line is checked first and failed() must agree with it: an import fails exactly when a
// note is an error. After a failure neither the table nor the warnings are compared, so these
// cases say nothing about what a refused file leaves behind.
TEST_P(ImportFile, FillsTheTableOrNamesTheLine) {
  const ImportCase& c = GetParam();
  Imported got = formats::import_bytes(c.format, c.bytes, c.force);
  EXPECT_EQ(first_error_line(got), c.error_line);
  EXPECT_EQ(got.failed(), c.error_line != 0);
  if (c.error_line == 0) {
    expect_table(got, c.table, c.what);
    EXPECT_EQ(warning_lines(got), c.warned);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Chirp, ImportFile,
    ::testing::Values(
        ImportCase{"as CHIRP writes it: CR LF, six decimals", Format::chirp,
                   crlf({kChirpHeader,
                         "1,County Fire,154.430000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,Bank 1,,,,",
                         "12,Ham,146.520000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,,,,,,"}),
                   false, {{1, "County Fire", 154.43f}, {12, "Ham", 146.52f}}, 0, {}},
        ImportCase{"columns in another order, others missing, a bare integer is whole MHz", Format::chirp,
                   lf({"Frequency,Location,Name", "155,3,Whole", "162.55,4,Weather"}), false,
                   {{3, "Whole", 155.0f}, {4, "Weather", 162.55f}}, 0, {}},
        ImportCase{"no Name column: channels without descriptions", Format::chirp,
                   lf({"Location,Frequency", "7,154.265"}), false, {{7, "", 154.265f}}, 0, {}},
        ImportCase{"byte-order mark, comment lines and an empty line", Format::chirp,
                   "\xEF\xBB\xBF" + lf({"Location,Name,Frequency", "# from the club's list", "", "2,Club,147.0"}),
                   false, {{2, "Club", 147.0f}}, 0, {}},
        ImportCase{"quoted names: comma, doubled quote, semicolon", Format::chirp,
                   lf({"Location,Name,Frequency", "1,\"Fire, EMS\",154.28", "2,\"Say \"\"hi\"\"\",155.1",
                       "3,\"A;B\",155.2"}),
                   false, {{1, "Fire, EMS", 154.28f}, {2, "Say \"hi\"", 155.1f}, {3, "A;B", 155.2f}}, 0, {}},
        ImportCase{"accented letters to code page 437", Format::chirp,
                   lf({"Location,Name,Frequency", "1,Café Bär ñ,146.52"}), false, {{1, "Caf\x82 B\x84r \xA4", 146.52f}},
                   0, {}},
        ImportCase{"a character code page 437 lacks is an error", Format::chirp,
                   lf({"Location,Name,Frequency", "1,Fine,146.52", "2,5 \xE2\x82\xAC fee,146.53"}), false, {}, 3, {}},
        ImportCase{"and under --force a ? with a warning", Format::chirp,
                   lf({"Location,Name,Frequency", "1,Fine,146.52", "2,5 \xE2\x82\xAC fee,146.53"}), true,
                   {{1, "Fine", 146.52f}, {2, "5 ? fee", 146.53f}}, 0, {3}},
        ImportCase{"bytes that are not UTF-8 count as such characters", Format::chirp,
                   lf({"Location,Name,Frequency", "1,Caf\xE9,146.52"}), false, {}, 2, {}},
        ImportCase{"a name over 24 characters is cut with a warning", Format::chirp,
                   lf({"Location,Name,Frequency", "5,Twenty-six characters long,151.1"}), false,
                   {{5, "Twenty-six characters lo", 151.1f}}, 0, {2}},
        ImportCase{"locations 0 and 401 are skipped with a warning", Format::chirp,
                   lf({"Location,Name,Frequency", "0,Zero,146.0", "400,Last,146.1", "401,Past,146.2"}), false,
                   {{400, "Last", 146.1f}}, 0, {2, 4}},
        ImportCase{"a location given twice is an error on its second line", Format::chirp,
                   lf({"Location,Name,Frequency", "9,First,146.0", "8,Other,146.2", "9,Second,146.1"}), false, {}, 4,
                   {}},
        ImportCase{"a frequency that is not a number names its line", Format::chirp,
                   lf({"Location,Name,Frequency", "1,Good,146.52", "2,Bad,146.5x"}), false, {}, 3, {}},
        ImportCase{"a location that is not a number", Format::chirp, lf({"Location,Name,Frequency", "x1,Bad,146.52"}),
                   false, {}, 2, {}},
        ImportCase{"a row shorter than the header", Format::chirp, lf({"Location,Name,Frequency", "1,Short"}), false,
                   {}, 2, {}},
        ImportCase{"no Frequency column: the header's line", Format::chirp, lf({"Location,Name", "1,A"}), false, {},
                   1, {}},
        ImportCase{"no Location column", Format::chirp, lf({"# exported", "Name,Frequency", "A,146.52"}), false, {}, 2,
                   {}},
        ImportCase{"a quote left open, on the line it opens", Format::chirp,
                   lf({"Location,Name,Frequency", "1,A,146.52", "2,\"Open,146.53", "3,B,146.54"}), false, {}, 3, {}},
        ImportCase{"an empty file has no header", Format::chirp, "", false, {}, 1, {}},
        ImportCase{"a header alone finds no channel: an error for the whole file", Format::chirp,
                   crlf({kChirpHeader}), false, {}, -1, {}},
        ImportCase{"CR-only line ends are line ends", Format::chirp,
                   "Location,Name,Frequency\r1,Fire,154.43\r2,\"Two, quoted\",155.1\r\r3,Ham,146.52\r", false,
                   {{1, "Fire", 154.43f}, {2, "Two, quoted", 155.1f}, {3, "Ham", 146.52f}}, 0, {}},
        ImportCase{"a gqrx file given as chirp", Format::chirp, kGqrxTags + gqrx_line("146520000", "A") + "\n",
                   false, {}, 2, {}},
        ImportCase{"UTF-16 is named as such", Format::chirp, std::string("\xFF\xFEL\0o\0c\0", 8), false, {}, 1, {}},
        ImportCase{"location 0 (a UV-5R's first memory) is skipped with a warning without --renumber", Format::chirp,
                   lf({"Location,Name,Frequency", "0,Zero,146.0", "1,One,146.1"}), false, {{1, "One", 146.1f}}, 0,
                   {2}}));


// A bank tag sets the bank and the file's order the place in it: Bank 8 starts at 40 x 7 + 1 =
// 281, so its two bookmarks take 281 and 282. Bookmarks without a bank tag wait until the tagged
// ones are placed: APRS comes first in its file but takes channel 2, as Fire, tagged Bank 1, holds
// 1. A line without five fields is skipped with a warning, such as "A;B" with its extra ";", while
// a frequency that is not whole hertz fails the file.
INSTANTIATE_TEST_SUITE_P(
    Gqrx, ImportFile,
    ::testing::Values(
        ImportCase{"as gqrx writes it: each bank's bookmarks in its bank, in the file's order", Format::gqrx,
                   kGqrxTags + "   154430000; County Fire              ; Narrow FM           ;      10000; Bank 1\n"
                               "   162550000; Weather                  ; Narrow FM           ;      10000; Bank 8\n"
                               "   162400000; Weather 2                ; Narrow FM           ;      10000; Bank 8\n"
                               "   460025000; Town                     ; Narrow FM           ;      10000; Bank 10\n",
                   false, {{1, "County Fire", 154.43f}, {281, "Weather", 162.55f}, {282, "Weather 2", 162.4f},
                           {361, "Town", 460.025f}}, 0, {}},
        ImportCase{"untagged and other tags fill the channels the banks leave, in order", Format::gqrx,
                   kGqrxTags + gqrx_line("144800000", "APRS", "Untagged") + "\n" +
                       gqrx_line("154430000", "Fire", "Bank 1") + "\n" + gqrx_line("146520000", "Call", "Ham") + "\n" +
                       gqrx_line("155000000", "Two", "Ham,Bank 2") + "\n",
                   false, {{1, "Fire", 154.43f}, {2, "APRS", 144.8f}, {3, "Call", 146.52f}, {41, "Two", 155.0f}}, 0,
                   {}},
        ImportCase{"a bookmark tagged with two banks goes to the first one named", Format::gqrx,
                   kGqrxTags + gqrx_line("154430000", "Both", "Bank 1,Bank 2") + "\n" +
                       gqrx_line("155000000", "Both again", "Bank 3,Bank 1") + "\n",
                   false, {{1, "Both", 154.43f}, {81, "Both again", 155.0f}}, 0, {}},
        ImportCase{"tags and bookmarks of another program's file, CR LF, several tags", Format::gqrx,
                   "# Tag name          ;  color\r\nUntagged            ; #c0c0c0\r\n\r\n"
                   "# Frequency ; Name ; Modulation ; Bandwidth; Tags\r\n"
                   "144800000; APRS ; Narrow FM ; 10000; Untagged,Ham\r\n"
                   "   1090000000;  ADS-B  ; Raw I/Q ; 2000000; Untagged\r\n",
                   false, {{1, "APRS", 144.8f}, {2, "ADS-B", 1090.0f}}, 0, {}},
        ImportCase{"UTF-8 names", Format::gqrx,
                   kGqrxTags + gqrx_line("146520000", "Réseau ½") + "\n", false, {{1, "R\x82seau \xAB", 146.52f}}, 0,
                   {}},
        ImportCase{"a bookmark line without five fields: warned and skipped, as gqrx skips it", Format::gqrx,
                   kGqrxTags + gqrx_line("146520000", "Good") + "\n146530000; Four ; Narrow FM ; 10000\n" +
                       gqrx_line("146540000", "A;B") + "\n",
                   false, {{1, "Good", 146.52f}}, 0, {15, 16}},
        ImportCase{"a , in a name is kept", Format::gqrx, kGqrxTags + gqrx_line("146520000", "Fire, North") + "\n",
                   false, {{1, "Fire, North", 146.52f}}, 0, {}},
        ImportCase{"a frequency that is not whole Hz", Format::gqrx,
                   kGqrxTags + gqrx_line("146.52", "Bad") + "\n", false, {}, 14, {}},
        ImportCase{"an empty file finds no channel", Format::gqrx, "", false, {}, -1, {}},
        ImportCase{"tags alone find no channel", Format::gqrx, kGqrxTags, false, {}, -1, {}},
        ImportCase{"a tag line that is not name ; colour", Format::gqrx,
                   "# Tag name ; color\nBank 1 ; #ffffff ; extra\nNo colour\n\n" + gqrx_line("146520000", "A") + "\n",
                   false, {{1, "A", 146.52f}}, 0, {2, 3}}));

// 401 bookmarks: the last one is reported and skipped.
TEST(ImportGqrx, BookmarksPastTheFourHundredthAreSkipped) {
  std::string file = kGqrxTags;
  for (int k = 0; k < 401; ++k)
    file += gqrx_line(std::to_string(150000000 + 12500 * k).c_str(), "Ch", "Untagged") + "\n";
  Imported got = formats::import_bytes(Format::gqrx, file, false);
  ASSERT_FALSE(got.failed());
  EXPECT_EQ(warning_lines(got), std::vector<int>{14 + 400});
  EXPECT_EQ(formats::to_100hz(got.table[1].freq), 1500000);
  // Channel 400 holds bookmark k = 399: 12.5 kHz is 125 units of 100 Hz, so 1500000 + 49875 =
  // 1549875, or 154.9875 MHz. Checking both ends of the table shows that the one too many replaced
  // neither the first channel nor the last.
  EXPECT_EQ(formats::to_100hz(got.table[400].freq), 1500000 + 125 * 399);
}

// A bank tag holds 40: the 41st bookmark tagged "Bank 1" is skipped, not
// put in bank 2; an untagged one still takes a free channel.
TEST(ImportGqrx, ATaggedBankPastItsFortiethIsSkipped) {
  std::string file = kGqrxTags;
  for (int k = 0; k < 41; ++k) file += gqrx_line(std::to_string(150000000 + 12500 * k).c_str(), "Ch") + "\n";
  file += gqrx_line("146520000", "Free", "Untagged") + "\n";
  Imported got = formats::import_bytes(Format::gqrx, file, false);
  ASSERT_FALSE(got.failed());
  EXPECT_EQ(warning_lines(got), std::vector<int>{14 + 40});
  ASSERT_EQ(got.notes.size(), 1u);
  EXPECT_EQ(got.notes[0].text, "bank 1 holds 40 channels: skipped");
  EXPECT_EQ(formats::to_100hz(got.table[40].freq), 1500000 + 125 * 39);
  // Channel 41 belongs to bank 2, which no tag asked for, so the untagged bookmark finds it free.
  // That makes 40 tagged and 1 untagged imported.
  EXPECT_STREQ(got.table[41].name, "Free");
  EXPECT_EQ(got.summary.imported, 41);
  EXPECT_EQ(got.summary.skipped, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Bc125at, ImportFile,
    ::testing::Values(
        ImportCase{"the scanner's bank b channel i to TUNELOG's bank b channel i", Format::bc125at,
                   lf({"Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority", "# Bank 1",
                       "1,Fire,154.4300,AUTO,none,2,no,no", "40,Forty,155.3000,AUTO,none,2,no,no", "# Bank 2",
                       "51,Police,155.5500,FM,none,2,no,no", "# Bank 10", "490,Last,462.5625,AUTO,none,2,no,no"}),
                   false,
                   {{1, "Fire", 154.43f}, {40, "Forty", 155.3f}, {41, "Police", 155.55f}, {400, "Last", 462.5625f}},
                   0, {}},
        ImportCase{"rows without a frequency are skipped silently", Format::bc125at,
                   lf({"Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority", "1,,,AUTO,none,2,no,no",
                       "2,Unused,0.0000,AUTO,none,2,no,no", "3,Used,151.1000,AUTO,none,2,no,no"}),
                   false, {{3, "Used", 151.1f}}, 0, {}},
        ImportCase{"scanner channels 41 to 50 of a bank have no place: skipped with a warning", Format::bc125at,
                   lf({"Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority",
                       "41,Spare,151.1000,AUTO,none,2,no,no", "100,Spare,151.2000,AUTO,none,2,no,no",
                       "101,Bank3,151.3000,AUTO,none,2,no,no"}),
                   false, {{81, "Bank3", 151.3f}}, 0, {2, 3}},
        ImportCase{"a frequency that is not a number names its line", Format::bc125at,
                   lf({"Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority", "# Bank 1",
                       "1,Fire,154.4300,AUTO,none,2,no,no", "2,Bad,1S4.4300,AUTO,none,2,no,no"}),
                   false, {}, 4, {}},
        ImportCase{"a channel given twice is an error on its second line", Format::bc125at,
                   lf({"Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority",
                       "4,Fire,154.4300,AUTO,none,2,no,no", "5,Other,155.1000,AUTO,none,2,no,no",
                       "4,Again,155.5500,AUTO,none,2,no,no"}),
                   false, {}, 4, {}},
        ImportCase{"names lose their blanks at the ends, as bc125csv strips them", Format::bc125at,
                   lf({"Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority",
                       "1,  NH State Police ,155.0700,AUTO,none,2,no,no"}),
                   false, {{1, "NH State Police", 155.07f}}, 0, {}},
        ImportCase{"a file without its header says so", Format::bc125at,
                   lf({"1,Fire,154.4300,AUTO,none,2,no,no", "2,Police,155.5500,AUTO,none,2,no,no"}), false, {}, 1, {}},
        ImportCase{"an empty file finds no channel", Format::bc125at, "", false, {}, -1, {}},
        ImportCase{"a gqrx file given as bc125at: no header", Format::bc125at,
                   kGqrxTags + gqrx_line("146520000", "A") + "\n", false, {}, 2, {}},
        ImportCase{"a channel that is not a number", Format::bc125at,
                   lf({"Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority",
                       "one,Fire,154.4300,AUTO,none,2,no,no"}),
                   false, {}, 2, {}}));

// ---- The sample file through each format and back ----

class SampleRoundTrip : public ::testing::TestWithParam<Format> {};

// The loader fills the program's shared channels array, so it is reset first to keep an earlier
// load from showing through, and the result is copied out at once. The returned table no longer
// depends on that array.
ChannelArray sample_table() {
  std::string bytes = headless::read_file(std::string(TUNELOG_SAMPLES) + "/default.frq");
  reset_channels();
  load_channels(bytes.data(), bytes.size(), channels);
  ChannelArray t;
  std::copy(std::begin(channels), std::end(channels), t.begin());
  return t;
}

TEST_P(SampleRoundTrip, KeepsWhatTheFormatCarries) {
  const ChannelArray sample = sample_table();
  int with_freq = 0;
  for (int n = 1; n <= 400; ++n) with_freq += sample[n].freq > 0;
  // A bank has 40 places, so more than 40 channels with a frequency have to reach into a second
  // bank; without that the round trip would not exercise the bank numbering.
  ASSERT_GT(with_freq, 40);  // the sample has channels in several banks

  formats::Exported e = formats::export_table(GetParam(), sample);
  Imported back = formats::import_bytes(GetParam(), e.bytes, false);
  ASSERT_FALSE(back.failed());
  EXPECT_TRUE(warning_lines(back).empty());

  for (int n = 1; n <= 400; ++n) {
    // Written as a negation so that zero, a negative figure and a NaN are all taken as no
    // frequency. Such a channel must come back empty; its description is not compared, because the
    // exports leave the channel out.
    if (!(sample[n].freq > 0)) {
      EXPECT_EQ(back.table[n].freq, 0.0f) << n;
      continue;
    }
    const CHANNEL& got = back.table[n];
    // Every sample frequency has at most four decimals, so the rounded
    // export gives back the very same single-precision value.
    EXPECT_EQ(got.freq, sample[n].freq) << "channel " << n;
    std::string name = sample[n].name;
    // The CSV holds at most 16 characters of a name and fewer kinds of them, so the expected name
    // goes through the scanner's conversion first.
    if (GetParam() == Format::bc125at) name = formats::bc125at_name(sample[n].name);
    EXPECT_EQ(std::string(got.name), name) << "channel " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(EachFormat, SampleRoundTrip,
                         ::testing::Values(Format::chirp, Format::gqrx, Format::bc125at));

// ---- check ----

TEST(Check, ListsWhatWouldNotSurvive) {
  // Each channel takes part in a known finding. 154.43004 MHz is 1544300.4 units of 100 Hz and
  // rounds to 1544300, so channels 1 and 2 count as one frequency although their stored values
  // differ.
  ChannelArray t = table_of({
      {1, "County Fire", 154.43f},
      {2, "Fire copy", 154.43004f},  // 154.4300 once rounded
      {3, "Low band", 10.0f},
      {4, "Caf\x82 Bar", 146.52f},
      {5, "Seventeen letters", 155.1f},
      {6, "Spare", 0.0f},
      {7, "Fire;EMS", 1350.0f},
      {41, "Again", 154.43f},
      {50, "Ten", 151.0f},
      {60, "Ten too", 151.0f},
  });
  // The order is part of the result: shared frequencies first, then the findings by channel
  // number. Channel 7 has three of its own, and its ";" is named twice because the scanner's name
  // cannot hold it while gqrx gets a ",".
  std::vector<std::string> want = {
      "channels 1, 2 and 41 share 154.4300 MHz",
      "channels 50 and 60 share 151.0000 MHz",
      "channel 3: 10.0000 MHz is outside 25 to 1300 MHz",
      "channel 4: \"Caf\xC3\xA9 Bar\" has characters bc125at replaces: \xC3\xA9",
      "channel 5: \"Seventeen letters\" has 17 characters; bc125at keeps 16",
      "channel 6: \"Spare\" has no frequency and is not exported",
      "channel 7: 1350.0000 MHz is outside 25 to 1300 MHz",
      "channel 7: \"Fire;EMS\" has characters bc125at replaces: ;",
      "channel 7: \"Fire;EMS\" has \";\", which gqrx gets as \",\"",
  };
  EXPECT_EQ(formats::check_table(t), want);
}

TEST(Check, FindsNothingInACleanTable) {
  // 25.0 MHz is the lower limit and still inside, and a channel with a frequency but no name is no
  // finding. A table of zeroes has nothing to report either.
  EXPECT_TRUE(formats::check_table(table_of({{1, "Fire", 154.43f}, {2, "Police", 155.55f}, {400, "", 25.0f}}))
                  .empty());
  EXPECT_TRUE(formats::check_table(ChannelArray{}).empty());
}

// ---- Shared pieces ----

TEST(Rounding, ToTheNearestHundredHertz) {
  // Rounding to 100 Hz removes the error of single precision: 154.429993 is 1544299.93 units and
  // gives 1544300. 154.30006 is 1543000.6 and goes up, 146.52004 is 1465200.4 and goes down. Near
  // 1300 MHz neighbouring floats are about 122 Hz apart; 1299.9999 is held as about 1299.999878,
  // which is still nearest to 12999999.
  struct {
    float mhz;
    std::int64_t units;
    const char* six;
  } cases[] = {
      {154.43f, 1544300, "154.430000"},     // held as 154.429993
      {155.475f, 1554750, "155.475000"},    // held as 155.475006
      {154.30006f, 1543001, "154.300100"},  // 60 Hz rounds up
      {146.52004f, 1465200, "146.520000"},
      {1299.9999f, 12999999, "1299.999900"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formats::to_100hz(c.mhz), c.units) << c.six;
    // The text comes from the whole number of units, not from the float, so the digits past the
    // fourth decimal are zeroes and no 154.429993 can appear.
    EXPECT_EQ(formats::mhz_text(formats::to_100hz(c.mhz), 6), c.six);
  }
  EXPECT_EQ(formats::mhz_text(1544300, 4), "154.4300");
  // A damaged file's absurd frequency is held at the end of the range.
  EXPECT_EQ(formats::to_100hz(3.0e38f), 9000000000000000000);
  // Both limits lie inside a signed 64-bit integer, whose largest value is about 9.22e18. The
  // bound has to apply before the conversion, as C++ leaves an out-of-range conversion from float
  // to integer undefined.
  EXPECT_EQ(formats::to_100hz(-3.0e38f), -9000000000000000000);
}

// Channel and location numbers and gqrx's hertz: digits only, blanks around,
// a minus sign only where it is allowed, no more than the length given.
TEST(WholeNumbers, DigitsWithinTheLengthAndASignOnlyWhereAllowed) {
  // With at most 15 digits a value cannot overflow 64 bits, which hold any number of 18 digits.
  // The same text can go either way: "-5" is taken where a sign is allowed and refused elsewhere,
  // and a lone "-" or a leading "+" is refused even there.
  struct {
    const char* text;
    std::size_t max_length;
    bool negative;
    bool ok;
    std::int64_t value;
  } cases[] = {
      {"42", 9, false, true, 42},
      {" \t7\r", 9, false, true, 7},
      {"007", 9, false, true, 7},
      {"123456789", 9, false, true, 123456789},
      {"1234567890", 9, false, false, 0},
      {"154430000000000", 15, false, true, 154430000000000},
      {"1544300000000000", 15, false, false, 0},
      {"", 9, false, false, 0},
      {"   ", 9, false, false, 0},
      {"-5", 9, false, false, 0},
      {"-5", 9, true, true, -5},
      {"-", 9, true, false, 0},
      {"-12345678", 9, true, true, -12345678},
      {"+5", 9, true, false, 0},
      {"12a", 9, false, false, 0},
      {"1 2", 9, false, false, 0},
      {"1.0", 9, false, false, 0},
  };
  for (const auto& c : cases) {
    // Quoted and escaped by PrintToString, so that a case made of blanks, a tab or a CR can be
    // told apart in a failure's output.
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    // Starts from 0 in each round, the value the refused cases expect to find unchanged.
    std::int64_t value = 0;
    EXPECT_EQ(formats::parse_whole(c.text, c.max_length, c.negative, value), c.ok);
    EXPECT_EQ(value, c.value) << "a number not taken leaves the value";
  }
}


// ---- The step rule, the summary and the placing options ----

// The four-decimal figure TUNELOG shows, moved onto its channel grid.
TEST(StepRule, TheFigureOnItsGrid) {
  // The figures go from a float to units of 100 Hz and from there to a channel grid: 446.03125 MHz
  // rounds to 4460313 units, 446.0313 MHz, which is 50 Hz above the 6.25 kHz channel at
  // 446.031250. The grid restores the digits that four decimals lose. 118.01667 MHz is 118.0167 in
  // units and comes out as 118.016660, 40 Hz lower. 151.4301 has no channel near enough and stays
  // as it is, with the step given as 5.00.
  struct Case {
    float mhz;
    const char* chirp;  // CHIRP's Frequency column
    const char* step;   // its TStep
    std::int64_t hz;    // gqrx's
  } cases[] = {
      {446.00625f, "446.006250", "6.25", 446006250},  // PMR446 channel 1
      {446.03125f, "446.031250", "6.25", 446031250},  // channel 3, shown 446.0313
      {446.09375f, "446.093750", "6.25", 446093750},  // channel 8
      // Debian's CHIRP takes only 8330 and 16660 Hz past 25 kHz, today's
      // 8333 and 16666 as well (never 16667).
      {118.00833f, "118.008330", "8.33", 118008330},
      {118.01667f, "118.016660", "8.33", 118016660},
      {118.025f, "118.025000", "5.00", 118025000},
      {154.43f, "154.430000", "5.00", 154430000},
      {27.185f, "27.185000", "5.00", 27185000},
      {151.4301f, "151.430100", "5.00", 151430100},  // no grid within 50 Hz
      {462.5625f, "462.562500", "12.50", 462562500},
      {154.3025f, "154.302500", "2.50", 154302500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chirp);
    const formats::OnStep f = formats::on_step(formats::to_100hz(c.mhz));
    EXPECT_EQ(f.hz, c.hz);
    EXPECT_STREQ(f.step, c.step);
    // The same frequency goes through the whole CHIRP export, which must agree with on_step called
    // alone. The search text includes the commas on both sides, so it has to match a complete
    // column; ",,50W," after the step adds the empty Skip column and the Power one.
    const std::string row = formats::export_chirp(table_of({{1, "X", c.mhz}})).bytes;
    EXPECT_NE(row.find(std::string(",") + c.chirp + ","), std::string::npos) << row;
    EXPECT_NE(row.find(std::string(",") + c.step + ",,50W,"), std::string::npos) << row;
    // CHIRP's own check of an 8.33 kHz step: the rest modulo 25 kHz.
    if (std::string(c.step) == "8.33") {
      // 118008330 modulo 25000 leaves 8330, since 118000000 is a multiple of 25000; 118016660
      // leaves 16660.
      const std::int64_t rest = c.hz % 25000;
      EXPECT_TRUE(rest == 8330 || rest == 16660) << rest;
    }
  }
}

// A row counts under a heading when it holds something the list has no field for. In the CHIRP
// case rows 1 and 2 have a duplex, while row 7's offset without one is ignored; the tone is row
// 1's sent one, the mode is row 4's DV, and power 5W and the comment Club are row 2's. The
// export's own 50W, also written 50.0W, and "Bank 1" do not count. In the gqrx case WFM and 160000
// are lost with Music and the tag Ham with APRS, while Untagged counts as no tag.
TEST(Summary, CountsWhatTheListDoesNotKeep) {
  struct Case {
    const char* what;
    Format format;
    std::string bytes;
    const char* line;
  } cases[] = {
      {"CHIRP: duplex, tones, a mode off its band, skip, power, comment, D-STAR", Format::chirp,
       crlf({kChirpHeader,
             "1,Rpt,146.940000,-,0.600000,Tone,100.0,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,Bank 1,,,,",
             "2,Rpt2,147.000000,+,0.600000,TSQL,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,S,5W,Club,,,,",
             "3,Air,118.300000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,P,50W,,,,,",
             "4,DV,145.670000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,DV,5.00,,50W,Bank 1,CQCQCQ,,,",
             "5,Plain,154.430000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,Bank 1,,,,",
             "6,Tower,118.008330,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,AM,8.33,,50.0W,Bank 1,,,,",
             // CHIRP's offset of a new memory, unused without a duplex.
             "7,Simplex,146.520000,,0.600000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,Bank 1,,,,"}),
       // Kept: TSQL's tone, the FM off its band, the skips; a "Tone" only
       // sent is not what a scanner listens for.
       "7 channels imported, 0 skipped; not kept: duplex/offset on 2 channels, tone on 1, mode on 1, power on 1, "
       "comment on 1, D-STAR calls on 1"},
      {"gqrx: modulation, bandwidth, other tags; a bad line skipped", Format::gqrx,
       kGqrxTags + "144800000; APRS ; Narrow FM ; 10000; Bank 1,Ham\n118300000; Air ; AM ; 10000; Bank 2\n"
                   "90100000; Music ; WFM (stereo) ; 160000; Untagged\nbroken line\n",
       "3 channels imported, 1 skipped; not kept: mode on 1 channel, bandwidth on 1, tags on 1"},
      {"BC125AT: modulation off its band, tone, delay, lockout and priority as bc125csv reads them", Format::bc125at,
       lf({"Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority", "1,A,154.4300,AM,none,2,no,no",
           "2,B,155.5500,AUTO,67.0,-5,yes,yes", "3,C,156.0000,AUTO,none,2,no,no",
           "45,D,157.0000,AUTO,none,2,yes,no", "4,Tower,118.3000,AM,none,2,no,no", "5,E,151.0000,FM,none,2,1,TRUE",
           "6,F,152.0000,AUTO,none,2,No,YES"}),
       // Every field is the scanner's own: all kept.
       "6 channels imported, 1 skipped"},
  };
  for (const auto& c : cases) {
    Imported got = formats::import_bytes(c.format, c.bytes, false);
    ASSERT_FALSE(got.failed()) << c.what;
    EXPECT_EQ(formats::summary_line(got.summary), c.line) << c.what;
  }
  // What our own export writes counts as kept.
  const ChannelArray t = table_of({{1, "Fire", 154.43f}, {2, "Tower", 118.00833f}, {41, "PMR", 446.03125f}});
  // The values the exports fill in themselves, such as CHIRP's 50W or gqrx's bandwidth of 10000,
  // must not come back as losses; a "not kept" part would lengthen this line and fail the
  // comparison.
  for (Format f : {Format::chirp, Format::gqrx, Format::bc125at}) {
    Imported back = formats::import_bytes(f, formats::export_table(f, t).bytes, false);
    EXPECT_EQ(formats::summary_line(back.summary), "3 channels imported, 0 skipped");
  }
}

TEST(Placing, BankAndRenumberFillInTheFilesOrder) {
  // The locations are out of order and include 0, which is outside the list's numbers. With
  // renumber they are disregarded, so Zero is imported instead of skipped and the rows take
  // channels 1, 2 and 3.
  const std::string file = lf({"Location,Name,Frequency", "7,Seven,146.07", "0,Zero,146.0", "3,Three,146.03"});
  formats::ImportOptions renumber;
  renumber.renumber = true;
  Imported got = formats::import_bytes(Format::chirp, file, renumber);
  expect_table(got, {{1, "Seven", 146.07f}, {2, "Zero", 146.0f}, {3, "Three", 146.03f}}, "renumber");

  // Bank 3 of a base table: its channels 81, 82, 83 in the file's order,
  // the old bank 3 gone, the other banks kept.
  const ChannelArray base = table_of({
      {1, "Keep", 154.43f}, {81, "Old", 155.0f}, {120, "Old end", 155.1f}, {121, "Keep 4", 156.0f}});
  formats::ImportOptions bank;
  // Location 0 is in neither 1 to 40 nor 81 to 120, so the locations cannot serve as places in
  // bank 3 and the rows fill it in the file's order. What the bank held before is dropped: channel
  // 120 comes back empty although no row reaches it.
  bank.bank = 3;
  got = formats::import_bytes(Format::chirp, file, bank, &base);
  ASSERT_FALSE(got.failed());
  expect_table(got,
               {{1, "Keep", 154.43f}, {81, "Seven", 146.07f}, {82, "Zero", 146.0f}, {83, "Three", 146.03f},
                {121, "Keep 4", 156.0f}},
               "bank 3");

  // 41 channels for one bank: the last one reported and skipped.
  std::string many = "Location,Name,Frequency\n";
  for (int k = 1; k <= 41; ++k) many += std::to_string(k) + ",Ch,146." + std::to_string(100 + k) + "\n";
  got = formats::import_bytes(Format::chirp, many, bank, &base);
  EXPECT_EQ(warning_lines(got), std::vector<int>{42});
  EXPECT_EQ(got.summary.imported, 40);
  EXPECT_EQ(got.summary.skipped, 1);
  EXPECT_STREQ(got.table[120].name, "Ch");

  // gqrx's bank tags give way to the order under --bank.
  got = formats::import_bytes(Format::gqrx, kGqrxTags + gqrx_line("146520000", "A", "Bank 9") + "\n", bank, &base);
  EXPECT_STREQ(got.table[81].name, "A");
  // Bank 9 starts at 40 x 8 + 1 = 321, where the tag would have put the bookmark without a bank
  // given.
  EXPECT_EQ(got.table[321].freq, 0.0f);
}

// A bank's export read back into that bank keeps every channel where it
// was, in each format that numbers its channels; so do numbers 1 to 40.
TEST(Placing, OneBankRoundTripKeepsPositions) {
  // Gaps are left between the channels so that a position kept can be told from one packed: 85
  // stays 85 in the first pass and becomes 82 in the second. Channel 82 of the base lies in the
  // bank being replaced and its old content must vanish, while 1 and 121 lie outside it and must
  // stay.
  const ChannelArray t = table_of({{81, "First", 154.43f}, {85, "Fifth", 155.55f}, {120, "Last", 156.0f}});
  const ChannelArray base = table_of({{1, "Keep", 146.52f}, {82, "Old", 151.0f}, {121, "Keep 4", 152.0f}});
  formats::ImportOptions bank;
  bank.bank = 3;
  for (Format f : {Format::chirp, Format::bc125at}) {
    // In the BC125AT's file the three are numbered 101, 105 and 140, 50 x 2 plus the place in the
    // bank, so its import has to turn them back into 81, 85 and 120.
    Imported got = formats::import_bytes(f, formats::export_table(f, t, 3).bytes, bank, &base);
    ASSERT_FALSE(got.failed());
    expect_table(got,
                 {{1, "Keep", 146.52f}, {81, "First", 154.43f}, {85, "Fifth", 155.55f}, {120, "Last", 156.0f},
                  {121, "Keep 4", 152.0f}},
                 "bank 3 back in place");
    // --renumber packs them, from the bank's first channel.
    formats::ImportOptions packed = bank;
    packed.renumber = true;
    got = formats::import_bytes(f, formats::export_table(f, t, 3).bytes, packed, &base);
    ASSERT_FALSE(got.failed());
    expect_table(got,
                 {{1, "Keep", 146.52f}, {81, "First", 154.43f}, {82, "Fifth", 155.55f}, {83, "Last", 156.0f},
                  {121, "Keep 4", 152.0f}},
                 "bank 3 packed");
  }
  // Numbers of bank 1 into bank 3: the same places in bank 3.
  const std::string low = lf({"Location,Name,Frequency", "2,Two,146.02", "40,Forty,146.4"});
  // With the bank at 3 a location from 1 to 40 is a place in it: 2 gives 80 + 2 = 82 and 40 gives
  // 120.
  Imported got = formats::import_bytes(Format::chirp, low, bank, &base);
  expect_table(got, {{1, "Keep", 146.52f}, {82, "Two", 146.02f}, {120, "Forty", 146.4f}, {121, "Keep 4", 152.0f}},
               "1 to 40");
  // One number outside both, or one given twice: the file's order.
  for (const char* second : {"41,Past,146.41", "2,Again,146.03"}) {
    // 41 is past bank 1 and before bank 3, and 2 is taken already. Either one makes the locations
    // useless as places for the whole file, so the first row too goes to 81 and not 82. The
    // repeated location is no error here, unlike in a plain import.
    got = formats::import_bytes(Format::chirp, lf({"Location,Name,Frequency", "2,Two,146.02", second}), bank, &base);
    ASSERT_FALSE(got.failed()) << second;
    EXPECT_STREQ(got.table[81].name, "Two") << second;
    EXPECT_NE(got.table[82].freq, 0.0f) << second;
    EXPECT_EQ(got.summary.imported, 2) << second;
  }
}

// What an import refuses or cannot read is named as it is.
TEST(ImportMessages, NameTheCharacterTheByteAndTheEncoding) {
  // What is checked is the first note's text, which names a decoded character with its code point
  // but a byte outside UTF-8 by its value. lossy decides whether that is an error with a hint or a
  // warning. The UTF-32 mark FF FE 00 00 begins with UTF-16's FF FE, so UTF-32 has to be tried
  // first. The strings with zero bytes are built with their lengths, 8, 8 and 6, or they would end
  // at the first zero.
  struct Case {
    std::string bytes;
    bool lossy;
    const char* note;
  } cases[] = {
      {lf({"Location,Name,Frequency", "1,5 \xE2\x82\xAC,146.52"}), false,
       "the name has \"\xE2\x82\xAC\" (U+20AC), which code page 437 lacks (--lossy puts \"?\")"},
      {lf({"Location,Name,Frequency", "1,5 \xE2\x82\xAC,146.52"}), true,
       "the name has \"\xE2\x82\xAC\" (U+20AC), which code page 437 lacks: \"?\" in its place"},
      {lf({"Location,Name,Frequency", "1,Caf\xE9,146.52"}), false,
       "the name has byte 0xE9, which is not UTF-8 (--lossy puts \"?\")"},
      {lf({"Location,Name,Frequency", "1,Caf\xE9,146.52"}), true,
       "the name has byte 0xE9, which is not UTF-8: \"?\" in its place"},
      {std::string("\xFF\xFE\0\0L\0\0\0", 8), false, "UTF-32 is not supported; save the file as UTF-8"},
      {std::string("L\0\0\0o\0\0\0", 8), false, "UTF-32 is not supported; save the file as UTF-8"},
      {std::string("\xFF\xFEL\0o\0", 6), false, "UTF-16 is not supported; save the file as UTF-8"},
  };
  for (const Case& c : cases) {
    Imported got = formats::import_bytes(Format::chirp, c.bytes, c.lossy);
    ASSERT_FALSE(got.notes.empty()) << c.note;
    EXPECT_EQ(got.notes[0].text, c.note);
  }
}

// A frequency outside 0.1 MHz to 10 GHz is skipped at import, with its
// figure as the file gives it, in each format.
TEST(ImportRange, OutsideWhatTheExportsWriteIsSkipped) {
  // The good row in each file matters: with it the import succeeds and the range finding stays a
  // warning, whereas a file that yields no channel is an error of its own. 10000 MHz is just past
  // the upper limit, and the gqrx figure of 10000100000 Hz is given back as 10000.1 MHz.
  struct Case {
    Format format;
    std::string bytes;
    int line;
    const char* note;
  } cases[] = {
      {Format::chirp, lf({"Location,Name,Frequency,Mode", "1,Huge,100000000000000000000,FM", "2,Fine,146.52,FM"}), 2,
       "Frequency 1e+20 MHz is outside 0.1 to 9999.9999 MHz: skipped"},
      {Format::chirp, lf({"Location,Name,Frequency", "1,Ten GHz,10000", "2,Fine,146.52"}), 2,
       "Frequency 10000 MHz is outside 0.1 to 9999.9999 MHz: skipped"},
      {Format::bc125at, lf({"Channel,Name,Frequency", "1,Low,0.05", "2,Fine,146.5200"}), 2,
       "Frequency 0.05 MHz is outside 0.1 to 9999.9999 MHz: skipped"},
      {Format::gqrx, kGqrxTags + gqrx_line("10000100000", "High") + "\n" + gqrx_line("146520000", "Fine") + "\n", 14,
       "Frequency 10000.1 MHz is outside 0.1 to 9999.9999 MHz: skipped"},
  };
  for (const Case& c : cases) {
    Imported got = formats::import_bytes(c.format, c.bytes, false);
    ASSERT_FALSE(got.failed()) << c.note;
    ASSERT_EQ(got.notes.size(), 1u) << c.note;
    EXPECT_EQ(got.notes[0].line, c.line);
    EXPECT_EQ(got.notes[0].text, c.note);
    EXPECT_EQ(got.summary.imported, 1) << c.note;
    EXPECT_EQ(got.summary.skipped, 1) << c.note;
  }
  // The export's warning gives the figure as it is too.
  formats::Exported e = formats::export_chirp(table_of({{3, "High", 10000.1f}}));
  ASSERT_EQ(e.notes.size(), 1u);
  EXPECT_EQ(e.notes[0].text, "channel 3: 10000.1 MHz is outside 0.1 to 9999.9999 MHz: not exported");
}

// bc125csv reads a frequency with "MHz" after it and passes over a row
// without a channel number; so does the import.
TEST(ImportBc125at, TakesWhatBc125csvTakes) {
  Imported got = formats::import_bytes(
      Format::bc125at,
      lf({"Channel,Name,Frequency,Modulation,CTCSS/DCS,Delay,Lockout,Priority", "1,Fire,154.4300 MHz,AUTO,none,2,no,no",
          "2,Police,155.5500mhz,AUTO,none,2,no,no", ",Stray,156.0000,AUTO,none,2,no,no"}),
      false);
  ASSERT_FALSE(got.failed());
  expect_table(got, {{1, "Fire", 154.43f}, {2, "Police", 155.55f}}, "bc125csv's forms");
  EXPECT_EQ(warning_lines(got), std::vector<int>{4});
  EXPECT_EQ(got.summary.skipped, 1);
}

// Two channels that export to one frequency are reported as sharing it.
TEST(Check, GroupsByTheFrequencyTheExportsWrite) {
  // 446.0312 and 446.0313 MHz are 50 Hz either side of the channel at 446.031250, so the step rule
  // writes both as that one. The message then lists the two figures, which channels 3 and 4 with
  // one common figure do not need. 446.0437 belongs to another channel of the grid and is not in
  // the group.
  const ChannelArray t = table_of({{1, "PMR a", 446.0312f}, {2, "PMR b", 446.0313f}, {3, "Fire", 154.43f},
                            {4, "Fire too", 154.43f}, {5, "Other", 446.0437f}});
  EXPECT_EQ(formats::check_table(t), (std::vector<std::string>{
                                         "channels 1 and 2 (446.0312, 446.0313 MHz) are all exported as 446.031250 MHz",
                                         "channels 3 and 4 share 154.4300 MHz"}));
}

TEST(Placing, ExportOfOneBank) {
  // Channels 41 and 80 are the first and last of bank 2. CHIRP keeps these numbers; the scanner's
  // are 51 and 90, 50 x 1 + 40 for the last. The files for one bank name that bank alone, in the
  // scanner's bank line and in gqrx's tag list.
  const ChannelArray t = table_of({{1, "One", 154.43f}, {41, "Two", 155.55f}, {80, "Two end", 155.6f}});
  EXPECT_EQ(formats::export_table(Format::chirp, t, 2).bytes,
            crlf({kChirpHeader,
                  "41,Two,155.550000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,Bank 2,,,,",
                  "80,Two end,155.600000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,Bank 2,,,,"}));
  EXPECT_EQ(formats::export_table(Format::bc125at, t, 2).bytes,
            kBcHeader + "# Bank 2\n51,Two,155.5500,AUTO,none,2,no,no\n90,Two end,155.6000,AUTO,none,2,no,no\n");
  EXPECT_EQ(formats::export_table(Format::gqrx, t, 1).bytes,
            "# Tag name          ;  color\nBank 1              ; #e6194b\n\n"
            "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n"
            "   154430000; One                      ; Narrow FM           ;      10000; Bank 1\n");
}

TEST(MergeGqrx, KeepsTheUsersBookmarksAndReplacesTheBanks) {
  // The user's file has three kinds of bookmark: one with a tag of the user's own, one with a bank
  // tag, and one with both. The last is treated as the bank's, so it goes although it is also
  // tagged Ham.
  const std::string users =
      "# Tag name          ;  color\n"
      "Ham                 ; #00ff00\n"
      "Bank 1              ; #e6194b\n"
      "\n"
      "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n"
      "   144800000; APRS                     ; Narrow FM           ;      10000; Ham\n"
      "   150000000; Old bank 1               ; Narrow FM           ;      10000; Bank 1\n"
      "   151000000; Old bank 2, ham          ; Narrow FM           ;      10000; Ham,Bank 2\n";
  const ChannelArray t = table_of({{1, "New", 154.43f}, {41, "New 2", 155.55f}});
  formats::Exported e = formats::merge_gqrx(users, t);
  std::string want_tags =
      "# Tag name          ;  color\nHam                 ; #00ff00\n"
      "Bank 1              ; #e6194b\n";
  // The user's tags stay at the top in their order; a bank not listed yet, such as Bank 2, is
  // added after them.
  EXPECT_EQ(e.bytes.substr(0, want_tags.size()), want_tags);
  EXPECT_NE(e.bytes.find("Bank 2              ; #3cb44b\n"), std::string::npos);
  EXPECT_NE(e.bytes.find("   144800000; APRS                     ; Narrow FM           ;      10000; Ham\n"),
            std::string::npos);
  EXPECT_EQ(e.bytes.find("Old bank"), std::string::npos);
  EXPECT_NE(e.bytes.find("   154430000; New                      ; Narrow FM           ;      10000; Bank 1\n"),
            std::string::npos);
  EXPECT_NE(e.bytes.find("; Bank 2\n"), std::string::npos);
  // Read back: the banks in place, the user's bookmark in the first channel left.
  Imported back = formats::import_bytes(Format::gqrx, e.bytes, false);
  // APRS has no bank tag and takes channel 2, the first one bank 1 leaves free.
  expect_table(back, {{1, "New", 154.43f}, {2, "APRS", 144.8f}, {41, "New 2", 155.55f}}, "merged");

  // With a bank given only that bank's bookmarks are replaced.
  e = formats::merge_gqrx(users, t, 2);
  EXPECT_NE(e.bytes.find("Old bank 1"), std::string::npos);
  EXPECT_EQ(e.bytes.find("Old bank 2"), std::string::npos);
  // The two blanks after New keep "New 2", which belongs to bank 2, from matching. Bank 1's own
  // New must be missing because that bank was not merged.
  EXPECT_EQ(e.bytes.find("; New  "), std::string::npos);
  // An empty file gets what export writes.
  EXPECT_EQ(formats::merge_gqrx("", t).bytes, formats::export_gqrx(t).bytes);
}

TEST(Check, TargetBc125atBandsAndNamesAsTheScannerHoldsThem) {
  // 380.0 MHz is the upper end of a band and 28.4 MHz lies in the lowest one, so neither is
  // reported for its frequency; channel 7 is listed for its name alone. 60 MHz falls in the gap
  // between 54 and 108.
  ChannelArray t = table_of({
      {1, "Fire", 154.43f},
      {2, "Low", 24.9f},
      {3, "Ten metres", 28.4f},
      {4, "Gap", 60.0f},
      {5, "Air", 118.1f},
      {6, "NH State Police Troop A", 155.07f},
      {7, "Caf\x82", 380.0f},
      {8, "Satellite", 1296.0f},
      {9, "Huge", 1.0e30f},
  });
  // For this target a changed name is shown by its result, "NH State Police", the blank left by
  // the cut already gone. The frequencies have four decimals except 1.0e30, which switches to
  // 1.00e+30; it is also past what the exports write, hence "is not exported". 1296 MHz lacks that
  // ending, being outside the scanner's bands but within the exports' range.
  std::vector<std::string> want = {
      "channel 2: 24.9000 MHz is outside the BC125AT's bands (25-54, 108-174, 225-380, 400-512 MHz)",
      "channel 4: 60.0000 MHz is outside the BC125AT's bands (25-54, 108-174, 225-380, 400-512 MHz)",
      "channel 6: \"NH State Police Troop A\" becomes \"NH State Police\" on the BC125AT",
      "channel 7: \"Caf\xC3\xA9\" becomes \"Cafe\" on the BC125AT",
      "channel 8: 1296.0000 MHz is outside the BC125AT's bands (25-54, 108-174, 225-380, 400-512 MHz)",
      "channel 9: 1.00e+30 MHz is outside the BC125AT's bands (25-54, 108-174, 225-380, 400-512 MHz) and is not "
      "exported",
  };
  EXPECT_EQ(formats::check_table(t, formats::Target::bc125at), want);
  // Without a target the value shows as the report shows it too.
  std::vector<std::string> any = formats::check_table(table_of({{9, "Huge", 1.0e30f}}));
  EXPECT_EQ(any, std::vector<std::string>{"channel 9: 1.00e+30 MHz is outside 25 to 1300 MHz and is not exported"});
}

TEST(Notes, TwentyKeptTheRestCounted) {
  std::string file = "Location,Name,Frequency\n";
  for (int k = 0; k < 25; ++k) file += "1,Short\n";
  Imported got = formats::import_bytes(Format::chirp, file, false);
  EXPECT_TRUE(got.failed());
  EXPECT_EQ(got.notes.size(), 20u);
  EXPECT_EQ(got.notes.more(), 5u);
  EXPECT_EQ(got.notes[19].line, 21);
}

}  // namespace

namespace radioreference {

Imported import_rr(const std::string& bytes, const formats::ImportOptions& options = {}) {
  return formats::import_bytes(Format::radioreference, bytes, options);
}

std::string county() { return headless::read_file(std::string(TUNELOG_SAMPLES) + "/radioreference.csv"); }

// The current header (PL Output Tone, PL Input Tone), a BOM, CR LF, quoted
// commas, digital rows, a repeater, two agencies on one frequency.
TEST(RadioReference, AnalogRowsByNameAndTheSummaryByMode) {
  // Rows in a digital mode are left out and counted by mode in the summary instead of being noted
  // line by line, so the notes stay empty. Two agencies share 155.34 MHz and both are imported, as
  // channels 5 and 7: without merge an equal frequency is no reason to drop a row.
  Imported got = import_rr(county());
  ASSERT_FALSE(got.failed());
  expect_table(got,
               {{1, "FD Disp", 154.43f}, {2, "FD Fireground 1", 154.28f}, {3, "PD Disp", 155.55f},
                {4, "PD Rptr", 453.125f}, {5, "Hospital Link", 155.34f}, {6, "Air Guard", 121.5f},
                {7, "EMS Hosp", 155.34f}},
               "county file");
  EXPECT_EQ(formats::summary_line(got.summary),
            "7 channels imported, 3 skipped (by mode: 1 P25, 1 DMR, 1 NXDN); not kept: duplex/offset on 1 channel");
  EXPECT_TRUE(got.notes.empty());
}

// The older header: one PL Tone column; a County column; LF; names chosen.
TEST(RadioReference, OlderHeaderAndNamesFromTheColumnsAsked) {
  // The second data row has no Alpha Tag, so its name falls back to the description, Fire
  // Dispatch. The first row's input frequency differs from its output and is the one duplex/offset
  // counted as lost; the Telm row is skipped for its mode.
  const std::string old = lf({
      "County,Frequency Output,Frequency Input,FCC Callsign,Agency/Category,Description,Alpha Tag,PL Tone,Mode,"
      "Class Station Code,Tag",
      "Hillsborough,146.94000,146.34000,W1ABC,Ham Radio,\"Club Repeater, Manchester\",MHT RPT,100.0 PL,FM,RM,Ham",
      "Hillsborough,154.43000,,KDS123,Fire Department,Fire Dispatch,,CSQ,FMN,BM,Fire Dispatch",
      "Hillsborough,118.30000,,,Airport,Tower,MHT TWR,,AM,FB,Aircraft",
      "Hillsborough,460.05000,,,Police,Car to car,,,Telm,,Law Tac",
  });
  Imported got = import_rr(old);
  ASSERT_FALSE(got.failed());
  expect_table(got, {{1, "MHT RPT", 146.94f}, {2, "Fire Dispatch", 154.43f}, {3, "MHT TWR", 118.3f}}, "old form");
  EXPECT_EQ(formats::summary_line(got.summary),
            "3 channels imported, 1 skipped (by mode: 1 Telm); not kept: duplex/offset on 1 channel");

  formats::ImportOptions named;
  ASSERT_TRUE(formats::parse_rr_fields("description+agency", named.name));
  got = import_rr(old, named);
  ASSERT_FALSE(got.failed());
  // Joined by a blank and cut to 24 with a warning.
  EXPECT_STREQ(got.table[1].name, "Club Repeater, Mancheste");
  EXPECT_STREQ(got.table[2].name, "Fire Dispatch Fire Depar");
  EXPECT_STREQ(got.table[3].name, "Tower Airport");
  EXPECT_EQ(warning_lines(got), (std::vector<int>{2, 3}));
  std::vector<formats::RrField> fields;
  // callsign is not a field name the parser takes, and an empty text names no field; both are
  // refused.
  EXPECT_FALSE(formats::parse_rr_fields("alpha+callsign", fields));
  EXPECT_FALSE(formats::parse_rr_fields("", fields));
}

// A new tag opens the next bank of 40, so the six tags of the sample start at 1, 41, 81, 121, 161
// and 201, and PD Rptr joins PD Disp's bank as 82. By agency there are five groups: the two FD
// channels share bank 1 and the later groups start one bank earlier.
TEST(RadioReference, BanksByTagOrAgencyInTheOrderOfTheirFirstRow) {
  formats::ImportOptions by_tag;
  by_tag.bank_by = formats::BankBy::tag;
  Imported got = import_rr(county(), by_tag);
  ASSERT_FALSE(got.failed());
  expect_table(got,
               {{1, "FD Disp", 154.43f}, {41, "FD Fireground 1", 154.28f}, {81, "PD Disp", 155.55f},
                {82, "PD Rptr", 453.125f}, {121, "Hospital Link", 155.34f}, {161, "Air Guard", 121.5f},
                {201, "EMS Hosp", 155.34f}},
               "by tag");
  formats::ImportOptions by_agency;
  by_agency.bank_by = formats::BankBy::agency;
  got = import_rr(county(), by_agency);
  expect_table(got,
               {{1, "FD Disp", 154.43f}, {2, "FD Fireground 1", 154.28f}, {41, "PD Disp", 155.55f},
                {42, "PD Rptr", 453.125f}, {81, "Hospital Link", 155.34f}, {121, "Air Guard", 121.5f},
                {161, "EMS Hosp", 155.34f}},
               "by agency");

  // An eleventh tag and a 41st channel of one tag are reported and skipped.
  std::vector<std::string> rows = {"Frequency Output,Description,Mode,Tag"};
  for (int k = 0; k < 11; ++k) rows.push_back("15" + std::to_string(k) + ".000,Group " + std::to_string(k) + ",FM,T" +
                                              std::to_string(k));
  for (int k = 0; k < 40; ++k) rows.push_back("460." + std::to_string(100 + k) + ",More,FM,T0");
  got = import_rr(lf(rows), by_tag);
  ASSERT_FALSE(got.failed());
  EXPECT_EQ(warning_lines(got), (std::vector<int>{12, 52}));
  EXPECT_EQ(got.notes[0].text, "an eleventh Tag (\"T10\"), with banks for ten: skipped");
  EXPECT_EQ(got.notes[1].text, "bank 1 (Tag \"T0\") holds 40 channels: skipped");
  EXPECT_STREQ(got.table[361].name, "Group 9");
  EXPECT_STREQ(got.table[40].name, "More");
  EXPECT_EQ(got.summary.imported, 10 + 39);
  EXPECT_EQ(got.summary.skipped, 2);
}

// More rows than the list has channels: the first 400 fill channels 1 to
// 400 in order, and each row after them is skipped with a warning on its
// line.
TEST(RadioReference, RowsPastTheFourHundredthAreSkipped) {
  std::vector<std::string> rows = {"Frequency Output,Description,Mode"};
  // Room for a figure such as 150.0125, eight characters and the ending zero; snprintf would cut a
  // longer one instead of writing past the array.
  char mhz[16];
  for (int k = 1; k <= 402; ++k) {
    std::snprintf(mhz, sizeof mhz, "%.4f", 150.0 + 0.0125 * k);
    rows.push_back(std::string(mhz) + ",Row " + std::to_string(k) + ",FM");
  }
  Imported got = import_rr(lf(rows));
  ASSERT_FALSE(got.failed());
  EXPECT_STREQ(got.table[1].name, "Row 1");
  EXPECT_STREQ(got.table[400].name, "Row 400");
  EXPECT_FLOAT_EQ(got.table[400].freq, 155.0f);
  EXPECT_EQ(warning_lines(got), (std::vector<int>{402, 403}));
  EXPECT_EQ(got.notes[0].text, "more than 400 channels: skipped");
  EXPECT_EQ(formats::summary_line(got.summary), "400 channels imported, 2 skipped: more than 400 channels");
}

// The line tells the kinds of failure apart: 1 for a header that is not RadioReference's, the
// row's own line for a bad figure, and 0 for a finding about the whole file, here a header with no
// rows.
TEST(RadioReference, WhatIsNotARadioReferenceFile) {
  struct Case {
    std::string bytes;
    int line;
    const char* note;
  } cases[] = {
      {lf({"Location,Name,Frequency", "1,Fire,154.43"}), 1,
       "the header has no Frequency Output column (Frequency Output,Frequency Input,...,Mode,...)"},
      {lf({"Frequency Output,Description,Mode", "abc,Fire,FM"}), 2, "Frequency Output \"abc\" is not a number of MHz"},
      {lf({"Frequency Output,Description,Mode"}), 0, "no channels found"},
  };
  for (const Case& c : cases) {
    Imported got = import_rr(c.bytes);
    EXPECT_TRUE(got.failed()) << c.note;
    ASSERT_FALSE(got.notes.empty()) << c.note;
    EXPECT_EQ(got.notes[0].line, c.line) << c.note;
    EXPECT_EQ(got.notes[0].text, c.note);
  }
}

}  // namespace radioreference

// --merge: the list's channels stay; the file's go into its free ones in
// order, passing over frequencies the list (or this import) already has.
TEST(Merge, FreeChannelsInOrderWithoutDoubles) {
  // Channel 3 has a name and no frequency, which counts as taken, so Other passes over it to 4.
  // Fire again and Police too are already in the list, and New twice repeats what this import has
  // just added; these make the three "already in the list", which are not counted as skipped. The
  // locations 7 to 11 play no part.
  const ChannelArray named = table_of({{1, "Fire", 154.43f}, {3, "Named only", 0.0f}, {41, "Police", 155.55f}});
  const std::string file = lf({"Location,Name,Frequency", "7,Fire again,154.43", "8,New,156.0", "9,New twice,156.0",
                               "10,Other,157.0", "11,Police too,155.55"});
  formats::ImportOptions merge;
  merge.merge = true;
  Imported got = formats::import_bytes(Format::chirp, file, merge, &named);
  ASSERT_FALSE(got.failed());
  expect_table(got,
               {{1, "Fire", 154.43f}, {2, "New", 156.0f}, {3, "Named only", 0.0f}, {4, "Other", 157.0f},
                {41, "Police", 155.55f}},
               "merged");
  EXPECT_EQ(formats::summary_line(got.summary), "2 channels imported, 0 skipped, 3 already in the list");

  // Within one bank; what does not fit is reported and skipped.
  ChannelArray full = named;
  // Fills 81 to 119 with frequencies from 140.81 to 141.19 MHz, none of which the file has, so 120
  // is bank 3's single free channel.
  for (int n = 81; n <= 119; ++n) full[n].freq = 140.0f + static_cast<float>(n) / 100.0f;
  merge.bank = 3;
  got = formats::import_bytes(Format::chirp, file, merge, &full);
  ASSERT_FALSE(got.failed());
  EXPECT_STREQ(got.table[120].name, "New");
  EXPECT_EQ(got.table[2].freq, 0.0f);
  EXPECT_EQ(warning_lines(got), std::vector<int>{5});
  EXPECT_EQ(got.notes[0].text, "bank 3 has no free channel: skipped");
  EXPECT_EQ(formats::summary_line(got.summary),
            "1 channel imported, 1 skipped: bank 3 has no free channel, 3 already in the list");

  // A file whose channels are all there already is no error.
  merge.bank = 0;
  // Bank 0 stands for no bank, so the merge covers the whole list again. Elsewhere an import that
  // yields no channel fails; here the row passed over as a double keeps it from failing.
  got = formats::import_bytes(Format::chirp, lf({"Location,Name,Frequency", "1,Fire,154.43"}), merge, &named);
  EXPECT_FALSE(got.failed());
  EXPECT_EQ(formats::summary_line(got.summary), "0 channels imported, 0 skipped, 1 already in the list");
}
