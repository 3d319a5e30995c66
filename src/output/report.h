// The printed report.
#pragma once

void printreport();
