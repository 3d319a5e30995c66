// The real binary under a locale whose decimal separator is a comma
// (de_DE.UTF-8): the characters follow the locale, but every number the
// program writes, on the screen and to the printer, keeps its full stop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include "e2e/tunelog_run.h"
#include "e2e/vterm_terminal.h"
#include "harness/report_expected.h"

namespace {

using e2e::Scratch;

constexpr const char* kCommaLocale = "de_DE.UTF-8";

// Output of a shell command, and its exit status.
std::string run(const std::string& command, int& status) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) {
    status = -1;
    return out;
  }
  char buf[512];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int raw = pclose(p);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

// de_DE.UTF-8 compiled with localedef into a directory of the tests' own,
// for LOCPATH; nothing outside it is touched.  `error` is empty when the
// locale is there and really has a comma as its decimal point.
struct CompiledLocale {
  CompiledLocale() {
    int status = 0;
    std::string out = run("localedef -i de_DE -f UTF-8 '" + dir.file(kCommaLocale).string() + "'", status);
    struct stat st;
    if (stat((dir.file(kCommaLocale).string() + "/LC_NUMERIC").c_str(), &st) != 0) {
      error = "localedef made no locale (Debian package `locales` needed), status " + std::to_string(status) +
              ":\n" + out;
      return;
    }
    std::string point =
        run("LOCPATH='" + dir.path().string() + "' LC_ALL=" + kCommaLocale + " locale decimal_point", status);
    if (status != 0 || point != ",\n") error = "the compiled locale's decimal point is not a comma: " + point;
  }
  Scratch dir;
  std::string error;
};

const CompiledLocale& comma_locale() {
  static const CompiledLocale compiled;
  return compiled;
}

// A channel file: every channel 0 but those below, whose frequencies have
// fractions (and one of 1000 or more, which the right half of the dual view
// cuts at the frame).
struct Named {
  int n;
  const char* name;
  const char* file_freq;  // as the file gives it
  const char* shown;      // as "%4.4f" writes it
  const char* saved;      // as F2 writes it: "%f" of the single-precision value
};
constexpr Named kNamed[] = {
    {1, "Airport Tower", "154.445", "154.4450", "154.445007"},
    {7, "Concord Fire", "46.0625", "46.0625", "46.062500"},
    {41, "Manchester Police Dept 2", "1000.5", "1000.5000", "1000.500000"},
    {52, "Manhattan Ferry", "156.8", "156.8000", "156.800003"},
    {400, "Last", "999.9999", "999.9999", "999.999878"},
};

// The file as written (`saved`) or as read (the file's own forms).
std::string channel_file(bool saved = false) {
  std::map<int, std::pair<std::string, std::string>> records;
  for (const Named& c : kNamed) records[c.n] = {c.name, saved ? c.saved : c.file_freq};
  return e2e::channel_file(records);
}

// `bin` (with the stand-in lp) first on PATH, the comma locale for
// everything, and UTC for the report's date.
e2e::Options in_comma_locale(const Scratch& cwd, const Scratch& bin) {
  e2e::Options o = e2e::tunelog_in(cwd);
  o.lang = kCommaLocale;
  o.env = {{"LC_ALL", kCommaLocale},
           {"LOCPATH", comma_locale().dir.path().string()},
           {"PATH", e2e::path_with(bin)},
           {"TZ", "UTC"}};
  return o;
}

// Starts the program on the channel file above and takes it to the main
// screen with the file loaded (F3, y).
::testing::AssertionResult loaded(e2e::Terminal& t) {
  if (!e2e::reach_main_screen(t)) return ::testing::AssertionFailure() << "no main screen:\n" << t.screen_text();
  t.send(e2e::keys::F(3));
  if (!t.wait_text("Open default file?")) return ::testing::AssertionFailure() << t.screen_text();
  t.send("y");
  if (!t.wait_row(3, "Airport Tower")) return ::testing::AssertionFailure() << t.screen_text();
  e2e::settle(t);
  return ::testing::AssertionSuccess();
}

std::string expected_block(int n) {
  for (const Named& c : kNamed) {
    if (c.n != n) continue;
    std::string freq = c.shown;
    return report_expected::block_text(n, c.name, std::string(freq.size() < 8 ? 8 - freq.size() : 0, ' ') + freq);
  }
  return report_expected::empty_block(n);
}

TEST(LocaleE2E, TheScreensWriteFrequenciesWithAFullStop) {
  ASSERT_EQ(comma_locale().error, "");
  Scratch dir, bin;
  dir.write_file("default.frq", channel_file());
  e2e::Terminal t(in_comma_locale(dir, bin));
  // The whole main screen, its frame in double lines: the characters do
  // follow the locale's UTF-8.
  ASSERT_TRUE(loaded(t));
  EXPECT_NE(t.row_text(3).find("154.4450"), std::string::npos) << t.row_text(3);
  EXPECT_EQ(t.screen_text().find(','), std::string::npos) << t.screen_text();

  // Search: each channel found is named with the frequency.
  t.send(e2e::keys::F(7));
  ASSERT_TRUE(t.wait_text("Enter frequency:")) << t.screen_text();
  t.send("156.8");
  t.send(e2e::keys::kEnter);
  ASSERT_TRUE(t.wait_text("156.8000 is Channel# 52")) << t.screen_text();
  t.send(" ");
  ASSERT_TRUE(t.wait_text("End of Search")) << t.screen_text();
  t.send(" ");
  ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t); })) << t.screen_text();

  // The dual view of banks 1 and 2: each frequency from column 32 of the
  // left half and column 71 of the right one, 8 columns shown.
  t.send(e2e::keys::F(4));
  ASSERT_TRUE(t.wait_until([&] { return e2e::dual_view(t); })) << t.screen_text();
  e2e::settle(t);
  struct Shown {
    int row, col;
    const char* text;
  } shown[] = {
      {6, 32, "154.4450"},   // channel 1
      {12, 32, "46.0625 "},  // channel 7
      {45, 32, "0.0000  "},  // channel 40
      {6, 71, "1000.500"},   // channel 41, cut at the frame
      {17, 71, "156.8000"},  // channel 52
      {45, 71, "0.0000  "},  // channel 80
  };
  for (const Shown& s : shown) EXPECT_EQ(e2e::cells(t, s.row, s.col, 8), s.text) << t.row_text(s.row);
  EXPECT_EQ(t.screen_text().find(','), std::string::npos) << t.screen_text();
  t.send(e2e::keys::kEsc);
  ASSERT_TRUE(t.wait_until([&] { return e2e::main_screen(t); })) << t.screen_text();
  EXPECT_FALSE(t.exited());
}

TEST(LocaleE2E, TheReportWritesFrequenciesWithAFullStop) {
  ASSERT_EQ(comma_locale().error, "");
  Scratch dir, bin;
  e2e::install_lp(bin, e2e::lp_keeping_job());
  dir.write_file("default.frq", channel_file());
  e2e::Terminal t(in_comma_locale(dir, bin));
  ASSERT_TRUE(loaded(t));

  std::string got;
  ASSERT_NO_FATAL_FAILURE(e2e::print_by_f1(t, bin, expected_block, &got));
  EXPECT_EQ(got.find(','), std::string::npos);
}

TEST(LocaleE2E, F2SavesFrequenciesWithAFullStop) {
  ASSERT_EQ(comma_locale().error, "");
  Scratch dir, bin;
  dir.write_file("default.frq", channel_file());
  e2e::Terminal t(in_comma_locale(dir, bin));
  ASSERT_TRUE(loaded(t));
  t.send(e2e::keys::F(2));
  ASSERT_TRUE(t.wait_text("Overwrite existing file?")) << t.screen_text();
  t.send("y");
  ASSERT_TRUE(t.wait_text("File saved as default")) << t.screen_text();
  EXPECT_EQ(report_expected::first_difference(dir.read_file("default.frq"), channel_file(true)), "equal");
}

}  // namespace
