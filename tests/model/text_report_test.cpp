// The report as plain text for ordinary printers, and the installed files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "harness/scratch.h"
#include "model/report.h"
#include "output/print.h"

namespace fs = std::filesystem;

namespace {

std::tm wednesday() {
  std::tm t{};
  t.tm_year = 100;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_wday = 3;
  t.tm_hour = 9;
  t.tm_min = 3;
  t.tm_sec = 7;
  return t;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    if (at == std::string::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

std::size_t characters(const std::string& line) {
  std::size_t n = 0;
  for (char c : line)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

void set(int n, const char* name, float freq) {
  std::snprintf(channels[n].name, sizeof channels[n].name, "%s", name);
  channels[n].freq = freq;
}

class TextReport : public ::testing::Test {
 protected:
  void SetUp() override { reset_channels(); }
  void TearDown() override { reset_channels(); }
};

TEST_F(TextReport, FourPagesOfHeadsAndRows) {
  set(1, "County Sheriff", 155.475f);
  set(41, "Caf\x82 \xB0\xB1", 154.43f);
  set(81, "", 0);
  set(400, "Last", 462.5625f);
  const std::string text = report_text(channels, wednesday());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::vector<std::string> pages = split(text, '\f');
  ASSERT_EQ(pages.size(), 4u);

  for (int p = 0; p < 4; ++p) {
    std::vector<std::string> lines = split(pages[p], '\n');
    ASSERT_EQ(lines.back(), "") << "page " << p + 1 << " ends with a line end";
    lines.pop_back();
    // Page line, three empty lines, title and date, (two empty lines),
    // banks, an empty line, 40 rows.
    const std::size_t head = p < 3 ? 9 : 7;
    ASSERT_EQ(lines.size(), head + 40) << "page " << p + 1;
    EXPECT_EQ(lines[0].find_first_not_of(' '), lines[0].find("Page " + std::to_string(p + 1)));
    EXPECT_EQ(lines[0].substr(lines[0].find_first_not_of(' ')), "Page " + std::to_string(p + 1));
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(lines[k], "");
    EXPECT_EQ(lines[4], " TUNELOG Frequency Management Report               Wed Jan 05 09:03:07 2000");
    const std::string& banks = lines[head - 2];
    EXPECT_EQ(lines[head - 1], "");
    if (p < 3) {
      EXPECT_EQ(lines[5], "");
      EXPECT_EQ(lines[6], "");
      for (int b = 3 * p + 1; b <= 3 * p + 3; ++b)
        EXPECT_NE(banks.find("Bank " + std::to_string(b)), std::string::npos) << banks;
    } else {
      EXPECT_EQ(banks, "    Bank 10");
    }
  }

  std::vector<std::string> first = split(pages[0], '\n');
  // "%3d." and the description in 29 columns, a blank, the frequency in 9;
  // three blank columns between the blocks.
  EXPECT_EQ(first[9],
            "  1.County Sheriff" + std::string(11, ' ') + "  155.4750" + "   " +
            " 41.Caf\xC3\xA9 \xE2\x96\x91\xE2\x96\x92" + std::string(18, ' ') + "  154.4300" + "   " +
            " 81." + std::string(25, ' ') + "    0.0000");
  std::vector<std::string> last = split(pages[3], '\n');
  EXPECT_EQ(last[7], "361." + std::string(25, ' ') + "    0.0000");
  EXPECT_EQ(last[46], "400.Last" + std::string(21, ' ') + "  462.5625");
}

TEST_F(TextReport, PlainTextNoWiderThan137Columns) {
  // The widest table: long names, glyphs of control bytes, frequencies of
  // every size.
  const float freqs[] = {0.0f, 1.5f, 99999.9f, 1234567890.0f, -5.25f, 3.0e30f, 1299.9999f};
  for (int n = 1; n <= 400; ++n) {
    char name[30];
    for (int k = 0; k < 25; ++k) name[k] = static_cast<char>(1 + (n * 7 + k * 13) % 254);
    name[25] = 0;
    set(n, name, freqs[n % 7]);
  }
  const std::string text = report_text(channels, wednesday());
  std::size_t widest = 0;
  for (const std::string& page : split(text, '\f'))
    for (const std::string& line : split(page, '\n')) widest = std::max(widest, characters(line));
  EXPECT_LE(widest, 137u);
  EXPECT_GE(widest, 120u);  // three blocks side by side
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(b >= 32 || c == '\n' || c == '\f') << "control byte " << int(b);
    if (b < 32 && c != '\n' && c != '\f') break;
  }
  EXPECT_NE(text.find("1.23e+09"), std::string::npos);
  EXPECT_NE(text.find("3.00e+30"), std::string::npos);
  EXPECT_NE(text.find("   -5.2500"), std::string::npos);
}

// A frequency takes four decimals in its nine columns; one that would need
// more gives them up, then takes an exponent.  The exports' messages show
// the same text, unpadded.
TEST_F(TextReport, FrequencyGivesUpDecimalsThenTakesAnExponent) {
  const struct {
    float mhz;
    const char* shown;
  } cases[] = {
      {154.43f, "154.4300"},         {0.0f, "0.0000"},
      {-5.25f, "-5.2500"},           {-999.9999f, "-999.9999"},      // nine with the sign
      {9999.9999f, "10000"},         {12345.678f, "12346"},          // ten with four decimals
      {-1234.75f, "-1235"},          {99999.9f, "100000"},
      {123456784.0f, "123456784"},   {-123456784.0f, "-1.23e+08"},  // ten without decimals
      {1234567890.0f, "1.23e+09"},   {3.0e30f, "3.00e+30"},
      {-1.0e30f, "-1.00e+30"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(report_mhz(c.mhz), c.shown) << c.mhz;
    set(1, "", c.mhz);
    const std::vector<std::string> lines = split(report_text(channels, wednesday()), '\n');
    ASSERT_GT(lines.size(), 9u);
    // "  1.", the empty description to 29 columns, a blank, then the figure
    // to the right of nine columns.
    std::string field = c.shown;
    field.insert(0, 9 - field.size(), ' ');
    EXPECT_EQ(lines[9].substr(30, 9), field) << c.mhz;
  }
}

// cmake --install with DESTDIR gives both commands, both man pages and the
// sample files.
TEST(Install, BothCommandsManPagesAndSamples) {
  headless::ScratchDir dest("install");
  std::string cmd = "DESTDIR='" + dest.path().string() + "' cmake --install '" TUNELOG_BUILD_DIR
                    "' --prefix /usr/local >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const fs::path root = dest.path() / "usr/local";
  for (const char* bin : {"bin/tunelog", "bin/tunelog-convert"}) {
    EXPECT_TRUE(fs::is_regular_file(root / bin)) << bin;
    EXPECT_NE(fs::status(root / bin).permissions() & fs::perms::owner_exec, fs::perms::none) << bin;
  }
  // The pages as the build filled them in: version and install prefix.
  for (const char* page : {"tunelog.1", "tunelog-convert.1"}) {
    std::string installed = headless::read_file(root / "share/man/man1" / page);
    EXPECT_EQ(installed, headless::read_file(fs::path(TUNELOG_BUILD_DIR) / "man" / page));
    EXPECT_EQ(installed.find("@PROJECT_VERSION@"), std::string::npos) << page;
    EXPECT_EQ(installed.find("@TUNELOG_EXAMPLES_DIR@"), std::string::npos) << page;
  }
  for (const char* sample : {"default.frq", "code.dat"}) {
    std::string installed = headless::read_file(root / "share/doc/tunelog/examples" / sample);
    EXPECT_FALSE(installed.empty()) << sample;
    EXPECT_EQ(installed, headless::read_file(fs::path(TUNELOG_SAMPLES) / sample)) << sample;
  }
}

}  // namespace
