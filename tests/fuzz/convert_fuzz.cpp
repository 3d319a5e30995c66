// libFuzzer target for tunelog-convert's readers of other programs' files.
//
// Input: one byte choosing the format (its bits 0, 1 and 3) and --force
// (bit 2), then the file.
//
// Checked: no crash or hang (the sanitizers and libFuzzer's time-out);
// every description is NUL-terminated with at most 24 characters and no
// NUL inside; an import without an error exports again, and that export
// imports without an error; for CHIRP the second import is the first one
// again (descriptions, and frequencies to the 100 Hz the export keeps), for
// the BC125AT the same channels have the same frequencies (below 10^9 MHz;
// a damaged file's larger ones are clamped on the way).  CubicSDR's and
// SDR++'s exports are files of their kind that --into would take, and so
// is a merge into an input that is one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "formats/bc125at.h"
#include "formats/check.h"
#include "formats/csv.h"
#include "formats/formats.h"
#include "formats/frequency.h"
#include "formats/names.h"

namespace {

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "convert_fuzz: %s\n", what);
    std::abort();
  }
}

void check_names(const formats::ChannelArray& t) {
  for (int n = 0; n <= 400; ++n) {
    const std::size_t len = strnlen(t[n].name, sizeof t[n].name);
    require(len <= 24, "a description longer than 24 characters");
    for (std::size_t k = len; k < sizeof t[n].name; ++k) require(t[n].name[k] == '\0', "bytes after the NUL");
  }
  require(t[0].name[0] == '\0' && t[0].freq == 0, "slot 0 was written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // RadioReference is read only: its channels go back through CHIRP's file.
  const int slot = (data[0] & 3) + ((data[0] & 8) ? 4 : 0);
  const formats::Format format = static_cast<formats::Format>(slot % 6);
  const formats::Format back = format == formats::Format::radioreference ? formats::Format::chirp : format;
  const bool force = (data[0] & 4) != 0;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  formats::Imported first = formats::import_bytes(format, bytes, force);
  check_names(first.table);
  if (first.failed()) return 0;
  (void)formats::check_table(first.table);

  formats::Exported out = formats::export_table(back, first.table);
  formats::Imported second = formats::import_bytes(back, out.bytes, false);
  if (back == formats::Format::cubicsdr || back == formats::Format::sdrpp) {
    const bool cubic = back == formats::Format::cubicsdr;
    auto kind = [&](std::string_view file) {
      std::string why;
      return cubic ? formats::cubicsdr_file(file, why) : formats::sdrpp_file(file, why);
    };
    require(kind(out.bytes), "an export that --into would refuse");
    if (kind(bytes)) {
      const formats::Exported merged =
          cubic ? formats::merge_cubicsdr(bytes, first.table) : formats::merge_sdrpp(bytes, first.table);
      require(kind(merged.bytes), "a merge that --into would refuse");
      // A merge holds every bookmark the export holds, so whatever the
      // export alone gives back, the merge must give back too; a merge of
      // an empty list into a file of nothing usable may find nothing.
      if (!second.failed())
        require(!formats::import_bytes(back, merged.bytes, false).failed(), "a merge does not import");
    }
  }
  // An export of channels no program can use holds none, and finds none.
  bool any = false;
  for (int n = 1; n <= 400; ++n) {
    const std::int64_t u = formats::to_100hz(first.table[n].freq);
    any = any || (first.table[n].freq > 0 && u >= formats::kExportLowest && u < formats::kExportHighest);
  }
  if (!any) return 0;
  require(!second.failed(), "an export does not import");
  check_names(second.table);
  for (int n = 1; n <= 400; ++n) {
    const CHANNEL& a = first.table[n];
    const CHANNEL& b = second.table[n];
    // These place by bank, in their own order within it.
    if (back == formats::Format::gqrx || back == formats::Format::cubicsdr || back == formats::Format::sdrpp) break;
    const std::int64_t u = formats::to_100hz(a.freq);
    if (a.freq > 0 && u >= formats::kExportLowest && u < formats::kExportHighest) {
      // Once on its channel step a frequency stays there.
      if (back == formats::Format::chirp)
        require(formats::on_step(u).hz == formats::on_step(formats::to_100hz(b.freq)).hz,
                "a frequency changed on the way");
      else
        require(u == formats::to_100hz(b.freq), "a frequency changed on the way");
      if (back == formats::Format::chirp) require(std::strcmp(a.name, b.name) == 0, "a name changed on the way");
    } else {
      require(b.freq == 0, "an empty channel came back filled");
    }
  }
  return 0;
}
