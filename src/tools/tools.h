// The bank tools: sort, frequency search and ten-code lookup.
#pragma once

void sort();
void search();
void code();
