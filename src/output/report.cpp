#include "output/report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "channels/channels.h"
#include "console/console.h"
#include "console/dialogs.h"
#include "console/layout.h"
#include "mouse/mouse.h"
#include "platform/printer.h"

namespace {

// Printer control codes (Epson ESC/P and IBM Proprinter).
constexpr char kFormFeed = 12;
constexpr char kCondensedOn = 15;   // SI
constexpr char kCondensedOff = 18;  // DC2

__attribute__((format(printf, 2, 3))) void append_format(std::string& out, const char* format, ...) {
  // Room for the bank line and for any float (at most 39 integer digits).
  char buf[160];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (n > 0) out.append(buf, std::min(static_cast<std::size_t>(n), sizeof buf - 1));
}

// Number, description and fill take 28 columns for descriptions of up to 24
// characters; then the frequency between two tabs.
void channel_block(std::string& out, int n) {
  const CHANNEL& ch = channels[n];
  // The name field holds its NUL; never read past the field if it does not.
  std::size_t len = strnlen(ch.name, sizeof ch.name);
  append_format(out, "%3d.", n);
  out.append(ch.name, len);
  for (std::size_t y = 1; y + len < 25; ++y) out.push_back(' ');
  append_format(out, "\t%8.4f\t ", static_cast<double>(ch.freq));
}

void page_rows(std::string& out, int page) {
  for (int x = 1; x <= 40; ++x) {
    for (int k = page; k <= page + 80; k += 40) {
      int n = x + k;
      if (n <= 400)
        channel_block(out, n);
      else if (k == 400)
        out += "\n\r";
    }
  }
}

}  // namespace

std::string report_date(const std::tm& when) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* day = (when.tm_wday >= 0 && when.tm_wday < 7) ? kDays[when.tm_wday] : "???";
  const char* month = (when.tm_mon >= 0 && when.tm_mon < 12) ? kMonths[when.tm_mon] : "???";
  std::string out;
  append_format(out, "%s %s %02d %02d:%02d:%02d %d\n", day, month, when.tm_mday, when.tm_hour, when.tm_min,
                when.tm_sec, when.tm_year + 1900);
  return out;
}

std::string report_stream(const std::tm& when) {
  const std::string date = report_date(when);
  std::string out;
  int pagehead = 1;
  int bank = 1;
  for (int page = 0; page <= 360; page += 120) {
    out.push_back(kFormFeed);
    out.push_back(kCondensedOff);
    append_format(out, "                                   Page %d", pagehead);
    out += "\n\r\n\r\n\r\n\r TUNELOG Frequency Management Report               ";
    out += date;
    ++pagehead;
    if (bank < 10)
      append_format(out, "\n\r\n\r       Bank %d                       Bank %d                      Bank %d\n\r\n\r",
                    bank, bank + 1, bank + 2);
    else
      out += "       Bank 10\n\r\n\r";
    out.push_back(kCondensedOn);
    bank += 3;
    page_rows(out, page);
    append_format(out, "%c\n\r\n\r", kCondensedOff);
  }
  // No closing form feed: the last page stays in the printer.
  return out;
}

namespace {

// While the spooler takes the job (it may take up to the printer's time-out)
// a notice in the dialogs' box says so; what it covers comes back after.
using namespace layout;
constexpr char kPrintingNotice[] = "Printing...";

bool print_with_notice(const std::string& job) {
  unsigned char beneath[kBoxBytes];
  Mhide();
  pc::_setcursortype(pc::NOCURSOR);
  pc::window(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
  pc::gettext(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, beneath);
  pc::textattr(kBoxAttr);
  pc::clrscr();
  cs_border(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
  pc::gotoxy(14 - static_cast<int>(sizeof kPrintingNotice - 1) / 2, 2);
  pc::cputs(kPrintingNotice);
  Mshow();
  bool printed = platform::print_raw(job);
  Mhide();
  pc::puttext(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, beneath);
  pc::window(kListLeft, kListTop, kListRight, kListBottom);
  pc::textattr(kListAttr);
  pc::_setcursortype(pc::NORMALCURSOR);
  Mshow();
  return printed;
}

}  // namespace

void printreport() {
  // Taken before the question: every page carries the moment F1 was pressed.
  std::time_t lt = std::time(nullptr);
  std::tm ptr{};
  if (!localtime_r(&lt, &ptr)) gmtime_r(&lt, &ptr);
  if (!question("Print report to printer?")) return;
  if (!print_with_notice(report_stream(ptr))) Message("Printer not ready");
}
