// The printed report: the byte stream of the four pages, the date text and
// what F1 sends (or does not send) to the printer.
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "bank/bank.h"
#include "harness/headless.h"
#include "model/report.h"
#include "output/print.h"
#include "platform/printer.h"
#include "harness/report_expected.h"

namespace {

using report_expected::kDC2;
using report_expected::kSI;

// tm counts years from 1900 and months from 0. The weekday is filled in by hand because no mktime
// runs here to work it out. kDate below is the text of this same moment, so the two must change
// together.
std::tm fixed_time() {
  std::tm t{};
  t.tm_year = 2000 - 1900;
  t.tm_mon = 0;  // January
  t.tm_mday = 5;
  t.tm_wday = 3;  // Wednesday
  t.tm_hour = 9;
  t.tm_min = 3;
  t.tm_sec = 7;
  return t;
}

// memcpy bounded by the field size lets a name fill the field to its last byte with no NUL after
// it, which channel 120 needs. A copy that always ends in NUL would lose that case.
void set_channel(int n, const char* name, float freq) {
  std::memset(channels[n].name, 0, sizeof channels[n].name);
  std::memcpy(channels[n].name, name, std::min(std::strlen(name), sizeof channels[n].name));
  channels[n].freq = freq;
}

// Blocks written out from the rules: "%3d.", the description, blanks up to
// 28 columns, TAB, the frequency in at least 8 columns with 4 decimals, TAB,
// a blank.  Channels the table below does not name are empty with 0.
std::string block(int n) {
  std::string num = (n < 10 ? "  " : n < 100 ? " " : "") + std::to_string(n) + ".";
  switch (n) {
    case 7:  // 13 characters
      // The 28 columns include the four characters of the number: 4 + 13 + 11 = 28.
      return "  7.Airport Tower" + std::string(11, ' ') + "\t154.4450\t ";
    case 41:  // 24 characters: no blanks
      return " 41.Manchester Police Dept 2\t1000.0000\t ";
    case 81:  // 29 characters, the most the field holds with its NUL
      // The number and 29 characters already pass column 28, so no blanks follow and nothing is
      // cut. The frequency likewise outgrows its 8 columns, which are a minimum.
      return " 81.Hillsborough County Fire 1234\t12345.5000\t ";
    case 120:  // all 30 bytes used, no NUL: the field ends the text
      return "120.Concord NH Sheriff Dispatch 12\t  0.5000\t ";
    case 365:
      return "365.Manhattan Ferry" + std::string(9, ' ') + "\t 46.0625\t ";
    case 400:
      return "400.Last" + std::string(20, ' ') + "\t999.9999\t ";
    default:
      return num + std::string(24, ' ') + "\t  0.0000\t ";
  }
}

const char* const kDate = "Wed Jan 05 09:03:07 2000\n";

std::string heading(int page) { return report_expected::heading(page, kDate); }

std::string expected_page(int page) { return report_expected::page(page, block, kDate); }  // page 1 to 3

std::string expected_page4() { return report_expected::page4(block, kDate); }

using report_expected::first_difference;

// The channels sit at edges. With 40 channels to a bank, 41 opens bank 2, 81 opens bank 3, 120
// ends page 1 and 400 ends the report. Those not set here are expected to be empty.
class Report : public headless::Test {
 protected:
  void SetUp() override {
    headless::Test::SetUp();
    set_channel(7, "Airport Tower", 154.445f);
    set_channel(41, "Manchester Police Dept 2", 1000.0f);
    set_channel(81, "Hillsborough County Fire 1234", 12345.5f);
    set_channel(120, "Concord NH Sheriff Dispatch 12", 0.5f);
    set_channel(365, "Manhattan Ferry", 46.0625f);
    set_channel(400, "Last", 999.9999f);
  }
};

TEST_F(Report, TheStreamIsTheFourPagesByteForByte) {
  std::string got = report_stream(channels, fixed_time());
  std::string want = expected_page(1) + expected_page(2) + expected_page(3) + expected_page4();
  EXPECT_EQ(first_difference(got, want), "equal");
  EXPECT_EQ(got.size(), want.size());
}

TEST_F(Report, PagesHeadingsAndRowEnds) {
  std::string got = report_stream(channels, fixed_time());
  // Four form feeds, each opening a page; none at the end.
  std::vector<std::size_t> ff;
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i] == '\x0c') ff.push_back(i);
  // This has to stop the test on failure, because the loop below indexes all four offsets.
  ASSERT_EQ(ff.size(), 4u);
  EXPECT_EQ(ff[0], 0u);
  EXPECT_EQ(got.substr(got.size() - 5), kDC2 + "\n\r\n\r");
  // The end of the stream serves as a fifth offset, so that the last page is cut out like the
  // others.
  ff.push_back(got.size());

  const char* const bank_lines[] = {
      "\n\r\n\r       Bank 1                       Bank 2                      Bank 3\n\r\n\r",
      "\n\r\n\r       Bank 4                       Bank 5                      Bank 6\n\r\n\r",
      "\n\r\n\r       Bank 7                       Bank 8                      Bank 9\n\r\n\r",
  };
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    std::string page = got.substr(ff[p], ff[p + 1] - ff[p]);
    std::string head = heading(p + 1);
    ASSERT_EQ(page.substr(0, head.size()), head);
    std::string rest = page.substr(head.size());
    if (p < 3) {
      // The extra character is kSI, which follows the bank line directly.
      EXPECT_EQ(rest.substr(0, std::strlen(bank_lines[p]) + 1), bank_lines[p] + kSI);
      // Rows of three blocks run on without line ends.
      std::size_t rows_end = rest.size() - 5;
      // The page ends in five bytes: kDC2 and two LF CR pairs. The first LF after the bank line
      // must be the one right behind kDC2, which proves that the rows hold none.
      EXPECT_EQ(rest.find('\n', std::strlen(bank_lines[p])), rows_end + 1);
    } else {
      // Bank 10 straight after the date line; every row ends LF CR.
      EXPECT_EQ(rest.substr(0, 19), "       Bank 10\n\r\n\r" + kSI);
      // The 19 bytes skipped are 14 of title, 4 of line ends and kSI; the 5 dropped at the end are
      // kDC2 and its two LF CR pairs.
      std::string rows = rest.substr(19, rest.size() - 19 - 5);
      std::size_t start = 0;
      for (int x = 1; x <= 40; ++x) {
        std::size_t end = rows.find("\n\r", start);
        ASSERT_NE(end, std::string::npos) << "row " << x;
        EXPECT_EQ(rows.substr(start, end - start), block(360 + x)) << "row " << x;
        start = end + 2;
      }
      // Nothing may be left over after the fortieth row.
      EXPECT_EQ(start, rows.size());
    }
  }
}

// Day and time fields are filled with zeros, so the fifth is "05", where asctime would put a
// blank. Months count from 0 and weekdays from Sunday as 0.
TEST(ReportDate, EnglishNamesAndTwoDigitFields) {
  struct Case {
    int year, mon, mday, wday, hour, min, sec;
    const char* want;
  } cases[] = {
      {2000, 0, 5, 3, 9, 3, 7, "Wed Jan 05 09:03:07 2000\n"},
      {1999, 11, 31, 5, 23, 59, 59, "Fri Dec 31 23:59:59 1999\n"},
      {2024, 1, 1, 4, 0, 0, 0, "Thu Feb 01 00:00:00 2024\n"},
      {2026, 5, 14, 0, 12, 30, 5, "Sun Jun 14 12:30:05 2026\n"},
      {2021, 8, 4, 6, 18, 7, 0, "Sat Sep 04 18:07:00 2021\n"},
  };
  for (const auto& c : cases) {
    std::tm t{};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.mon;
    t.tm_mday = c.mday;
    t.tm_wday = c.wday;
    t.tm_hour = c.hour;
    t.tm_min = c.min;
    t.tm_sec = c.sec;
    EXPECT_EQ(report_date(t), c.want);
  }
}

// printreport with the printer redirected to a capture.
std::vector<std::string> g_jobs;
// This is what capture returns to the caller. The job is recorded either way, so a failed attempt
// can still be counted.
bool g_printer_ok = true;
bool capture(const std::string& bytes) {
  g_jobs.push_back(bytes);
  return g_printer_ok;
}

class PrintCommand : public Report {
 protected:
  // The screen is drawn last, after the channels are set, so that a snapshot taken by a test has a
  // full picture to compare with.
  void SetUp() override {
    Report::SetUp();
    g_jobs.clear();
    g_printer_ok = true;
    platform::set_printer_sink(capture);
    frame();
    refresh();
  }
  void TearDown() override {
    // Without this, later tests in the same program would still print into capture.
    platform::set_printer_sink(nullptr);
    Report::TearDown();
  }
};

TEST_F(PrintCommand, NoSendsNothing) {
  auto before = headless::snapshot();
  std::string box;
  // The call step runs while the question is on the screen, before the key answers it, so this is
  // the moment to read the box.
  host.load(headless::Script().call([&] { box = headless::row_text(11, 26, 52); }).key('n'));
  // The result does not tell whether anything was printed: it is false after no, after yes and
  // after a failed print.
  EXPECT_FALSE(headless::run(printreport));
  EXPECT_NE(box.find("Print report to printer?"), std::string::npos) << box;
  EXPECT_TRUE(g_jobs.empty());
  EXPECT_EQ(headless::snapshot(), before);
}

TEST_F(PrintCommand, YesSendsTheReportDatedWhenTheCommandStarted) {
  std::time_t t0 = std::time(nullptr);
  // The answer comes more than two seconds later.
  host.load(headless::Script().call([] { usleep(2'100'000); }).key('y'));
  EXPECT_FALSE(headless::run(printreport));
  ASSERT_EQ(g_jobs.size(), 1u);
  bool matched = false;
  // The clock may pass into the next second between reading t0 and starting the command, so t0 + 1
  // is accepted too. The answer comes 2.1 seconds later, so a time taken after it would be at
  // least t0 + 2 and match neither.
  for (std::time_t t = t0; t <= t0 + 1; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    matched = matched || g_jobs[0] == report_stream(channels, local);
  }
  EXPECT_TRUE(matched) << "the report must carry the time before the question";
}

TEST_F(PrintCommand, APrinterThatFailsSaysPrinterNotReady) {
  g_printer_ok = false;
  auto before = headless::snapshot();
  std::string notice;
  // The order matters: y starts the print, the notice is read while it is up, and only then does
  // Enter (13) close it.
  host.load(headless::Script().key('y').call([&] { notice = headless::row_text(11, 26, 52); }).key(13));
  EXPECT_FALSE(headless::run(printreport));
  EXPECT_EQ(g_jobs.size(), 1u);
  // Columns 26 to 52 are 27 characters: 4 blanks, 17 of text and 6 blanks.
  EXPECT_EQ(notice, "    Printer not ready      ");
  EXPECT_EQ(headless::snapshot(), before);
}

}  // namespace
