// The findings of check: what another program or the BC125AT would make of
// the list.
#pragma once

#include <string>
#include <vector>

#include "formats/formats.h"

namespace formats {

// One line per finding (no line end): frequencies shared by several
// channels, names another program would cut or change, frequencies outside
// 25 to 1300 MHz, descriptions without a frequency.  With bc125at as the
// target: frequencies that scanner cannot receive and the names it would
// change, as it would hold them.  With cubicsdr or sdrpp: frequencies no
// export writes, and for SDR++ the names it gets made unique within a
// bank's list (CubicSDR keeps every name as it is).
enum class Target { any, bc125at, cubicsdr, sdrpp };
std::vector<std::string> check_table(const ChannelArray& table, Target target = Target::any);

}  // namespace formats
