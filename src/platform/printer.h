// The printer: the system's print spooler (CUPS).  A report goes to the
// default destination as one raw job, so the printer gets exactly the bytes
// that were sent, control codes and bare line feeds included.
#pragma once

#include <functional>
#include <string>

namespace platform {

// How long a job may take to be handed over: lp must have read the whole job
// and finished within this time.  A hung lp, or a print server that takes the
// connection and never answers, is ended after it (SIGTERM, then SIGKILL).
constexpr int kPrintTimeoutMs = 30'000;

// What lp gets after SIGTERM before it is killed outright.
constexpr int kPrintKillGraceMs = 1'000;

// What the caller does between two steps of the wait (at most 50 ms apart).
using WaitStep = std::function<void()>;

// Hands the bytes to `lp -o raw` (found on PATH) and waits for it, at most
// kPrintTimeoutMs (plus the grace to end it).  True when the spooler took
// the whole job; false when lp is missing, refuses the job (no default
// destination, an unknown printer, a stopped server), stops reading early or
// does not finish in time.  While it waits, `between` runs between the
// steps, so the caller can keep taking input.  Never writes to the terminal
// and never dies of SIGPIPE.
bool print_raw(const std::string& bytes, const WaitStep& between = {});

// Tests redirect the printer to a capture; nullptr puts the spooler back.
using PrinterSink = bool (*)(const std::string& bytes);
void set_printer_sink(PrinterSink sink);

// Tests only: a shorter bound than kPrintTimeoutMs; 0 puts it back.
void set_print_timeout_for_tests(int ms);

}  // namespace platform
