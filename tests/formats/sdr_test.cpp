// CubicSDR's bookmarks.xml and SDR++'s frequency manager file: the bytes
// each export and merge writes, what each import makes of a file, and the
// sample through both and back.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "formats/check.h"
#include "formats/formats.h"
#include "bank/bank.h"
#include "harness/scratch.h"
#include "model/chanfile.h"

using formats::ChannelArray;
using formats::Format;
using formats::Imported;

namespace {

// One filled channel of a table, used both as test input and as the expected result. The number n
// indexes the table directly, with no range check in table_of, so it must stay within 1 to 400.
struct Chan {
  int n;
  const char* name;  // code page 437 bytes
  // In MHz, as in the channel table; the exported files hold hertz, so 154.43f here pairs with
  // "154430000" in the expected text.
  float freq;
};

// Value-initialising the array leaves unlisted channels with an empty name and frequency 0, so a
// case lists just the channels it fills. If a number appears twice, the later entry wins.
ChannelArray table_of(const std::vector<Chan>& chans) {
  ChannelArray t{};
  for (const Chan& c : chans) {
    // Copying at most one byte less than the field leaves its last byte at the zero set above, so
    // a name that is too long is cut but still terminated.
    std::strncpy(t[c.n].name, c.name, sizeof t[c.n].name - 1);
    t[c.n].freq = c.freq;
  }
  return t;
}

// Walks all 400 channels, not just the wanted ones, so a bookmark that lands in an extra channel
// fails as well. Frequencies are compared exactly: 154430000 Hz must come back as the very float
// that the literal 154.43f gives.
void expect_table(const Imported& got, const std::vector<Chan>& want, const std::string& what) {
  ChannelArray expected = table_of(want);
  for (int n = 1; n <= 400; ++n) {
    EXPECT_STREQ(got.table[n].name, expected[n].name) << what << ": channel " << n;
    EXPECT_EQ(got.table[n].freq, expected[n].freq) << what << ": channel " << n;
  }
}

// Goes through the global channel table and hands back a copy, so whatever that table held before
// is lost. The reset has to come first because the loader leaves a channel as it was once the file
// has ended.
ChannelArray sample_table() {
  std::string bytes = headless::read_file(std::string(TUNELOG_SAMPLES) + "/default.frq");
  reset_channels();
  load_channels(bytes.data(), bytes.size(), channels);
  ChannelArray t;
  std::copy(std::begin(channels), std::end(channels), t.begin());
  return t;
}

// The exports are compared byte for byte, so indentation and line ends matter here. The text stops
// just before the modems element, which differs from case to case.
const std::string kCubicHead =
    "<?xml version=\"1.0\" ?>\n"
    "<cubicsdr_bookmarks>\n"
    "    <header>\n"
    "        <version>%30%2e%32%2e%37</version>\n"
    "    </header>\n"
    "    <branches>\n"
    "        <active>1</active>\n"
    "        <range>0</range>\n"
    "        <bookmark>1</bookmark>\n"
    "        <recent>1</recent>\n"
    "    </branches>\n"
    "    <ranges />\n";
const std::string kCubicTail = "    <recent_modems />\n</cubicsdr_bookmarks>\n";

// Builds one bookmark as the export lays it out, indented to sit inside a group. The label goes in
// as given, so the caller passes it already written as %xx bytes; an empty one turns into the
// self-closing form of the element.
std::string modem(const char* hz, const char* type, const char* bandwidth, const std::string& label) {
  return std::string("            <modem>\n                <frequency>") + hz + "</frequency>\n                <type>" +
         type + "</type>\n                <bandwidth>" + bandwidth + "</bandwidth>\n" +
         (label.empty() ? "                <user_label />\n"
                        : "                <user_label>" + label + "</user_label>\n") +
         "            </modem>\n";
}

// The modems argument is a run of modem() results, which end in their own line feeds. The default
// "true" is what a newly written group carries; the merge test passes "false" to show that a
// user's own setting survives.
std::string group(const char* name, const std::string& modems, const char* expanded = "true") {
  return std::string("        <group name=\"") + name + "\" expanded=\"" + expanded + "\">\n" + modems +
         "        </group>\n";
}

// The name must already be JSON-escaped, and the other values are inserted bare, as numbers. The
// text ends without a comma or line feed because sdrpp_list supplies the separators.
std::string sdrpp_mark(const std::string& name, const char* bandwidth, const char* hz, const char* mode) {
  return "                \"" + name + "\": {\n                    \"bandwidth\": " + bandwidth +
         ",\n                    \"frequency\": " + hz + ",\n                    \"mode\": " + mode +
         "\n                }";
}

// Builds one list with its bookmarks in the order given. An empty one keeps its braces together on
// one line, and the result ends without a line feed so that callers can join lists with ",\n".
std::string sdrpp_list(const char* name, const std::vector<std::string>& marks) {
  std::string s = std::string("        \"") + name + "\": {\n            \"bookmarks\": {";
  // The first bookmark is preceded by a line feed alone and later ones by a comma too, which
  // avoids the trailing comma that JSON forbids.
  for (std::size_t k = 0; k < marks.size(); ++k) s += (k ? ",\n" : "\n") + marks[k];
  s += marks.empty() ? "},\n" : "\n            },\n";
  return s + "            \"showOnWaterfall\": true\n        }";
}

std::string empty_list(const char* name) { return sdrpp_list(name, {}); }

// ---- Exports ----

TEST(ExportCubicSdr, LabelsAsHexBytesGroupsByNameBookmarksByFrequency) {
  // "911" and "cafe" are made of the characters CubicSDR reads as %xx
  // bytes: written plain they would not come back.
  const ChannelArray t = table_of({{1, "911", 155.55f},
                                   {2, "cafe", 154.43f},
                                   {3, "Tower 8.33", 118.0083f},
                                   {5, "", 146.52f},
                                   {41, "Caf\x82 <&>", 460.0f},
                                   {361, "Last", 162.55f}});
  // Banks hold 40 channels, so 41 falls in Bank 2 and 361 in Bank 10, and sorting the group names
  // as text puts "Bank 10" ahead of "Bank 2". Inside Bank 1 the order by frequency is channels 3,
  // 5, 2, 1.
  formats::Exported e = formats::export_cubicsdr(t);
  EXPECT_TRUE(e.notes.empty());
  // Channel 3's 118.0083 MHz must come out as 118008330 Hz, not 118008300: that is 118 MHz plus
  // 8.33 kHz, which four decimals cannot hold. In channel 41 the code page 437 byte 82 turns into
  // the UTF-8 pair c3 a9, and the characters special to XML become %3c, %26 and %3e, so no
  // entities are needed.
  EXPECT_EQ(e.bytes, kCubicHead + "    <modems>\n" +
                         group("Bank 1", modem("118008330", "AM", "6000", "%54%6f%77%65%72%20%38%2e%33%33") +
                                             modem("146520000", "NBFM", "12500", "") +
                                             modem("154430000", "NBFM", "12500", "%63%61%66%65") +
                                             modem("155550000", "NBFM", "12500", "%39%31%31")) +
                         group("Bank 10", modem("162550000", "NBFM", "12500", "%4c%61%73%74")) +
                         group("Bank 2", modem("460000000", "NBFM", "12500", "%43%61%66%c3%a9%20%3c%26%3e")) +
                         "    </modems>\n" + kCubicTail);

  // One bank; an empty list has an empty <modems />; a frequency no export
  // writes is named.
  EXPECT_EQ(formats::export_cubicsdr(t, 10).bytes,
            kCubicHead + "    <modems>\n" + group("Bank 10", modem("162550000", "NBFM", "12500", "%4c%61%73%74")) +
                "    </modems>\n" + kCubicTail);
  // 20000 MHz is above the highest frequency that is exported. Leaving out the bank's one channel
  // leaves no group either, so the modems element is written in its empty form.
  e = formats::export_cubicsdr(table_of({{7, "Far", 20000.0f}}));
  EXPECT_EQ(e.bytes, kCubicHead + "    <modems />\n" + kCubicTail);
  ASSERT_EQ(e.notes.size(), 1u);
  // A note gives the line of the channel's description in the channel file. With two lines to a
  // channel that is 2n - 1, so channel 7 gives 13.
  EXPECT_EQ(e.notes[0].line, 13);
  // The warnings in channel order, though Bank 10 is written before Bank 2.
  for (Format f : {Format::cubicsdr, Format::sdrpp}) {
    e = formats::export_table(f, table_of({{41, "Far", 20000.0f}, {361, "Far", 20000.0f}, {1, "Near", 0.05f}}));
    // An assertion that stops the test is needed here, since the lines below index the notes and
    // would read past the end of a shorter list.
    ASSERT_EQ(e.notes.size(), 3u);
    EXPECT_EQ(e.notes[0].line, 1);
    EXPECT_EQ(e.notes[1].line, 81);
    EXPECT_EQ(e.notes[2].line, 721);
  }
}

TEST(ExportSdrpp, EveryListWithUniqueNamesInChannelOrder) {
  const ChannelArray t = table_of({{1, "Fire", 154.43f},
                                   {2, "Fire", 154.4f},
                                   {3, "Fire (2)", 154.1f},
                                   {4, "Tower \"A\" \\", 121.5f},
                                   {41, "", 460.0f}});
  // Unlike the CubicSDR export, banks without channels are still written, as empty lists, and
  // bookmarks stay in channel order: 154.43, 154.4, 154.1, 121.5. A nameless channel keeps an
  // empty key. The lists are sorted as text, so Bank 10 again comes right after Bank 1.
  formats::Exported e = formats::export_sdrpp(t);
  EXPECT_TRUE(e.notes.empty());
  // The second "Fire" passes over "Fire (2)", which channel 3 has.
  EXPECT_EQ(e.bytes, "{\n    \"bookmarkDisplayMode\": 1,\n    \"lists\": {\n" +
                         sdrpp_list("Bank 1", {sdrpp_mark("Fire", "12500", "154430000", "0"),
                                               sdrpp_mark("Fire (3)", "12500", "154400000", "0"),
                                               sdrpp_mark("Fire (2)", "12500", "154100000", "0"),
                                               sdrpp_mark("Tower \\\"A\\\" \\\\", "6000", "121500000", "2")}) +
                         ",\n" + empty_list("Bank 10") + ",\n" +
                         sdrpp_list("Bank 2", {sdrpp_mark("", "12500", "460000000", "0")}) + ",\n" +
                         empty_list("Bank 3") + ",\n" + empty_list("Bank 4") + ",\n" + empty_list("Bank 5") + ",\n" +
                         empty_list("Bank 6") + ",\n" + empty_list("Bank 7") + ",\n" + empty_list("Bank 8") + ",\n" +
                         empty_list("Bank 9") + "\n    },\n    \"selectedList\": \"Bank 1\"\n}\n");
  // One bank: that list alone, and selected.
  EXPECT_EQ(formats::export_sdrpp(t, 2).bytes, "{\n    \"bookmarkDisplayMode\": 1,\n    \"lists\": {\n" +
                                                   sdrpp_list("Bank 2", {sdrpp_mark("", "12500", "460000000", "0")}) +
                                                   "\n    },\n    \"selectedList\": \"Bank 2\"\n}\n");
}

// ---- Imports ----

struct ImportCase {
  const char* what;
  Format format;
  std::string bytes;
  // Compared only when error_line is 0; channels not listed must then be empty.
  std::vector<Chan> table;
  int error_line;            // 0: none; -1: the file as a whole
  std::vector<int> warned;   // lines with a warning
  std::string summary = "";  // the summary line, when the case is about it
};

// GoogleTest finds this function through the namespace of the parameter type and prints the case's
// description in its messages; without it a failing parameter would be shown as raw bytes.
void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.what; }

class ImportSdr : public ::testing::TestWithParam<ImportCase> {};

TEST_P(ImportSdr, PlacesByBankOrNamesTheLine) {
  const ImportCase& c = GetParam();
  Imported got = formats::import_bytes(c.format, c.bytes, false);
  int error = 0;
  std::vector<int> warned;
  for (const formats::Note& n : got.notes) {
    if (n.error && error == 0) error = n.line == 0 ? -1 : n.line;
    // Warnings are gathered in the order reported, and the comparison below is exact, so an extra,
    // missing or reordered warning fails the case.
    if (!n.error) warned.push_back(n.line);
  }
  EXPECT_EQ(error, c.error_line) << (got.notes.empty() ? "" : got.notes[0].text);
  EXPECT_EQ(warned, c.warned);
  // After an error the table is left unchecked; a case that expects one says nothing about what
  // the table then holds.
  if (c.error_line == 0) expect_table(got, c.table, c.what);
  if (!c.summary.empty()) {
    EXPECT_EQ(formats::summary_line(got.summary), c.summary);
  }
}

std::string cubic(const std::string& modems) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cubicsdr_bookmarks>\n<modems>\n" + modems +
         "</modems>\n</cubicsdr_bookmarks>\n";
}

// Writes one bookmark on one line with its line feed, so each call moves the following text down
// by one line. The label is inserted raw: a case chooses between %xx bytes, plain text and XML
// entities.
std::string cm(const char* hz, const char* label, const char* type = "NBFM", const char* bw = "12500") {
  return std::string("<modem><frequency>") + hz + "</frequency><type>" + type + "</type><bandwidth>" + bw +
         "</bandwidth><user_label>" + label + "</user_label></modem>\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportSdr,
    ::testing::Values(
        ImportCase{"CubicSDR: each group Bank N from bank N's first channel, others in the channels left",
                   Format::cubicsdr,
                   cubic("<group name=\"Bank 2\" expanded=\"true\">\n" + cm("460000000", "%4e%69%6e%65") +
                         cm("155550000", "%39%31%31") + "</group>\n<group name=\"Ham\">\n" + cm("144800000", "APRS") +
                         "</group>\n" + cm("146520000", "Calling") + "<group name=\"Bank 1\">" +
                         cm("118000000", "%54%77%72", "AM", "6000") + "</group>\n"),
                   {{1, "Twr", 118.0f},
                    {2, "APRS", 144.8f},
                    {3, "Calling", 146.52f},
                    {41, "Nine", 460.0f},
                    {42, "911", 155.55f}},
                   0,
                   {},
                   "5 channels imported, 0 skipped; not kept: tags on 1 channel"},
        ImportCase{
            "CubicSDR: a label of other characters is plain text, entities resolved; a broken %xx too",
            Format::cubicsdr,
            cubic("<group name=\"Bank 1\">" + cm("154430000", "Fire &amp; EMS") + cm("154440000", "caf") +
                  cm("154450000", "%c3%a9%74%c3%a9") + cm("154460000", "%c3%a9t") + "</group>"),
            {{1, "Fire & EMS", 154.43f}, {2, "caf", 154.44f}, {3, "\x82t\x82", 154.45f}, {4, "%c3%a9t", 154.46f}},
            0,
            {}},
        ImportCase{"CubicSDR: another mode and bandwidth are counted, the channel kept",
                   Format::cubicsdr,
                   cubic("<group name=\"Bank 1\">" + cm("100000000", "%46%4d", "FM", "200000") +
                         cm("120000000", "%41%4d", "AM", "6000") + "</group>"),
                   {{1, "FM", 100.0f}, {2, "AM", 120.0f}},
                   0,
                   {},
                   "2 channels imported, 0 skipped; not kept: mode on 1 channel, bandwidth on 1"},
        ImportCase{"CubicSDR: a bookmark without a frequency is skipped with a warning on its line",
                   Format::cubicsdr,
                   cubic("<group name=\"Bank 1\">\n<modem><type>NBFM</type></modem>\n" + cm("154430000", "%41") +
                         "<modem><frequency>1.5e8</frequency></modem>\n</group>\n"),
                   {{1, "A", 154.43f}},
                   0,
                   {5, 7}},
        ImportCase{"CubicSDR: another root element is refused",
                   Format::cubicsdr,
                   "<?xml version=\"1.0\"?>\n<cubicsdr_config><window /></cubicsdr_config>\n",
                   {},
                   2,
                   {}},
        ImportCase{"CubicSDR: a file that is not XML names its line",
                   Format::cubicsdr,
                   "<cubicsdr_bookmarks>\n<modems>\n<group name=\"Bank 1\">\n</modems>\n",
                   {},
                   4,
                   {}},
        ImportCase{"CubicSDR: no bookmarks at all",
                   Format::cubicsdr,
                   "<cubicsdr_bookmarks><modems /></cubicsdr_bookmarks>",
                   {},
                   -1,
                   {}},
        ImportCase{"SDR++: the frequency manager file, lists Bank N in their banks",
                   Format::sdrpp,
                   "{\"bookmarkDisplayMode\": 1, \"lists\": {\n"
                   "\"General\": {\"bookmarks\": {\"WX\": {\"bandwidth\": 12500.0, \"frequency\": 162550000.0, "
                   "\"mode\": 0}}, \"showOnWaterfall\": true},\n"
                   "\"Bank 3\": {\"bookmarks\": {\"Caf\\u00e9\": {\"bandwidth\": 12500, \"frequency\": 1.5443e8, "
                   "\"mode\": 0},\n \"Tower\": {\"bandwidth\": 6000, \"frequency\": 118100000, \"mode\": 2}}, "
                   "\"showOnWaterfall\": false}},\n"
                   "\"selectedList\": \"General\"}\n",
                   {{1, "WX", 162.55f}, {81, "Caf\x82", 154.43f}, {82, "Tower", 118.1f}},
                   0,
                   {},
                   "3 channels imported, 0 skipped; not kept: tags on 1 channel"},
        ImportCase{"SDR++: its export file fills channels in the file's order",
                   Format::sdrpp,
                   "{\"bookmarks\": {\"B\": {\"bandwidth\": 12500, \"frequency\": 154430000, \"mode\": 0},\n"
                   "\"A\": {\"bandwidth\": 200000, \"frequency\": 100000000, \"mode\": 1},\n"
                   "\"S\": {\"bandwidth\": 12500, \"frequency\": 155000000, \"mode\": \"NFM\"}}}",
                   {{1, "B", 154.43f}, {2, "A", 100.0f}, {3, "S", 155.0f}},
                   0,
                   {},
                   "3 channels imported, 0 skipped; not kept: mode on 2 channels, bandwidth on 1"},
        ImportCase{"SDR++: a bookmark without a frequency is skipped on its line",
                   Format::sdrpp,
                   "{\"bookmarks\": {\n\"A\": {\"bandwidth\": 12500, \"mode\": 0},\n"
                   "\"B\": {\"bandwidth\": 12500, \"frequency\": 154430000, \"mode\": 0}}}",
                   {{1, "B", 154.43f}},
                   0,
                   {2}},
        ImportCase{"SDR++: JSON that is not SDR++'s names it", Format::sdrpp, "{\"lists\": [1, 2]}", {}, 1, {}},
        ImportCase{"SDR++: a file that is not JSON names its line",
                   Format::sdrpp,
                   "{\"bookmarks\": {\n\"A\": {\"frequency\": 1,}}}",
                   {},
                   2,
                   {}}));

// --bank, --renumber and --merge place the bookmarks of every group or list
// in the file's order, as for every format.
TEST(ImportSdrPlacing, BankRenumberAndMergeInTheFilesOrder) {
  // Fire is below Police in both number and frequency, so CubicSDR's order by frequency and
  // SDR++'s order by channel give the same sequence, and one expected table serves both formats.
  const ChannelArray t = table_of({{1, "Fire", 154.43f}, {2, "Police", 155.55f}, {42, "Tower", 118.1f}});
  for (Format f : {Format::cubicsdr, Format::sdrpp}) {
    const std::string file = formats::export_table(f, t).bytes;
    // The order each file holds them in: CubicSDR's groups by name, each by
    // frequency; SDR++'s lists by name, each in channel order.
    formats::ImportOptions options;
    // Bank 5 starts at channel 161, which is 4 * 40 + 1. All three bookmarks go there one after
    // another, although Tower was exported under Bank 2.
    options.bank = 5;
    // Channel 1 lies outside the chosen bank and must survive. Channel 161 lies inside it, and its
    // old entry must give way to the first bookmark.
    ChannelArray base = table_of({{1, "Kept", 146.52f}, {161, "Gone", 160.0f}});
    Imported got = formats::import_bytes(f, file, options, &base);
    ASSERT_FALSE(got.failed());
    expect_table(got, {{1, "Kept", 146.52f}, {161, "Fire", 154.43f}, {162, "Police", 155.55f}, {163, "Tower", 118.1f}},
                 "--bank 5");
    // Resetting the options drops the bank set above, which would otherwise carry over into this
    // import.
    options = {};
    options.renumber = true;
    // Renumbering closes the gap between banks: Tower moves from channel 42 to 3. No base table is
    // passed, so the result holds the file's bookmarks alone.
    expect_table(formats::import_bytes(f, file, options),
                 {{1, "Fire", 154.43f}, {2, "Police", 155.55f}, {3, "Tower", 118.1f}}, "--renumber");
    options = {};
    options.merge = true;
    // Police is left out because channel 1 already holds 155.55 MHz, even under another name.
    // Channel 3 has a name but no frequency and still counts as taken, so Fire goes to 2 and Tower
    // to 4.
    base = table_of({{1, "Mine", 155.55f}, {3, "Also mine", 0.0f}});
    got = formats::import_bytes(f, file, options, &base);
    expect_table(got, {{1, "Mine", 155.55f}, {2, "Fire", 154.43f}, {3, "Also mine", 0.0f}, {4, "Tower", 118.1f}},
                 "--merge");
    EXPECT_EQ(formats::summary_line(got.summary), "2 channels imported, 0 skipped, 1 already in the list");
  }
}

// ---- Merges ----

const std::string kUsersXml =
    "<?xml version=\"1.0\" ?>\n"
    "<cubicsdr_bookmarks>\n"
    "    <header>\n"
    "        <version>%30%2e%32%2e%37</version>\n"
    "    </header>\n"
    "    <branches>\n"
    "        <active>0</active>\n"
    "        <range>1</range>\n"
    "        <bookmark>1</bookmark>\n"
    "        <recent>0</recent>\n"
    "    </branches>\n"
    "    <ranges>\n"
    "        <range>\n"
    "            <label>%46%4d</label>\n"
    "            <freq>98000000</freq>\n"
    "        </range>\n"
    "    </ranges>\n"
    "    <modems>\n"
    "        <group name=\"Air\" expanded=\"true\">\n"
    "            <modem><frequency>121500000</frequency><type>AM</type><bandwidth>6000</bandwidth>"
    "<user_label>%47%75%61%72%64</user_label></modem>\n"
    "        </group>\n"
    "        <group name=\"Bank 2\" expanded=\"false\">\n"
    "            <modem><frequency>150000000</frequency><type>NBFM</type><bandwidth>12500</bandwidth>"
    "<user_label>%4f%6c%64</user_label></modem>\n"
    "        </group>\n"
    "        <group name=\"Bank 3\" expanded=\"true\">\n"
    "            <modem><frequency>151000000</frequency><type>NBFM</type><bandwidth>12500</bandwidth>"
    "<user_label>%4f%6c%64%20%33</user_label></modem>\n"
    "        </group>\n"
    "        <group name=\"Ham\" expanded=\"true\" />\n"
    "    </modems>\n"
    "    <recent_modems>\n"
    "        <modem><frequency>99000000</frequency><type>FM</type><bandwidth>200000</bandwidth></modem>\n"
    "    </recent_modems>\n"
    "</cubicsdr_bookmarks>\n";

// Cuts a group out of the user's file, from its opening tag to the end of the line that closes it,
// without the indentation or the line feed. "Ham" is self-closing, hence the test on the first
// letter. An unknown name makes substr throw.
std::string users_group(const char* name) {
  const std::size_t at = kUsersXml.find(std::string("<group name=\"") + name + "\"");
  const std::size_t end = kUsersXml.find('\n', kUsersXml.find(name[0] == 'H' ? "/>" : "</group>", at));
  return kUsersXml.substr(at, end - at);
}

TEST(MergeCubicSdr, ReplacesTheBankGroupsAndKeepsEveryOtherByte) {
  const ChannelArray t = table_of({{1, "New", 154.43f}, {41, "New 2", 155.55f}});
  // These offsets bound the part that a merge may rewrite. The text before the first and from the
  // second onwards, with the user's ranges and recent modems, has to come back unchanged.
  const std::size_t modems = kUsersXml.find("    <modems>"), after = kUsersXml.find("    <recent_modems>");
  formats::Exported e = formats::merge_cubicsdr(kUsersXml, t);
  // Bank 1 among the others by name, Bank 2's own "expanded" kept; Bank 3,
  // which the list leaves empty, gone.
  EXPECT_EQ(e.bytes, kUsersXml.substr(0, modems) + "    <modems>\n        " + users_group("Air") + "\n" +
                         group("Bank 1", modem("154430000", "NBFM", "12500", "%4e%65%77")) +
                         group("Bank 2", modem("155550000", "NBFM", "12500", "%4e%65%77%20%32"), "false") + "        " +
                         users_group("Ham") + "\n    </modems>\n" + kUsersXml.substr(after));
  // With a bank given, only that bank's group is replaced.
  e = formats::merge_cubicsdr(kUsersXml, t, 1);
  // The closing tag is part of the search because Bank 3's label starts with the same bytes;
  // without it, "Old 3" would satisfy the check even if Bank 2's "Old" had gone.
  EXPECT_NE(e.bytes.find("%4f%6c%64</user_label>"), std::string::npos);
  EXPECT_NE(e.bytes.find("%4f%6c%64%20%33"), std::string::npos);
  // Channel 41 is filled in the table but belongs to Bank 2, so a merge of bank 1 must not write
  // it.
  EXPECT_EQ(e.bytes.find("%4e%65%77%20%32"), std::string::npos);
  Imported back = formats::import_bytes(Format::cubicsdr, e.bytes, false);
  // "Guard" comes from the group "Air", which names no bank, so it takes the first channel left
  // free: 2, after Bank 1's single bookmark.
  expect_table(back, {{1, "New", 154.43f}, {2, "Guard", 121.5f}, {41, "Old", 150.0f}, {81, "Old 3", 151.0f}},
               "merged bank 1");
  // A file of neither modems nor groups, or an empty one.
  const std::string bare = "<?xml version=\"1.0\"?>\n<cubicsdr_bookmarks>\n</cubicsdr_bookmarks>\n";
  // The new element goes in just before the root's closing tag, and no header or branches are
  // added to a file that had none.
  EXPECT_EQ(formats::merge_cubicsdr(bare, t, 2).bytes,
            "<?xml version=\"1.0\"?>\n<cubicsdr_bookmarks>\n    <modems>\n" +
                group("Bank 2", modem("155550000", "NBFM", "12500", "%4e%65%77%20%32")) +
                "    </modems>\n</cubicsdr_bookmarks>\n");
  // A self-closing root has to be opened into a pair of tags to hold the bookmarks. The input did
  // not end in a line feed, so the result does not either.
  EXPECT_EQ(formats::merge_cubicsdr("<cubicsdr_bookmarks />", t, 2).bytes,
            "<cubicsdr_bookmarks>\n    <modems>\n" +
                group("Bank 2", modem("155550000", "NBFM", "12500", "%4e%65%77%20%32")) +
                "    </modems>\n</cubicsdr_bookmarks>");
  EXPECT_EQ(formats::merge_cubicsdr("", t).bytes, formats::export_cubicsdr(t).bytes);
}

// Laid out unlike the export, with two-space indentation and numbers such as 12500.0, so a merge
// that rewrote the user's parts in its own style would show in the comparison.
const std::string kUsersJson =
    "{\n"
    "  \"bookmarkDisplayMode\": 0,\n"
    "  \"lists\": {\n"
    "    \"Bank 2\": {\"bookmarks\": {\"Old\": {\"bandwidth\": 12500.0, \"frequency\": 150000000.0, \"mode\": 0}},"
    " \"showOnWaterfall\": true},\n"
    "    \"General\": {\n      \"bookmarks\": {\"WX\": {\"bandwidth\": 12500.0, \"frequency\": 162550000.0, "
    "\"mode\": 0}},\n      \"showOnWaterfall\": false\n    }\n"
    "  },\n"
    "  \"selectedList\": \"General\"\n"
    "}\n";

TEST(MergeSdrpp, ReplacesTheBankListsAndKeepsEveryOtherByte) {
  const ChannelArray t = table_of({{41, "New 2", 155.55f}});
  formats::Exported e = formats::merge_sdrpp(kUsersJson, t, 2);
  // These mark the user's "General" list, from its key up to the line that closes "lists".
  const std::size_t general = kUsersJson.find("\"General\""), lists_end = kUsersJson.find("\n  },\n");
  // The merged list and the brace that closes "lists" are in the export's layout, while the inside
  // of "General" keeps its own. Adding 4 skips the line feed, two blanks and brace of the old
  // closing line, so the copy resumes at the comma before "selectedList".
  EXPECT_EQ(e.bytes, kUsersJson.substr(0, kUsersJson.find('{', kUsersJson.find("\"lists\""))) + "{\n" +
                         sdrpp_list("Bank 2", {sdrpp_mark("New 2", "12500", "155550000", "0")}) + ",\n        " +
                         kUsersJson.substr(general, lists_end - general) + "\n    }" +
                         kUsersJson.substr(lists_end + 4));
  Imported back = formats::import_bytes(Format::sdrpp, e.bytes, false);
  expect_table(back, {{1, "WX", 162.55f}, {41, "New 2", 155.55f}}, "merged");
  // The whole list: all ten lists, the user's General among them.
  e = formats::merge_sdrpp(kUsersJson, t);
  // Bank 2's old bookmark is replaced in a merge of the whole list too, and the user's selection
  // stays on "General" instead of moving to the export's "Bank 1".
  EXPECT_EQ(e.bytes.find("\"Old\""), std::string::npos);
  EXPECT_NE(e.bytes.find("\"selectedList\": \"General\"\n}\n"), std::string::npos);
  const std::size_t bank9 = e.bytes.find("\"Bank 9\""), gen = e.bytes.find("\"General\"");
  // Both positions are tested against npos first: npos is the largest value, so a missing
  // "General" would otherwise pass the order check.
  EXPECT_TRUE(bank9 != std::string::npos && gen != std::string::npos && bank9 < gen);
  // A file holding nothing but a line feed is treated like an empty one and gets a complete
  // export.
  EXPECT_EQ(formats::merge_sdrpp("\n", t).bytes, formats::export_sdrpp(t).bytes);
}

// What --into refuses to write into: another program's file, or an SDR++
// file that SDR++ itself cannot load.
TEST(IntoKinds, OnlyTheProgramsOwnFiles) {
  struct Case {
    Format format;
    std::string bytes;
    bool taken;
  };
  // The refusals are stricter than the import. A file with "bookmarks" at the top level and a mode
  // written as "NFM" can both be imported, yet neither may be merged into. Also refused are a list
  // without "showOnWaterfall" and a list that holds the name "x" twice.
  const std::vector<Case> cases = {
      {Format::cubicsdr, "", true},
      {Format::cubicsdr, kUsersXml, true},
      {Format::cubicsdr, "<?xml version=\"1.0\" ?>\n<cubicsdr_config />\n", false},
      {Format::cubicsdr, "<cubicsdr_bookmarks><modems>", false},
      {Format::cubicsdr, "{\"lists\": {}}", false},
      {Format::sdrpp, "", true},
      {Format::sdrpp, kUsersJson, true},
      {Format::sdrpp, "{\"bookmarkDisplayMode\": 1, \"lists\": {}, \"selectedList\": \"\"}", true},
      {Format::sdrpp, "{\"bookmarks\": {}}", false},
      {Format::sdrpp, "{\"lists\": {\"A\": {\"bookmarks\": {}}}}", false},
      {Format::sdrpp,
       "{\"lists\": {\"A\": {\"bookmarks\": {\"x\": {\"frequency\": 1, \"bandwidth\": 1, "
       "\"mode\": \"NFM\"}}, \"showOnWaterfall\": true}}}",
       false},
      {Format::sdrpp,
       "{\"lists\": {\"A\": {\"bookmarks\": {\"x\": {\"frequency\": 1, \"bandwidth\": 1, "
       "\"mode\": 0}, \"x\": {\"frequency\": 2, \"bandwidth\": 1, \"mode\": 0}}, "
       "\"showOnWaterfall\": true}}}",
       false},
      {Format::sdrpp, "{\"lists\": {}", false},
      {Format::sdrpp, kUsersXml, false},
  };
  for (const Case& c : cases) {
    std::string why;
    const bool taken =
        c.format == Format::cubicsdr ? formats::cubicsdr_file(c.bytes, why) : formats::sdrpp_file(c.bytes, why);
    EXPECT_EQ(taken, c.taken) << c.bytes;
    // The reason must be filled in exactly when the file is refused, and left empty when it is
    // taken.
    EXPECT_EQ(why.empty(), c.taken) << c.bytes;
  }
}

// ---- The sample through both and back ----

TEST(SdrSampleRoundTrip, SdrppGivesTheSampleBackAndCubicSdrEachBankByFrequency) {
  const ChannelArray sample = sample_table();
  Imported back = formats::import_bytes(Format::sdrpp, formats::export_sdrpp(sample).bytes, false);
  ASSERT_FALSE(back.failed());
  // The summary has no "not kept" part, so the modes, bandwidths and group names that the export
  // writes must all be recognised by the import as its own.
  EXPECT_EQ(formats::summary_line(back.summary), "69 channels imported, 0 skipped");
  // The sample's banks have no gaps and no name twice in a bank: the list
  // comes back as it was.
  for (int n = 1; n <= 400; ++n) {
    EXPECT_STREQ(back.table[n].name, sample[n].name) << n;
    EXPECT_EQ(back.table[n].freq, sample[n].freq) << n;
  }

  back = formats::import_bytes(Format::cubicsdr, formats::export_cubicsdr(sample).bytes, false);
  ASSERT_FALSE(back.failed());
  EXPECT_EQ(formats::summary_line(back.summary), "69 channels imported, 0 skipped");
  for (int b = 0; b < 10; ++b) {
    // CubicSDR's file is sorted by frequency, so channel numbers inside a bank may change and
    // cannot be compared one to one. Keying by frequency compares the contents of a bank whatever
    // the positions. Entries with equal keys stay in insertion order, so channels sharing a
    // frequency must also keep their relative order.
    std::multimap<float, std::string> want, got;
    for (int n = 40 * b + 1; n <= 40 * b + 40; ++n) {
      // Channels without a frequency are left out on both sides, since they hold nothing that an
      // export writes.
      if (sample[n].freq > 0) want.emplace(sample[n].freq, sample[n].name);
      if (back.table[n].freq > 0) got.emplace(back.table[n].freq, back.table[n].name);
    }
    EXPECT_EQ(got, want) << "bank " << b + 1;
    // In frequency order from the bank's first channel.
    for (int n = 40 * b + 2; n <= 40 * b + static_cast<int>(got.size()); ++n)
      EXPECT_LE(back.table[n - 1].freq, back.table[n].freq) << n;
  }
}

TEST(CheckSdr, NamesSdrppMakesUniqueAndFrequenciesNoExportWrites) {
  // Channel 2 repeats a name within its bank, and channel 41 repeats it in another bank along with
  // the frequency. Channel 42 is out of range, and "Fire;" must draw no remark for either program.
  const ChannelArray t = table_of(
      {{1, "Fire", 154.43f}, {2, "Fire", 154.4f}, {41, "Fire", 154.43f}, {42, "Far", 20000.0f}, {43, "Fire;", 155.0f}});
  // Channel 41's "Fire" is not reported as renamed, because names have to be unique only within a
  // list and it is the first of that name in Bank 2.
  EXPECT_EQ(formats::check_table(t, formats::Target::sdrpp),
            (std::vector<std::string>{"channels 1 and 41 share 154.4300 MHz",
                                      "channel 2: \"Fire\" becomes \"Fire (2)\" in SDR++ (a name is one bookmark in a "
                                      "list)",
                                      "channel 42: 20000 MHz is outside 0.1 to 9999.9999 MHz and is not exported"}));
  // CubicSDR's groups can hold the same label twice, so the renaming message is absent here, while
  // the shared frequency and the range are reported for both programs.
  EXPECT_EQ(formats::check_table(t, formats::Target::cubicsdr),
            (std::vector<std::string>{"channels 1 and 41 share 154.4300 MHz",
                                      "channel 42: 20000 MHz is outside 0.1 to 9999.9999 MHz and is not exported"}));
}

}  // namespace
