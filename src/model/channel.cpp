/*
 * Value-initialised records blank every slot, the unused slot 0 included.
 */
#include "model/channel.h"

#include <algorithm>

namespace model {

void clear(Table table) { std::fill(table.begin(), table.end(), CHANNEL{}); }

}  // namespace model
