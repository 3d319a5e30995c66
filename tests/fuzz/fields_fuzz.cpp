// libFuzzer target for the fields file beside the channel file.
//
// Input: the bytes of a "default.frq.fields", read over a table of a few
// channels (those of the seed files, so that lines can fit them).
//
// Checked:
// - no crash or overrun (the sanitizers);
// - every line that is not blank or a comment is either applied or set
//   aside, once; without the header none is applied;
// - every field a read gives is one the scanner has, and a channel that no
//   line fitted has the defaults;
// - writing what was read (with the lines set aside) and reading that over
//   the same table applies the same fields and sets nothing aside, and
//   writing again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "model/channel.h"
#include "model/fields.h"

namespace {

CHANNEL table[401];
CHANNEL again[401];

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fields_fuzz: %s\n", what);
    std::abort();
  }
}

void set(CHANNEL (&t)[401], int n, const char* name, float freq) {
  std::memset(t[n].name, 0, sizeof t[n].name);
  std::strncpy(t[n].name, name, sizeof t[n].name - 1);
  t[n].freq = freq;
}

void fill(CHANNEL (&t)[401]) {
  for (CHANNEL& ch : t) ch = CHANNEL{};
  set(t, 1, "County Sheriff", 155.475f);
  set(t, 12, "Say \"ten-four\"", 460.25f);
  set(t, 57, " Blanks ", 27.185f);
  set(t, 201, "Tower", 118.1f);
  set(t, 400, "", 0.0f);
  for (CHANNEL& ch : t) ch.fields.lockout = true;  // a read must set every channel's fields
}

// Lines that are neither blank nor a comment.
int counted_lines(std::string_view bytes) {
  int n = 0;
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    std::size_t at = line.find_first_not_of(" \t");
    if (at != std::string_view::npos && line[at] != '#' && !(at + 1 == line.size() && line[at] == '\r')) ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fill(table);
  const model::FieldsRead r = model::read_fields(bytes, table);
  int lines = counted_lines(bytes);
  // The header line is not counted when it is there.
  require(r.applied + static_cast<int>(r.aside.size()) == lines, "a line was neither applied nor set aside");
  if (!r.header) require(r.applied == 0, "a line applied without the header");
  int with_fields = 0;
  for (const CHANNEL& ch : table) {
    const model::Fields& f = ch.fields;
    require(static_cast<int>(f.modulation) < 4, "a modulation the scanner lacks");
    require(model::valid_tone(f.tone), "a tone the scanner lacks");
    require(model::valid_delay(f.delay), "a delay the scanner lacks");
    if (!f.is_default()) ++with_fields;
  }
  require(with_fields <= r.applied, "fields on a channel no line fitted");

  const std::string written = model::fields_bytes(table, r.aside);
  std::memcpy(again, table, sizeof table);
  for (CHANNEL& ch : again) ch.fields.priority = true;
  const model::FieldsRead back = model::read_fields(written, again);
  require(back.header && back.aside.empty(), "a written file did not read back whole");
  require(back.applied == with_fields, "a written file applied another number of lines");
  for (int n = 0; n <= 400; ++n) require(again[n].fields == table[n].fields, "a written file read back other fields");
  require(model::fields_bytes(again) == model::fields_bytes(table), "writing again changed the file");
  return 0;
}
