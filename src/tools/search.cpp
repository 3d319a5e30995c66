#include "tools/tools.h"

#include <cmath>
#include <limits>

#include "bank/bank.h"
#include "model/decimal.h"
#include "console/console.h"
#include "dialogs/box.h"
#include "dialogs/dialogs.h"
#include "console/keys_note.h"
#include "mouse/mouse.h"

using namespace pc;

namespace {

constexpr int kFieldCapacity = 9;  // 8 characters and the NUL
constexpr double kTolerance = 0.0001;

// Single precision, as the table holds its frequencies.  Values past the
// float range become infinity (the conversion would otherwise be undefined).
float to_single(double d) {
  constexpr double kHalfwayPastMax = 0x1.ffffffp127;  // rounds to infinity
  if (std::isfinite(d) && std::fabs(d) >= kHalfwayPastMax)
    return d < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

}  // namespace

void search() {
  char field[kFieldCapacity + 2] = {};
  field[0] = kFieldCapacity;

  Box box;
  gotoxy(15 - 16 / 2, 2);
  cputs("Enter frequency:");
  gotoxy(13, 3);
  float wanted = to_single(decimal::to_double(cgets(field)));
  box.clear();

  for (int n = 1; n <= model::kChannels; ++n) {
    // Both values are floats; their difference is taken in double precision.
    double diff = static_cast<double>(wanted) - static_cast<double>(channels[n].freq);
    if (!(std::fabs(diff) < kTolerance)) continue;
    gotoxy(2, 2);
    cprintf("%4.4f is Channel# %d\n", static_cast<double>(wanted), n);
    gotoxy(2, 3);
    cprintf("%.*s", static_cast<int>(sizeof channels[n].name), channels[n].name);
    KeysNoteScope note(KeysNote::Box);
    if (getch() == 0) getch();  // an extended key is taken whole
    box.clear();
  }

  box.close();
  // The pointer is still hidden here, so the notice waits without it.
  Message("End of Search");
  _setcursortype(NORMALCURSOR);
  Mshow();
}
