#include "tools/tools.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "channels/channels.h"
#include "console/console.h"
#include "console/dialogs.h"
#include "mouse/mouse.h"

using namespace pc;

namespace {

constexpr int kBoxLeft = 25, kBoxTop = 10, kBoxRight = 53, kBoxBottom = 13;
constexpr int kBoxAttr = 30;
constexpr int kFieldCapacity = 9;  // 8 characters and the NUL
constexpr double kTolerance = 0.0001;

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The typed text as a decimal number: leading blanks, an optional sign,
// digits with an optional decimal point and exponent; the conversion stops
// at the first character that cannot continue the number, and gives 0 when
// there is none.  Done by hand rather than with atof so that the locale's
// decimal point, hexadecimal and "inf"/"nan" spellings play no part.
double decimal_value(const char* text) {
  const char* p = text;
  while (is_blank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  const char* start = p;
  const char* e = p;
  bool digits = false;
  while (is_digit(*e)) ++e, digits = true;
  if (*e == '.') {
    ++e;
    while (is_digit(*e)) ++e, digits = true;
  }
  if (!digits) return 0.0;
  if (*e == 'e' || *e == 'E') {
    const char* x = e + 1;
    if (*x == '+' || *x == '-') ++x;
    if (is_digit(*x)) {
      while (is_digit(*x)) ++x;
      e = x;
    }
  }
  double value = 0.0;
  auto [end, ec] = std::from_chars(start, e, value, std::chars_format::general);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Too large gives infinity, too small gives 0, as the C conversion does.
    const char* x = std::strpbrk(start, "eE");
    bool tiny = x && x < e && x[1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return negative ? -value : value;
}

// Single precision, as the table holds its frequencies.  Values past the
// float range become infinity (the conversion would otherwise be undefined).
float to_single(double d) {
  constexpr double kHalfwayPastMax = 0x1.ffffffp127;  // rounds to infinity
  if (std::isfinite(d) && std::fabs(d) >= kHalfwayPastMax)
    return d < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

void clear_box() {
  clrscr();
  cs_border(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
}

}  // namespace

void search() {
  unsigned char buffer[(kBoxRight - kBoxLeft + 1) * (kBoxBottom - kBoxTop + 1) * 2];
  char field[kFieldCapacity + 2] = {};
  field[0] = kFieldCapacity;

  _setcursortype(NOCURSOR);
  Mhide();
  window(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
  gettext(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, buffer);
  textattr(kBoxAttr);
  clear_box();
  gotoxy(15 - 16 / 2, 2);
  cputs("Enter frequency:");
  gotoxy(13, 3);
  float wanted = to_single(decimal_value(cgets(field)));
  clear_box();

  for (int n = 1; n <= 400; ++n) {
    // Both values are floats; their difference is taken in double precision.
    double diff = static_cast<double>(wanted) - static_cast<double>(channels[n].freq);
    if (!(std::fabs(diff) < kTolerance)) continue;
    gotoxy(2, 2);
    cprintf("%4.4f is Channel# %d\n", static_cast<double>(wanted), n);
    gotoxy(2, 3);
    cprintf("%.*s", static_cast<int>(sizeof channels[n].name), channels[n].name);
    if (getch() == 0) getch();  // an extended key is taken whole
    clear_box();
  }

  puttext(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, buffer);
  list_window();
  gotoxy(1, 1);
  // The pointer is still hidden here, so the notice waits without it.
  Message("End of Search");
  _setcursortype(NORMALCURSOR);
  textattr(3);
  Mshow();
}
