// The printer: the system's print spooler (CUPS).  A report goes to the
// default destination as one raw job, so the printer gets exactly the bytes
// that were sent, control codes and bare line feeds included.
#pragma once

#include <string>

namespace platform {

// Hands the bytes to `lp -o raw` (found on PATH) and waits for it.  True when
// the spooler took the whole job; false when lp is missing, refuses the job
// (no default destination, an unknown printer, a stopped server) or stops
// reading early.  Never writes to the terminal and never dies of SIGPIPE.
bool print_raw(const std::string& bytes);

// Tests redirect the printer to a capture; nullptr puts the spooler back.
using PrinterSink = bool (*)(const std::string& bytes);
void set_printer_sink(PrinterSink sink);

}  // namespace platform
