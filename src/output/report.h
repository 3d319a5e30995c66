// The printed report.
#pragma once

#include <ctime>
#include <string>

// Asks "Print report to printer?" and on yes prints the four-page report of
// all 400 channels; "Printer not ready" when the printer does not take it.
void printreport();

// The report as the printer gets it, every page dated with `when`.
std::string report_stream(const std::tm& when);

// The same four pages as plain UTF-8 text for an ordinary printer: a line
// end after every row, a form feed between pages, no printer codes, no line
// wider than 137 characters.
std::string report_text(const std::tm& when);

// "Wed Jan 05 09:03:07 2000\n": English names, two-digit day, whatever the
// locale.
std::string report_date(const std::tm& when);
