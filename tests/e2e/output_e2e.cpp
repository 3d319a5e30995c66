// The real binary's output paths in the terminal emulator: the printed
// report through an `lp` of the test's own, and the 50-row dual view.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/tunelog_run.h"
#include "e2e/vterm_terminal.h"
#include "harness/report_expected.h"

namespace {

using e2e::Scratch;

// ---------------------------------------------------------------------------
// Printing

// A channel file with descriptions of 0, 13 and 24 characters and
// frequencies of 0, under 1000 and 1000 or more, and what the report prints
// for each of those channels (all others are empty).
struct Named {
  int n;
  const char* name;
  const char* file_freq;    // as the file gives it
  const char* report_freq;  // as the report prints it
};
constexpr Named kNamed[] = {
    {1, "", "154.445", "154.4450"},
    {7, "Airport Tower", "154.445", "154.4450"},
    {41, "Manchester Police Dept 2", "1000", "1000.0000"},
    {200, "Concord Fire", "0", "  0.0000"},
    {365, "Manhattan Ferry", "46.0625", " 46.0625"},
    {400, "Last", "999.9999", "999.9999"},
};

std::string channel_file() {
  std::map<int, std::pair<std::string, std::string>> records;
  for (const Named& c : kNamed) records[c.n] = {c.name, c.file_freq};
  return e2e::channel_file(records);
}

std::string expected_block(int n) {
  for (const Named& c : kNamed)
    if (c.n == n) return report_expected::block_text(n, c.name, c.report_freq);
  return report_expected::empty_block(n);
}

// `bin` first on PATH, or (only_bin) all of it.
e2e::Options with_lp(const Scratch& cwd, const Scratch& bin, bool only_bin = false) {
  e2e::Options o = e2e::tunelog_in(cwd);
  o.env = {{"PATH", only_bin ? bin.path().string() : e2e::path_with(bin)}, {"TZ", "UTC"}};
  return o;
}

TEST(PrintE2E, F1YesSendsTheReportToLpAsARawJob) {
  Scratch dir, bin;
  e2e::install_lp(bin, e2e::lp_keeping_job());
  e2e::write_file(dir.file("default.frq"), channel_file());
  e2e::Terminal t(with_lp(dir, bin));
  ASSERT_TRUE(e2e::to_main_screen(t));
  t.send(e2e::keys::F(3));
  ASSERT_TRUE(t.wait_text("Open default file?")) << t.screen_text();
  t.send("y");
  ASSERT_TRUE(t.wait_row(9, "Airport Tower")) << t.screen_text();
  e2e::settle(t);
  std::string main_screen = t.screen_text();

  ASSERT_NO_FATAL_FAILURE(e2e::print_by_f1(t, bin, expected_block));
  // Back on the main screen, with nothing said.
  ASSERT_TRUE(t.wait_until([&] { return t.screen_text() == main_screen; })) << t.screen_text();

  EXPECT_EQ(e2e::read_file(bin.file("args")), "-s\n-o\nraw\n-t\nTUNELOG\n");
}

TEST(PrintE2E, ASpoolerThatFailsGivesPrinterNotReadyAndNothingOfItsOwnOnTheScreen) {
  struct Case {
    const char* name;
    const char* ending;  // of the lp script; nullptr: no lp on PATH at all
  } cases[] = {
      {"refuses the job", "echo 'lp: No default destination' >&2; exit 1"},
      {"killed by a signal", "echo 'lp: going down' >&2; echo 'lp: on stdout'; kill -9 $$"},
      {"missing", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir, bin;
    if (c.ending) e2e::install_lp(bin, e2e::lp_keeping_job(c.ending));
    e2e::Terminal t(with_lp(dir, bin, c.ending == nullptr));
    ASSERT_TRUE(e2e::to_main_screen(t));
    std::string main_screen = t.screen_text();

    t.send(e2e::keys::F(1));
    ASSERT_TRUE(t.wait_text("Print report to printer?")) << t.screen_text();
    t.send("y");
    ASSERT_TRUE(t.wait_text("Printer not ready")) << t.screen_text();
    if (c.ending) {
      EXPECT_TRUE(e2e::file_exists(bin.file("job")));  // lp did get the job
    }
    e2e::settle(t);
    std::string screen = t.screen_text();
    for (const char* said : {"lp:", "No default destination", "going down", "on stdout"})
      EXPECT_EQ(screen.find(said), std::string::npos) << said << "\n" << screen;

    t.send(" ");
    ASSERT_TRUE(t.wait_until([&] { return t.screen_text() == main_screen; })) << t.screen_text();
    EXPECT_FALSE(t.exited());
  }
}

// ---------------------------------------------------------------------------
// Dual view

constexpr int kLightBlue = 12;  // PC colour 9 on a 16-colour terminal

struct SampleChannel {
  std::string name;
  float freq = 0;
};

// The sample file's channels, channel 1 at index 1: a description line and
// a frequency line each.
std::vector<SampleChannel> sample_channels() {
  std::string text = e2e::read_file(std::string(TUNELOG_SAMPLES) + "/default.frq");
  std::vector<SampleChannel> out(1);
  std::size_t pos = 0;
  while (out.size() <= 400 && pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::size_t freq_end = text.find('\n', end + 1);
    if (end == std::string::npos || freq_end == std::string::npos) break;
    out.push_back(
        {text.substr(pos, end - pos), std::strtof(text.substr(end + 1, freq_end - end - 1).c_str(), nullptr)});
    pos = freq_end + 1;
  }
  return out;
}

// A description's colour as the terminal shows it: the last of the words
// fire (red), police (light blue), nh (green), sheriff (brown) that it
// contains, in that order of the list, else cyan.
int description_colour(const std::string& name) {
  std::string lower;
  for (char ch : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  int colour = 6;
  const std::pair<const char*, int> words[] = {{"fire", 1}, {"police", 12}, {"nh", 2}, {"sheriff", 3}};
  for (const auto& [word, ansi] : words)
    if (lower.find(word) != std::string::npos) colour = ansi;
  return colour;
}

std::string frequency_text(float f) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", static_cast<double>(f));
  return text;
}

std::string trimmed(const std::string& s) {
  std::size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

// The text of cells [from, from + n) of a row.
std::string cells_text(const e2e::Terminal& t, int row, int from, int n) {
  std::string s;
  for (int c = from; c < from + n; ++c) {
    char32_t g = t.glyph(row, c);
    s += g ? e2e::utf8(g) : " ";
  }
  return s;
}

std::string numbered(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%4d.", n);
  return text;
}

// The view of banks `first` and `first + 1` (0-based) on the 50-row screen:
// empty when every cell checked is right, else the first one that is not.
std::string dual_view_mismatch(const e2e::Terminal& t, int first, const std::vector<SampleChannel>& names) {
  if (t.rows() != 50) return "rows " + std::to_string(t.rows());
  struct Corner {
    int row, col;
    char32_t glyph;
  } corners[] = {{0, 0, U'╔'}, {0, 79, U'╗'}, {49, 0, U'╚'}, {49, 79, U'╝'}};
  for (const Corner& c : corners)
    if (t.glyph(c.row, c.col) != c.glyph)
      return "frame corner at row " + std::to_string(c.row) + " col " + std::to_string(c.col);
  for (int r = 1; r < 49; ++r)
    if (t.glyph(r, 0) != U'║' || t.glyph(r, 79) != U'║') return "frame side at row " + std::to_string(r);
  if (cells_text(t, 0, 4, 13) != "DUALVIEW MODE") return "title: " + t.row_text(0);
  std::string left = "BANK " + std::to_string(first + 1), right = "BANK " + std::to_string(first + 2);
  if (cells_text(t, 3, 10, 7) != left + std::string(7 - left.size(), ' ')) return "left heading: " + t.row_text(3);
  if (cells_text(t, 3, 50, 7) != right + std::string(7 - right.size(), ' ')) return "right heading: " + t.row_text(3);
  for (int c : {10, 50})
    for (int k = 0; k < 6; ++k)
      if (!t.cell(3, c + k).fg.is(kLightBlue) || !t.cell(3, c + k).bg.is(0))
        return "heading colour at col " + std::to_string(c + k);
  for (int i = 1; i <= 40; ++i) {
    int row = i + 5;
    int l = 40 * first + i, r = l + 40;
    // Number, description and frequency of each half: the left one from
    // column 1, the right one from column 40; the frequency of the right
    // half is cut at the frame.
    struct Half {
      int n, col, freq_col, freq_width;
    } halves[] = {{l, 1, 32, 8}, {r, 40, 71, 8}};
    for (const Half& h : halves) {
      const SampleChannel& ch = names[static_cast<std::size_t>(h.n)];
      std::string freq = frequency_text(ch.freq).substr(0, static_cast<std::size_t>(h.freq_width));
      if (cells_text(t, row, h.col, 5) != numbered(h.n) || trimmed(cells_text(t, row, h.col + 5, 25)) != ch.name ||
          trimmed(cells_text(t, row, h.freq_col, h.freq_width)) != freq)
        return "row " + std::to_string(row) + ": " + t.row_text(row);
      for (int k = 0; k < static_cast<int>(ch.name.size()); ++k)
        if (!t.cell(row, h.col + 5 + k).fg.is(description_colour(ch.name)) || !t.cell(row, h.col + 5 + k).bg.is(0))
          return "row " + std::to_string(row) + " col " + std::to_string(h.col + 5 + k) + ": colour of " + ch.name;
    }
  }
  // Nothing above the headings but the title; nothing below the last channel row.
  for (int row : {1, 2, 4, 5, 46, 47, 48})
    if (trimmed(cells_text(t, row, 1, 78)) != "")
      return "row " + std::to_string(row) + " not empty: " + t.row_text(row);
  return "";
}

// Loads the sample file with F3 y.
::testing::AssertionResult load_sample(e2e::Terminal& t, const std::vector<SampleChannel>& names) {
  t.send(e2e::keys::F(3));
  if (!t.wait_text("Open default file?")) return ::testing::AssertionFailure() << t.screen_text();
  t.send("y");
  if (!t.wait_row(3, names[1].name) || !t.wait_row(22, names[40].name))
    return ::testing::AssertionFailure() << t.screen_text();
  e2e::settle(t);
  return ::testing::AssertionSuccess();
}

TEST(DualViewE2E, At80x25TheViewAsksFor50RowsAndGivesThemBack) {
  Scratch dir;
  dir.copy_sample("default.frq");
  std::vector<SampleChannel> names = sample_channels();
  ASSERT_EQ(names.size(), 401u);
  e2e::Terminal t(e2e::tunelog_in(dir));
  ASSERT_TRUE(e2e::to_main_screen(t));
  ASSERT_TRUE(load_sample(t, names));
  e2e::Snapshot main_screen = e2e::snapshot(t);
  ASSERT_TRUE(t.size_requests().empty());

  t.send(e2e::keys::F(4));
  ASSERT_TRUE(t.wait_until([&] { return t.rows() == 50 && t.row_text(0).find("DUALVIEW MODE") != std::string::npos; }))
      << t.screen_text();
  ASSERT_EQ(t.size_requests().size(), 1u);
  EXPECT_EQ(t.size_requests()[0], std::make_pair(50, 80));
  ASSERT_TRUE(t.wait_until([&] { return dual_view_mismatch(t, 0, names).empty(); })) << dual_view_mismatch(t, 0, names);

  t.send(e2e::keys::kPgDn);
  ASSERT_TRUE(t.wait_until([&] { return dual_view_mismatch(t, 2, names).empty(); })) << dual_view_mismatch(t, 2, names);
  // Back past bank 1 wraps round to banks 9 and 10.
  t.send(std::string(e2e::keys::kPgUp) + e2e::keys::kPgUp);
  ASSERT_TRUE(t.wait_until([&] { return dual_view_mismatch(t, 8, names).empty(); })) << dual_view_mismatch(t, 8, names);

  t.send(e2e::keys::kEsc);
  ASSERT_TRUE(t.wait_until([&] { return t.rows() == 25 && t.row_text(0).find("Bank  1") != std::string::npos; }))
      << t.screen_text();
  ASSERT_EQ(t.size_requests().size(), 2u);
  EXPECT_EQ(t.size_requests()[1], std::make_pair(25, 80));
  // The main screen whole again: frame, title, list, key bar and the bar.
  ASSERT_TRUE(t.wait_until([&] { return e2e::compare(e2e::snapshot(t), main_screen) == "equal"; }))
      << e2e::compare(e2e::snapshot(t), main_screen) << "\n"
      << t.screen_text();
  EXPECT_FALSE(t.exited());
}

TEST(DualViewE2E, StartedAt80x50ItAsksForNothing) {
  Scratch dir;
  dir.copy_sample("default.frq");
  std::vector<SampleChannel> names = sample_channels();
  ASSERT_GE(names.size(), 161u);
  e2e::Options o = e2e::tunelog_in(dir);
  o.rows = 50;
  e2e::Terminal t(o);
  ASSERT_TRUE(e2e::to_main_screen(t));
  ASSERT_TRUE(load_sample(t, names));
  e2e::Snapshot main_screen = e2e::snapshot(t);
  std::string main_text = t.screen_text();

  t.send(e2e::keys::F(4));
  ASSERT_TRUE(t.wait_until([&] { return dual_view_mismatch(t, 0, names).empty(); })) << dual_view_mismatch(t, 0, names);
  t.send(e2e::keys::kEsc);
  ASSERT_TRUE(t.wait_until([&] { return e2e::compare(e2e::snapshot(t), main_screen) == "equal"; }))
      << e2e::compare(e2e::snapshot(t), main_screen) << "\n"
      << t.screen_text();
  EXPECT_TRUE(t.size_requests().empty());
  EXPECT_EQ(t.rows(), 50);

  // The right button leaves too, pressed anywhere on the 50 rows.
  t.send(e2e::keys::F(4));
  ASSERT_TRUE(t.wait_until([&] { return dual_view_mismatch(t, 0, names).empty(); })) << dual_view_mismatch(t, 0, names);
  t.send(e2e::keys::mouse_press(20, 44, 2) + e2e::keys::mouse_release(20, 44, 2));
  ASSERT_TRUE(t.wait_until([&] { return t.row_text(0).find("Bank  1") != std::string::npos; })) << t.screen_text();
  e2e::settle(t);
  EXPECT_EQ(t.screen_text(), main_text);
  EXPECT_FALSE(t.exited());
}

TEST(DualViewE2E, AFrequencyOf1000OrMoreOnTheRightIsCutAtTheFrame) {
  Scratch dir;
  e2e::write_file(dir.file("default.frq"), channel_file());
  std::vector<SampleChannel> chosen(401);
  for (const Named& c : kNamed) chosen[static_cast<std::size_t>(c.n)] = {c.name, std::strtof(c.file_freq, nullptr)};
  e2e::Terminal t(e2e::tunelog_in(dir));
  ASSERT_TRUE(e2e::to_main_screen(t));
  t.send(e2e::keys::F(3));
  ASSERT_TRUE(t.wait_text("Open default file?")) << t.screen_text();
  t.send("y");
  ASSERT_TRUE(t.wait_row(9, "Airport Tower")) << t.screen_text();

  t.send(e2e::keys::F(4));
  ASSERT_TRUE(t.wait_until([&] { return dual_view_mismatch(t, 0, chosen).empty(); }))
      << dual_view_mismatch(t, 0, chosen);
  // Channel 41 on the first row of the right half.
  EXPECT_EQ(cells_text(t, 6, 71, 9), "1000.000║");
}

TEST(DualViewE2E, AWiderTerminalKeepsItsWidthAndGetsItsOwnSizeBack) {
  Scratch dir;
  e2e::Options o = e2e::tunelog_in(dir);
  o.rows = 30;
  o.cols = 100;
  e2e::Terminal t(o);
  ASSERT_TRUE(e2e::to_main_screen(t));
  std::string main_text = t.screen_text();

  t.send(e2e::keys::F(4));
  ASSERT_TRUE(t.wait_until([&] { return t.rows() == 50 && t.row_text(0).find("DUALVIEW MODE") != std::string::npos; }))
      << t.screen_text();
  EXPECT_EQ(t.cols(), 100);
  t.send(e2e::keys::kEsc);
  ASSERT_TRUE(t.wait_until([&] { return t.rows() == 30 && t.row_text(0).find("Bank  1") != std::string::npos; }))
      << t.screen_text();
  e2e::settle(t);
  EXPECT_EQ(t.screen_text(), main_text);
  ASSERT_EQ(t.size_requests().size(), 2u);
  EXPECT_EQ(t.size_requests()[0], std::make_pair(50, 100));
  EXPECT_EQ(t.size_requests()[1], std::make_pair(30, 100));
}

TEST(DualViewE2E, ATerminalThatKeeps25RowsGetsTheNoticeAndEscStillLeaves) {
  Scratch dir;
  e2e::Options o = e2e::tunelog_in(dir);
  o.honour_resize = false;
  e2e::Terminal t(o);
  ASSERT_TRUE(e2e::to_main_screen(t));
  e2e::Snapshot main_screen = e2e::snapshot(t);

  t.send(e2e::keys::F(4));
  ASSERT_TRUE(t.wait_row(0, "TUNELOG needs a terminal of 80 x 48.")) << t.screen_text();
  EXPECT_TRUE(t.wait_row(1, "This one is 80 x 25."));
  EXPECT_EQ(t.screen_text().find("DUALVIEW"), std::string::npos);
  EXPECT_EQ(t.rows(), 25);
  ASSERT_FALSE(t.size_requests().empty());
  EXPECT_EQ(t.size_requests()[0], std::make_pair(50, 80));

  t.send(e2e::keys::kEsc);
  ASSERT_TRUE(t.wait_until([&] { return e2e::compare(e2e::snapshot(t), main_screen) == "equal"; }))
      << e2e::compare(e2e::snapshot(t), main_screen) << "\n"
      << t.screen_text();
  EXPECT_FALSE(t.exited());
}

TEST(DualViewE2E, MadeLargeEnoughByHandTheNoticeGivesWayToTheWholeView) {
  Scratch dir;
  dir.copy_sample("default.frq");
  std::vector<SampleChannel> names = sample_channels();
  e2e::Options o = e2e::tunelog_in(dir);
  o.honour_resize = false;
  e2e::Terminal t(o);
  ASSERT_TRUE(e2e::to_main_screen(t));
  ASSERT_TRUE(load_sample(t, names));
  std::string main_text = t.screen_text();

  t.send(e2e::keys::F(4));
  ASSERT_TRUE(t.wait_row(0, "TUNELOG needs a terminal of 80 x 48.")) << t.screen_text();
  t.send(e2e::keys::kPgDn);  // keys still work behind the notice
  e2e::settle(t);
  t.resize(50, 80);
  ASSERT_TRUE(t.wait_until([&] { return dual_view_mismatch(t, 2, names).empty(); })) << dual_view_mismatch(t, 2, names);
  // Smaller again while the view is open: the notice once more.
  t.resize(40, 80);
  ASSERT_TRUE(t.wait_row(0, "TUNELOG needs a terminal of 80 x 48.")) << t.screen_text();
  EXPECT_TRUE(t.wait_row(1, "This one is 80 x 40."));
  t.resize(50, 80);
  ASSERT_TRUE(t.wait_until([&] { return dual_view_mismatch(t, 2, names).empty(); })) << dual_view_mismatch(t, 2, names);

  t.send(e2e::keys::kEsc);
  ASSERT_TRUE(t.wait_until([&] { return t.row_text(0).find("Bank  1") != std::string::npos; })) << t.screen_text();
  e2e::settle(t);
  // The 25-row screen in the top rows of the 50-row terminal.
  std::vector<std::string> main_rows;
  for (std::size_t from = 0;;) {
    std::size_t end = main_text.find('\n', from);
    main_rows.push_back(main_text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  ASSERT_EQ(main_rows.size(), 25u);
  ASSERT_EQ(t.rows(), 50);
  for (int r = 0; r < 50; ++r)
    EXPECT_EQ(t.row_text(r), r < 25 ? main_rows[static_cast<std::size_t>(r)] : "") << "row " << r;
  // It asked for the size it had before the view.
  ASSERT_FALSE(t.size_requests().empty());
  EXPECT_EQ(t.size_requests().back(), std::make_pair(25, 80));
}

}  // namespace
