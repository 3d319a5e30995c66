// Number formatting without the C library's formatter, for text made many
// times over (a bank redraw writes 120 fields, a channel file 400
// frequencies).  Each function gives exactly the characters printf gives
// for the same conversion.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace model {

// "%<width>d" of v into out (capacity cap); returns the length, or -1 when
// it does not fit.
int format_int(char* out, std::size_t cap, long long v, int width);

// "%<width>.<precision>f" of v into out, for precision 0 to 6; returns the
// length, or -1 when it does not fit or when v times 10^precision is not
// exact in a double (or too large for the fast path): the caller then
// formats with snprintf.
int format_fixed(char* out, std::size_t cap, double v, int precision, int width);

// The conversions %s, %d, %<w>d and %<w>.<p>f of format into out (capacity
// cap); returns the length, or -1, having used nothing, for any other
// conversion or anything longer.  The caller then formats with vsnprintf.
int quick_format(char* out, std::size_t cap, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

}  // namespace model
