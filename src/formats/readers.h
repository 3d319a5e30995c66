// Each format's reader: the file's channels to the placer, problems to
// in.notes.  import_bytes chooses among them.
#pragma once

#include <string_view>

#include "formats/formats.h"
#include "formats/placer.h"

namespace formats {

void read_chirp(std::string_view bytes, bool lossy, Imported& in, Placer& placer);
void read_gqrx(std::string_view bytes, bool lossy, Imported& in, Placer& placer);
void read_bc125at(std::string_view bytes, bool lossy, Imported& in, Placer& placer);
void read_cubicsdr(std::string_view bytes, bool lossy, Imported& in, Placer& placer);
void read_sdrpp(std::string_view bytes, bool lossy, Imported& in, Placer& placer);
void read_radioreference(std::string_view bytes, const ImportOptions& options, Imported& in, Placer& placer);

}  // namespace formats
