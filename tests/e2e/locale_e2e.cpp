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
#include "report_expected.h"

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
  std::map<int, const Named*> by_number;
  for (const Named& c : kNamed) by_number[c.n] = &c;
  std::string s;
  for (int n = 1; n <= 400; ++n) {
    auto it = by_number.find(n);
    if (it == by_number.end()) s += "\n0.000000\n";
    else s += std::string(it->second->name) + "\n" + (saved ? it->second->saved : it->second->file_freq) + "\n";
  }
  return s;
}

// `bin` (with the stand-in lp) first on PATH, the comma locale for
// everything, and UTC for the report's date.
e2e::Options in_comma_locale(const Scratch& cwd, const Scratch& bin) {
  e2e::Options o = e2e::tunelog_in(cwd);
  o.lang = kCommaLocale;
  const char* path = std::getenv("PATH");
  o.env = {{"LC_ALL", kCommaLocale},
           {"LOCPATH", comma_locale().dir.path().string()},
           {"PATH", bin.path().string() + ":" + (path ? path : "/usr/bin:/bin")},
           {"TZ", "UTC"}};
  return o;
}

// An lp that keeps its input in the file "job" next to it.
void install_lp(const Scratch& bin) {
  bin.write_file("lp",
            "#!/bin/sh\n"
            "cat > \"" + bin.file("job.part").string() + "\"\n"
            "mv \"" + bin.file("job.part").string() + "\" \"" + bin.file("job").string() + "\"\n",
            true);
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

// The report's date line for a moment, with the English names it always uses.
std::string date_line(std::time_t t) {
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y\n", &utc);
  return text;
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
  install_lp(bin);
  dir.write_file("default.frq", channel_file());
  e2e::Terminal t(in_comma_locale(dir, bin));
  ASSERT_TRUE(loaded(t));

  std::time_t t0 = std::time(nullptr);
  t.send(e2e::keys::F(1));
  ASSERT_TRUE(t.wait_text("Print report to printer?")) << t.screen_text();
  t.send("y");
  struct stat st;
  ASSERT_TRUE(t.wait_until([&] { return stat(bin.file("job").string().c_str(), &st) == 0; })) << t.screen_text();
  std::time_t t1 = std::time(nullptr);

  std::string got = bin.read_file("job");
  std::string before_date = report_expected::heading(1, "");
  ASSERT_GT(got.size(), before_date.size() + 25);
  ASSERT_EQ(got.substr(0, before_date.size()), before_date);
  std::string date = got.substr(before_date.size(), 25);
  bool in_window = false;
  for (std::time_t s = t0; s <= t1; ++s) in_window = in_window || date == date_line(s);
  ASSERT_TRUE(in_window) << "date " << testing::PrintToString(date) << " not within " << date_line(t0) << " to "
                         << date_line(t1);

  std::string want = report_expected::stream(expected_block, date);
  EXPECT_EQ(report_expected::first_difference(got, want), "equal");
  EXPECT_EQ(got.size(), want.size());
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
