// The four-page report of all 400 channels: three banks a page side by
// side (the fourth page bank 10 alone), every page dated.
#pragma once

#include <ctime>
#include <string>

#include "model/channel.h"

// The report as a dot-matrix printer gets it (ESC/P and Proprinter codes,
// "\n\r" line ends), every page dated with `when`.
std::string report_stream(model::ConstTable table, const std::tm& when);

// The same four pages as plain UTF-8 text for an ordinary printer: a line
// end after every row, a form feed between pages, no printer codes, no line
// wider than 137 characters.
std::string report_text(model::ConstTable table, const std::tm& when);

// A frequency (MHz) as the text report shows it: four decimals; none when
// that needs more than nine characters; an exponent when even that does
// ("154.4300", "123456789", "1.00e+20").  Not padded.
std::string report_mhz(float mhz);

// "Wed Jan 05 09:03:07 2000\n": English names, two-digit day, whatever the
// locale.
std::string report_date(const std::tm& when);
