// Printing the report from the editor (F1).
#pragma once

// Asks "Print report to printer?" and on yes prints the four-page report of
// all 400 channels; "Printer not ready" when the printer does not take it.
void printreport();
