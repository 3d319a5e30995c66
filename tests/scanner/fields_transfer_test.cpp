// The channels' fields on the scanner line: an upload sends each channel's
// mode, tone, delay, lockout and priority, an unchanged one writes nothing,
// a download writes them beside the list, and a bank's second priority
// channel is said.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/cli.h"
#include "harness/channel_file.h"
#include "harness/command_output.h"
#include "harness/scratch.h"
#include "harness/standin_scanner.h"
#include "model/chanfile.h"
#include "model/fields.h"
#include "scanner/session.h"

namespace fs = std::filesystem;
using standin::filled;

namespace {

using Result = harness::CommandResult;
using harness::channel_file;

Result run(const std::string& command, std::vector<std::string> args) {
  scanner::ScannerSetup setup;
  setup.deadline_ms = 300;
  setup.sysfs = "/nonexistent";
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::vector<const char*> argv = {"tunelog-convert", command.c_str()};
  for (const std::string& a : args) argv.push_back(a.c_str());
  Result r;
  r.status = convert::run(static_cast<int>(argv.size()), argv.data(), nullptr, out, err, setup);
  r.out = harness::read_back(out);
  r.err = harness::read_back(err);
  std::fclose(out);
  std::fclose(err);
  return r;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* const kHeader = "# TUNELOG channel fields 1\n# channel frequency fields \"description\"\n";

class FieldsOnTheScanner : public ::testing::Test {
 protected:
  scratch::ScratchDir dir{"fields-scanner", scratch::ScratchDir::Cwd::Enter};
  standin::Scanner scanner;

  Result upload(std::vector<std::string> args = {}) {
    args.push_back("--port");
    args.push_back(scanner.port());
    return run("upload", args);
  }
  Result download(std::vector<std::string> args = {}) {
    args.push_back("--port");
    args.push_back(scanner.port());
    return run("download", args);
  }
  std::vector<std::string> writes() {
    std::vector<std::string> w;
    for (const std::string& c : scanner.commands())
      if (c.rfind("DCH,", 0) == 0 || (c.rfind("CIN,", 0) == 0 && std::count(c.begin(), c.end(), ',') > 1))
        w.push_back(c);
    return w;
  }
};

// A RadioReference repeater with a 123.0 PL, imported, its bank sorted and
// saved (the list and its fields file, as F2 writes them), loaded back and
// uploaded: the scanner holds CTCSS 123.0 and FM; CHIRP's file has TSQL.
TEST_F(FieldsOnTheScanner, ARepeatersToneReachesTheScannerAndChirp) {
  dir.write_file("rr.csv",
                 "Frequency Output,Frequency Input,FCC Callsign,Agency/Category,Description,Alpha Tag,PL Output "
                 "Tone,PL Input Tone,Mode,Class Station Code,Tag\n"
                 "154.43000,,KDS123,Fire Department,Fire Dispatch,Zulu Fire,CSQ,CSQ,FMN,BM,Fire\n"
                 "146.94000,146.34000,W1ABC,Ham Radio,Club Repeater,MHT RPT,123.0 PL,123.0 PL,FM,RM,Ham\n");
  Result imp = run("import", {"rr", "rr.csv", "-o", "default.frq"});
  ASSERT_EQ(imp.status, 0) << imp.err;

  // Loaded, sorted (the repeater moves to channel 1), saved, loaded again.
  std::array<CHANNEL, model::kTableSize> t{};
  const std::string list = dir.read_file("default.frq");
  load_channels(list.data(), list.size(), t);
  ASSERT_EQ(model::read_fields(dir.read_file("default.frq.fields"), t).applied, 2);
  std::swap(t[1], t[2]);
  dir.write_file("default.frq", channel_file_bytes(t));
  dir.write_file("default.frq.fields", model::fields_bytes(t));
  std::array<CHANNEL, model::kTableSize> again{};
  load_channels(channel_file_bytes(t).data(), channel_file_bytes(t).size(), again);
  const model::FieldsRead read = model::read_fields(dir.read_file("default.frq.fields"), again);
  EXPECT_TRUE(read.aside.empty());
  EXPECT_EQ(again[1].fields, t[1].fields);

  Result up = upload();
  ASSERT_EQ(up.status, 0) << up.err;
  EXPECT_EQ(scanner.memory[1], filled("MHT RPT", 1469400, "FM", 82));
  EXPECT_EQ(scanner.memory[2], filled("Zulu Fire", 1544300, "NFM", 0));
  EXPECT_EQ(writes(),
            (std::vector<std::string>{"CIN,1,MHT RPT,01469400,FM,82,2,0,0", "CIN,2,Zulu Fire,01544300,NFM,0,2,0,0"}));

  Result chirp = run("export", {"chirp"});
  EXPECT_TRUE(has(chirp.out, "\r\n1,MHT RPT,146.940000,,0.000000,TSQL,123.0,123.0,023,NN,023,Tone->Tone,FM,"))
      << chirp.out;

  // Unchanged: nothing written.
  scanner.clear_commands();
  Result same = upload();
  ASSERT_EQ(same.status, 0) << same.err;
  EXPECT_TRUE(writes().empty());
  EXPECT_TRUE(has(same.err, "written 0, deleted 0, unchanged 400")) << same.err;
}

// Every kind of tone, each delay kind, lockout, priority: sent as they
// are, read back alike, and a second upload writes nothing.  Only the
// channel's own fields change what is compared: a channel without fields
// keeps what the scanner holds while its frequency stays.
TEST_F(FieldsOnTheScanner, EveryFieldIsSentAndAnUnchangedUploadWritesNothing) {
  scanner.memory[3] = filled("Kept", 1550000, "NFM", 100, 4, 1, 0);  // the user's own settings
  scanner.memory[4] = filled("Retuned", 1560000, "AM", 100, 4, 1, 0);
  dir.write_file("default.frq", channel_file({{1, "A\n146.940000\n"},
                                              {2, "B\n453.125000\n"},
                                              {3, "Kept\n155.000000\n"},
                                              {4, "Retuned\n156.500000\n"},
                                              {5, "C\n162.550000\n"},
                                              {6, "D\n27.185000\n"},
                                              {7, "E\n460.000000\n"},
                                              {8, "F\n462.550000\n"}}));
  dir.write_file("default.frq.fields", std::string(kHeader) +
                                           "1 146.94 mod=FM tone=67.0 \"A\"\n"
                                           "2 453.125 mod=NFM tone=DCS754 lockout \"B\"\n"
                                           "5 162.55 mod=AM tone=search delay=-10 \"C\"\n"
                                           "6 27.185 tone=notone delay=0 priority \"D\"\n"
                                           "7 460 tone=254.1 delay=5 \"E\"\n"
                                           "8 462.55 tone=DCS023 delay=-5 \"F\"\n");
  Result up = upload();
  ASSERT_EQ(up.status, 0) << up.err;
  EXPECT_EQ(up.err.find("differences read back"), std::string::npos) << up.err;
  EXPECT_EQ(scanner.memory[1], filled("A", 1469400, "FM", 64));
  EXPECT_EQ(scanner.memory[2], filled("B", 4531250, "NFM", 231, 2, 1));
  EXPECT_EQ(scanner.memory[3], filled("Kept", 1550000, "NFM", 100, 4, 1, 0));  // not written
  EXPECT_EQ(scanner.memory[4], filled("Retuned", 1565000));                    // a new channel: the defaults
  EXPECT_EQ(scanner.memory[5], filled("C", 1625500, "AM", 127, -10));
  EXPECT_EQ(scanner.memory[6], filled("D", 271850, "AUTO", 240, 0, 0, 1));
  EXPECT_EQ(scanner.memory[7], filled("E", 4600000, "AUTO", 113, 5));
  EXPECT_EQ(scanner.memory[8], filled("F", 4625500, "AUTO", 128, -5));
  for (const std::string& w : writes()) EXPECT_NE(w.rfind("CIN,3,", 0), 0u) << w;

  // A tone changed on the scanner is put back; then nothing more.
  scanner.memory[1].tone = 65;
  scanner.clear_commands();
  Result fix = upload({"--dry-run"});
  EXPECT_TRUE(has(fix.err,
                  "channel 1 (scanner 1): would write \"A\" 146.9400 MHz, FM, CTCSS 67.0 (now \"A\" "
                  "146.9400 MHz, FM, CTCSS 69.3)\n"))
      << fix.err;
  EXPECT_TRUE(writes().empty());
  fix = upload();
  EXPECT_EQ(writes(), std::vector<std::string>{"CIN,1,A,01469400,FM,64,2,0,0"});
  scanner.clear_commands();
  Result same = upload();
  ASSERT_EQ(same.status, 0) << same.err;
  EXPECT_TRUE(writes().empty());
}

// Download writes the fields beside the list, and the list with them goes
// back unchanged.
TEST_F(FieldsOnTheScanner, DownloadWritesTheFieldsBesideTheList) {
  scanner.memory[1] = filled("Rpt", 1469400, "FM", 82, 2, 0, 1);
  scanner.memory[2] = filled("Plain", 1544300);
  scanner.memory[53] = filled("Locked", 1550000, "NFM", 130, -5, 1, 0);
  Result down = download({"-o", "scanner.frq"});
  ASSERT_EQ(down.status, 0) << down.err;
  EXPECT_EQ(dir.read_file("scanner.frq.fields"), std::string(kHeader) +
                                                     "1 146.940002 mod=FM tone=123.0 priority \"Rpt\"\n"
                                                     "43 155.000000 mod=NFM tone=DCS026 delay=-5 lockout \"Locked\"\n");
  scanner.clear_commands();
  Result up = upload({"scanner.frq"});
  ASSERT_EQ(up.status, 0) << up.err;
  EXPECT_TRUE(writes().empty());

  // The same again leaves both files alone; a tone set on the scanner
  // meanwhile is written, though the list's bytes are the same.
  Result same = download({"-o", "scanner.frq", "--force"});
  EXPECT_TRUE(has(same.err, "scanner.frq is unchanged; nothing written")) << same.err;
  scanner.memory[2].tone = 70;
  Result tone = download({"-o", "scanner.frq", "--force"});
  ASSERT_EQ(tone.status, 0) << tone.err;
  EXPECT_FALSE(has(tone.err, "unchanged")) << tone.err;
  EXPECT_TRUE(has(dir.read_file("scanner.frq.fields"), "\n2 154.429993 tone=82.5 \"Plain\"\n"));

  // A scanner whose channels have only the defaults gives no fields file.
  scanner.memory[1] = filled("Rpt", 1469400);
  scanner.memory[2] = filled("Plain", 1544300);
  scanner.memory[53] = standin::Channel{};
  down = download({"-o", "plain.frq"});
  ASSERT_EQ(down.status, 0) << down.err;
  EXPECT_FALSE(fs::exists(dir.file("plain.frq.fields")));
}

// The list marks two priority channels in bank 1: the scanner keeps one a
// bank, and the dry run and the upload say which; the first is sent as
// one, the second without.
TEST_F(FieldsOnTheScanner, TwoPriorityChannelsInABankAreSaid) {
  dir.write_file("default.frq",
                 channel_file({{1, "One\n155.000000\n"}, {7, "Seven\n156.000000\n"}, {41, "Other\n157.000000\n"}}));
  dir.write_file("default.frq.fields", std::string(kHeader) +
                                           "7 156.000000 priority \"Seven\"\n1 155.000000 priority \"One\"\n"
                                           "41 157.000000 priority \"Other\"\n");
  const std::string said =
      "tunelog-convert: bank 1: channels 1 and 7 are priority channels; the BC125AT keeps one a bank: channel 1\n";
  Result dry = upload({"--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_TRUE(has(dry.err, said)) << dry.err;
  EXPECT_TRUE(writes().empty());
  Result up = upload();
  ASSERT_EQ(up.status, 0) << up.err;
  EXPECT_TRUE(has(up.err, said)) << up.err;
  EXPECT_EQ(scanner.memory[1].priority, 1);
  EXPECT_EQ(scanner.memory[7].priority, 0);
  EXPECT_EQ(scanner.memory[51].priority, 1);
  scanner.clear_commands();
  EXPECT_EQ(upload().status, 0);
  EXPECT_TRUE(writes().empty());
}

}  // namespace
