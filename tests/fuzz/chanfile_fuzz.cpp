// libFuzzer target for the channel file loader.
//
// Input: the bytes of a "default.frq".  Loaded over a table whose channels
// all hold a marker, once from memory and once through a stdio stream.
//
// Checked: no crash or overrun (the sanitizers), every description stays
// within 25 characters, slot 0 is never written, and both sources give the
// same table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "channels/chanfile_io.h"
#include "channels/channels.h"

// The loader works on the program's table; this target brings its own.
CHANNEL channels[401];

namespace {

CHANNEL from_memory[401];

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "chanfile_fuzz: %s\n", what);
    std::abort();
  }
}

void fill() {
  std::memset(channels, 0, sizeof channels);
  for (int n = 1; n <= 400; ++n) {
    std::snprintf(channels[n].name, sizeof channels[n].name, "marker %d", n);
    channels[n].freq = static_cast<float>(n) + 0.5f;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fill();
  load_channels(data, size);
  for (int n = 0; n <= 400; ++n)
    require(strnlen(channels[n].name, sizeof channels[n].name) <= 25, "a description longer than 25");
  require(channels[0].name[0] == '\0' && channels[0].freq == 0.0f, "slot 0 was written");
  std::memcpy(from_memory, channels, sizeof channels);

  std::FILE* f = std::tmpfile();
  if (!f) return 0;
  if (size > 0 && std::fwrite(data, 1, size, f) != size) {
    std::fclose(f);
    return 0;
  }
  std::rewind(f);
  fill();
  load_channels(f);
  std::fclose(f);
  for (int n = 1; n <= 400; ++n) {
    require(std::strcmp(channels[n].name, from_memory[n].name) == 0, "stream and memory differ (name)");
    require(std::memcmp(&channels[n].freq, &from_memory[n].freq, sizeof(float)) == 0,
            "stream and memory differ (freq)");
  }
  return 0;
}
