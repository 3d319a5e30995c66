#include "tools/tools.h"

#include <cmath>
#include <cstring>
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

// Whether the entry, past its leading blanks, starts with a number: then
// it is a frequency, otherwise a part of a description.
bool begins_with_number(const char* text) {
  decimal::Scanner number;
  while (*text && number.take(*text)) ++text;
  return number.whole_length() > 0;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The text anywhere in channel n's description, A to Z matching a to z.
bool name_holds(int n, const char* text) {
  const char* name = channels[n].name;
  std::size_t length = strnlen(name, sizeof channels[n].name - 1);
  std::size_t wanted = std::strlen(text);
  for (std::size_t at = 0; at + wanted <= length; ++at) {
    std::size_t i = 0;
    while (i < wanted && lower(name[at + i]) == lower(text[i])) ++i;
    if (i == wanted) return true;
  }
  return false;
}

// Shows one channel found, with the frequency given, until a key; false
// when that key was Esc, which ends the search.
bool show_hit(int n, float freq, Box& box) {
  gotoxy(2, 2);
  cprintf("%4.4f is Channel# %d\n", static_cast<double>(freq), n);
  gotoxy(2, 3);
  cprintf("%.*s", static_cast<int>(sizeof channels[n].name), channels[n].name);
  KeysNoteScope note(KeysNote::Box);
  int key = getch();
  if (key == 0) getch();  // an extended key is taken whole
  box.clear();
  return key != 27;
}

}  // namespace

void search() {
  char field[kFieldCapacity + 2] = {};
  field[0] = kFieldCapacity;

  Box box;
  gotoxy(15 - 16 / 2, 2);
  cputs("Enter frequency:");
  gotoxy(13, 3);
  const char* typed = cgets(field);
  if (!typed) {  // Esc: nothing searched, no notice
    box.close();
    _setcursortype(NORMALCURSOR);
    Mshow();
    return;
  }
  while (*typed == ' ' || *typed == '\t') ++typed;
  box.clear();

  // A frequency of 0 is no channel's: an empty entry or 0 walks nothing.
  bool by_name = *typed != '\0' && !begins_with_number(typed);
  float wanted = by_name ? 0.0f : to_single(decimal::to_double(typed));
  bool esc = false;
  if (by_name || wanted != 0.0f) {
    for (int n = 1; n <= model::kChannels && !esc; ++n) {
      // Both frequencies are floats; their difference is taken in double
      // precision.
      bool hit = by_name ? name_holds(n, typed)
                         : std::fabs(static_cast<double>(wanted) - static_cast<double>(channels[n].freq)) < kTolerance;
      if (hit) esc = !show_hit(n, by_name ? channels[n].freq : wanted, box);
    }
  }
  box.close();
  // The pointer is still hidden here, so the notice waits without it.
  if (!esc) Message("End of Search");
  _setcursortype(NORMALCURSOR);
  Mshow();
}
