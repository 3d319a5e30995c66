#include "output/print.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "bank/bank.h"
#include "console/console.h"
#include "console/host.h"
#include "console/input.h"
#include "dialogs/box.h"
#include "dialogs/dialogs.h"
#include "model/report.h"
#include "mouse/mouse.h"
#include "platform/printer.h"

namespace {

// While the spooler takes the job (it may take up to the printer's time-out)
// a notice in the dialogs' box says so; what it covers comes back after.
constexpr char kPrintingNotice[] = "Printing...";

bool print_with_notice(const std::string& job) {
  Box box;
  pc::gotoxy(14 - static_cast<int>(sizeof kPrintingNotice - 1) / 2, 2);
  pc::cputs(kPrintingNotice);
  Mshow();
  // The notice reaches the terminal before the wait; during it the input
  // is still taken, so keys typed meanwhile stay queued for afterwards.
  pc::host().present();
  bool printed = platform::print_raw(job, [] { pc::host().pump(0); });
  Mhide();
  box.close();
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
  if (print_with_notice(report_stream(channels, ptr))) return;
  // Keys typed while the job was out were not meant for a notice that was
  // not up yet: they wait until a key or a click after it has closed it,
  // then act as they would have.
  std::vector<unsigned char> typed = pc::take_keys();
  Message("Printer not ready");
  pc::put_back_keys(typed);
}
