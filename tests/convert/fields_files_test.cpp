// The fields file beside the lists the companion reads and writes: import
// -o writes it, export and check read it, --bank keeps the other banks'
// fields and the lines set aside, a list changed by another program keeps
// its lines from other channels.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/cli.h"
#include "harness/channel_file.h"
#include "harness/command_output.h"
#include "harness/scratch.h"

namespace fs = std::filesystem;

namespace {

using Result = harness::CommandResult;
using harness::channel_file;

Result run(std::vector<std::string> args) {
  args.insert(args.begin(), "tunelog-convert");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Result r;
  r.status = convert::run(static_cast<int>(argv.size()), argv.data(), nullptr, out, err);
  r.out = harness::read_back(out);
  r.err = harness::read_back(err);
  std::fclose(out);
  std::fclose(err);
  return r;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class FieldsFiles : public ::testing::Test {
 protected:
  scratch::ScratchDir dir{"fields", scratch::ScratchDir::Cwd::Enter};
};

const char* const kRepeater =
    "Frequency Output,Frequency Input,FCC Callsign,Agency/Category,Description,Alpha Tag,PL Output Tone,PL Input "
    "Tone,Mode,Class Station Code,Tag\n"
    "146.94000,146.34000,W1ABC,Ham Radio,Club Repeater,MHT RPT,123.0 PL,123.0 PL,FM,RM,Ham\n"
    "154.43000,,KDS123,Fire Department,Fire Dispatch,FD Disp,CSQ,CSQ,FMN,BM,Fire\n";

const char* const kHeader = "# TUNELOG channel fields 1\n# channel frequency fields \"description\"\n";

TEST_F(FieldsFiles, ImportWritesTheFieldsBesideTheListAndExportReadsThem) {
  dir.write_file("rr.csv", kRepeater);
  Result r = run({"import", "rr", "rr.csv", "-o", "club.frq"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "tunelog-convert: rr.csv: 2 channels imported, 0 skipped; not kept: duplex/offset on 1 channel\n");
  EXPECT_EQ(dir.read_file("club.frq"), channel_file({{1, "MHT RPT\n146.940002\n"}, {2, "FD Disp\n154.429993\n"}}));
  EXPECT_EQ(dir.read_file("club.frq.fields"), std::string(kHeader) +
                                                  "1 146.940002 mod=FM tone=123.0 \"MHT RPT\"\n"
                                                  "2 154.429993 mod=NFM \"FD Disp\"\n");
  Result chirp = run({"export", "chirp", "club.frq"});
  ASSERT_EQ(chirp.status, 0) << chirp.err;
  EXPECT_EQ(chirp.err, "");
  EXPECT_TRUE(has(chirp.out, "\r\n1,MHT RPT,146.940000,,0.000000,TSQL,123.0,123.0,023,NN,023,Tone->Tone,FM,5.00,,50W,"))
      << chirp.out;
  EXPECT_TRUE(has(chirp.out, "\r\n2,FD Disp,154.430000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,NFM,5.00,,50W,"));
  Result bc = run({"export", "bc125at", "club.frq"});
  EXPECT_TRUE(has(bc.out, "\n1,MHT RPT,146.9400,FM,123.0 Hz,2,no,no\n2,FD Disp,154.4300,NFM,none,2,no,no\n")) << bc.out;

  // Back from CHIRP's file: the same fields (FM on its own band as AUTO).
  dir.write_file("club.csv", chirp.out);
  Result back = run({"import", "chirp", "club.csv", "-o", "back.frq"});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(dir.read_file("back.frq.fields"), std::string(kHeader) +
                                                  "1 146.940002 tone=123.0 \"MHT RPT\"\n"
                                                  "2 154.429993 mod=NFM \"FD Disp\"\n");
}

// A list without fields, as every list was before: no fields file appears,
// and one there is read as it was written.
TEST_F(FieldsFiles, AListWithoutFieldsGetsNoFieldsFile) {
  dir.copy_sample("chirp.csv");
  Result r = run({"import", "chirp", "chirp.csv", "-o", "plain.frq"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir.file("plain.frq.fields")));
  // Replacing a list that had fields with one that has none empties its
  // fields file rather than leaving lines that could fit it again.
  dir.write_file("plain.frq.fields", std::string(kHeader) + "1 154.429993 lockout \"County Fire Dispatch\"\n");
  r = run({"import", "chirp", "chirp.csv", "-o", "plain.frq", "--force"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read_file("plain.frq.fields"), kHeader);
  EXPECT_TRUE(fs::exists(dir.file("plain.frq.fields~")));
}

// default.frq changed by a program that knows nothing of the fields (an
// older TUNELOG sorted bank 1): the line of a channel that moved is set
// aside with a warning and applied nowhere; the others still apply.
TEST_F(FieldsFiles, AListChangedElsewhereSetsItsMovedLinesAside) {
  dir.write_file("default.frq", channel_file({{1, "Zulu\n155.000000\n"}, {2, "Alpha\n156.000000\n"}}));
  dir.write_file("default.frq.fields", std::string(kHeader) +
                                           "1 155.000000 tone=123.0 \"Zulu\"\n"
                                           "2 156.000000 lockout \"Alpha\"\n");
  dir.write_file("default.frq",
                 channel_file({{1, "Alpha\n156.000000\n"}, {2, "Zulu\n155.000000\n"}, {3, "Alpha\n156.000000\n"}}));
  Result r = run({"export", "bc125at"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "default.frq.fields:3: warning: set aside: channel 1 is now 156.000000 \"Alpha\"\n"
            "default.frq.fields:4: warning: set aside: channel 2 is now 155.000000 \"Zulu\"\n");
  EXPECT_TRUE(has(r.out,
                  "\n1,Alpha,156.0000,AUTO,none,2,no,no\n2,Zulu,155.0000,AUTO,none,2,no,no\n"
                  "3,Alpha,156.0000,AUTO,none,2,no,no\n"))
      << r.out;

  // An import into bank 2 keeps bank 1 and writes the lines set aside as
  // comments, which are not read again.
  dir.write_file("b2.csv", "Location,Name,Frequency,Tone,cToneFreq,Mode\n1,Tac,460.1,TSQL,67.0,NFM\n");
  r = run({"import", "chirp", "b2.csv", "--bank", "2", "-o", "default.frq"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read_file("default.frq.fields"), std::string(kHeader) +
                                                     "41 460.100006 mod=NFM tone=67.0 \"Tac\"\n"
                                                     "# set aside: 1 155.000000 tone=123.0 \"Zulu\"\n"
                                                     "# set aside: 2 156.000000 lockout \"Alpha\"\n");
  r = run({"export", "bc125at"});
  EXPECT_EQ(r.err, "");
}

TEST_F(FieldsFiles, AnImportIntoABankKeepsTheOtherBanksFields) {
  dir.write_file("default.frq", channel_file({{1, "One\n155.000000\n"}, {41, "Two\n156.000000\n"}}));
  dir.write_file("default.frq.fields", std::string(kHeader) + "1 155.0 lockout \"One\"\n41 156.0 priority \"Two\"\n");
  dir.write_file("b2.csv", "Location,Name,Frequency\n1,New,157.0\n");
  Result r = run({"import", "chirp", "b2.csv", "--bank", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read_file("default.frq.fields"), std::string(kHeader) + "1 155.000000 lockout \"One\"\n");
}

// What cannot stand beside standard output is said, not lost silently;
// a fields file that is not one is said once.
TEST_F(FieldsFiles, FieldsThatCannotBeWrittenAreSaid) {
  dir.write_file("rr.csv", kRepeater);
  Result r = run({"import", "rr", "rr.csv", "-o", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.err,
                  "tunelog-convert: warning: the fields (mode, tone, delay, lockout, priority) of 2 channels are not "
                  "written to standard output; -o FILE writes them to FILE.fields\n"))
      << r.err;
  dir.write_file("default.frq", channel_file({{1, "One\n155.000000\n"}}));
  dir.write_file("default.frq.fields", "1 155.0 lockout \"One\"\n2 156.0 lockout \"Two\"\n");
  r = run({"check", "--target", "bc125at"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "tunelog-convert: default.frq.fields: warning: not a fields file (its first line is not \"# TUNELOG "
            "channel fields 1\"): no line of it applied\n");
}

// "Unchanged; nothing written" only where the fields are unchanged too: a
// tone added to a channel of the same name and frequency is written.
TEST_F(FieldsFiles, AnImportThatChangesOnlyFieldsWritesThem) {
  dir.write_file("a.csv", "Location,Name,Frequency\n1,Rpt,146.94\n");
  dir.write_file("b.csv", "Location,Name,Frequency,Tone,cToneFreq\n1,Rpt,146.94,TSQL,123.0\n");
  ASSERT_EQ(run({"import", "chirp", "a.csv", "-o", "x.frq"}).status, 0);
  Result same = run({"import", "chirp", "a.csv", "-o", "x.frq", "--force"});
  EXPECT_TRUE(has(same.err, "x.frq is unchanged; nothing written")) << same.err;
  Result tone = run({"import", "chirp", "b.csv", "-o", "x.frq", "--force"});
  ASSERT_EQ(tone.status, 0) << tone.err;
  EXPECT_FALSE(has(tone.err, "unchanged")) << tone.err;
  EXPECT_EQ(dir.read_file("x.frq.fields"), std::string(kHeader) + "1 146.940002 tone=123.0 \"Rpt\"\n");
  Result again = run({"import", "chirp", "b.csv", "-o", "x.frq", "--force"});
  EXPECT_TRUE(has(again.err, "x.frq is unchanged; nothing written")) << again.err;
  // Into a bank of the list: the same.
  dir.write_file("c.csv", "Location,Name,Frequency,Tone,cToneFreq\n1,Rpt,146.94,TSQL,67.0\n");
  Result bank = run({"import", "chirp", "c.csv", "-o", "x.frq", "--bank", "1"});
  ASSERT_EQ(bank.status, 0) << bank.err;
  EXPECT_FALSE(has(bank.err, "unchanged")) << bank.err;
  EXPECT_EQ(dir.read_file("x.frq.fields"), std::string(kHeader) + "1 146.940002 tone=67.0 \"Rpt\"\n");
  EXPECT_TRUE(has(run({"import", "chirp", "c.csv", "-o", "x.frq", "--bank", "1"}).err, "unchanged"));
}

// A fields file that cannot be written or read is said, and the list is
// not read without it (its fields would be lost on the way).
TEST_F(FieldsFiles, AFieldsFileThatCannotBeWrittenOrReadIsSaid) {
  dir.write_file("rr.csv", kRepeater);
  fs::create_directory(dir.file("club.frq.fields"));
  Result r = run({"import", "rr", "rr.csv", "-o", "club.frq"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(has(r.err, "tunelog-convert: club.frq is written, but its fields are not: club.frq.fields: Is a "
                         "directory\n"))
      << r.err;
  EXPECT_EQ(dir.read_file("club.frq"), channel_file({{1, "MHT RPT\n146.940002\n"}, {2, "FD Disp\n154.429993\n"}}));
  Result e = run({"export", "chirp", "club.frq"});
  EXPECT_EQ(e.status, 1) << e.err;
  EXPECT_EQ(e.out, "");
  EXPECT_TRUE(has(e.err, "tunelog-convert: club.frq.fields: cannot read: ")) << e.err;
}

TEST_F(FieldsFiles, CheckForTheScannerSaysWhichPriorityChannelItKeeps) {
  dir.write_file("default.frq",
                 channel_file({{1, "One\n155.000000\n"}, {2, "Two\n156.000000\n"}, {41, "Three\n157.000000\n"}}));
  dir.write_file("default.frq.fields", std::string(kHeader) +
                                           "2 156.000000 priority \"Two\"\n1 155.000000 priority \"One\"\n"
                                           "41 157.000000 priority \"Three\"\n");
  Result r = run({"check", "--target", "bc125at"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "bank 1: channels 1 and 2 are priority channels; the BC125AT keeps one a bank: channel 1\n");
  EXPECT_EQ(run({"check"}).status, 0);
}

}  // namespace
