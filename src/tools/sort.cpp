#include "tools/tools.h"

#include <cstring>
#include <utility>

#include "bank/bank.h"
#include "console/console.h"
#include "dialogs/dialogs.h"
#include "mouse/mouse.h"

namespace {

constexpr int kBankSize = model::kBankChannels;
constexpr std::size_t kNameSize = sizeof(CHANNEL::name);

// Length of a description, never past its 30-byte field.
std::size_t name_length(const char* name) { return strnlen(name, kNameSize); }

// The sort key: the description with A to Z in lower case; every other byte
// (digits, punctuation, space, bytes above 127) as it is.
unsigned char key_byte(char c) {
  auto b = static_cast<unsigned char>(c);
  return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
}

// Byte by byte as unsigned values; a key that is a prefix of a longer one
// comes first, so the empty description comes before all others.
bool key_greater(const char* a, const char* b) {
  std::size_t la = name_length(a), lb = name_length(b);
  for (std::size_t i = 0; i < la && i < lb; ++i) {
    unsigned char ka = key_byte(a[i]), kb = key_byte(b[i]);
    if (ka != kb) return ka > kb;
  }
  return la > lb;
}

// Exchanges two descriptions as strings: each one up to its terminating NUL.
void swap_names(char* a, char* b) {
  char t[kNameSize + 1] = {};
  std::size_t la = name_length(a), lb = name_length(b);
  std::memcpy(t, a, la);
  std::memcpy(a, b, lb);
  if (lb < kNameSize) a[lb] = '\0';
  std::memcpy(b, t, la);
  if (la < kNameSize) b[la] = '\0';
}

// Puts a description in place as a string, up to its terminating NUL, as
// the exchanges do.
void copy_name(char* to, const char* from) {
  std::size_t len = name_length(from);
  std::memcpy(to, from, len);
  if (len < kNameSize) to[len] = '\0';
}

}  // namespace

void sort() {
  int index = model::first_of_bank0(banknumber);
  int last = index + kBankSize - 1;
  if (!question("Sort bank alphabetically?")) return;
  Mhide();
  pc::_setcursortype(pc::NOCURSOR);

  // Selection sort; a channel's frequency and fields go where its
  // description goes.  Equal keys never replace the smallest found so far, and
  // the exchange itself may carry a channel past one with an equal key: "b B a"
  // becomes "a B b".
  for (int p = index; p < last; ++p) {
    int m = p;
    for (int q = p + 1; q <= last; ++q)
      if (key_greater(channels[m].name, channels[q].name)) m = q;
    if (m != p) {
      swap_names(channels[p].name, channels[m].name);
      std::swap(channels[p].freq, channels[m].freq);
      std::swap(channels[p].fields, channels[m].fields);
    }
  }

  // The empty descriptions now stand at the start of the bank; move the
  // described channels up front and the empty ones behind them, both in the
  // order the first pass left them, each with its own frequency and fields.
  int f = index;
  while (f <= last && channels[f].name[0] == '\0') ++f;
  if (f <= last && f != index) {
    CHANNEL moved[kBankSize];
    int n = 0;
    for (int s = f; s <= last; ++s) moved[n++] = channels[s];
    for (int s = index; s < f; ++s) moved[n++] = channels[s];
    for (int k = 0; k < kBankSize; ++k) {
      CHANNEL& d = channels[index + k];
      copy_name(d.name, moved[k].name);
      d.freq = moved[k].freq;
      d.fields = moved[k].fields;
    }
  }

  Mshow();
  pc::_setcursortype(pc::NORMALCURSOR);
}
