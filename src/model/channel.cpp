/*
 * Empties a channel table, tells used channels from empty ones, and rotates a run of channels in
 * place by whole records.
 */
#include "model/channel.h"

#include <algorithm>

namespace model {

void clear(Table table) { std::fill(table.begin(), table.end(), CHANNEL{}); }

bool in_use(const CHANNEL& channel) {
  return channel.name[0] != '\0' || channel.freq != 0.0f || !channel.fields.is_default();
}

void roll_down(Table table, int first, int last) {
  // Held first, since the loop overwrites it; running downwards reads each slot before it is
  // written, so A B C becomes C A B.
  CHANNEL held = table[static_cast<std::size_t>(last)];
  for (int n = last; n > first; --n) table[static_cast<std::size_t>(n)] = table[static_cast<std::size_t>(n - 1)];
  table[static_cast<std::size_t>(first)] = held;
}

void roll_up(Table table, int first, int last) {
  CHANNEL held = table[static_cast<std::size_t>(first)];
  for (int n = first; n < last; ++n) table[static_cast<std::size_t>(n)] = table[static_cast<std::size_t>(n + 1)];
  table[static_cast<std::size_t>(last)] = held;
}

}  // namespace model
