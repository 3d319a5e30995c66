// libFuzzer target for the channel file loader.
//
// Input: the bytes of a "default.frq".  Loaded over a table whose channels
// all hold a marker, once from memory and once through a stdio stream.
//
// Checked:
// - no crash or overrun (the sanitizers), every description NUL-terminated
//   within 25 characters, slot 0 never written, and both sources give the
//   same table;
// - the table is the one an independent model of the reading rules gives
//   (a description line keeps 25 characters and drops the CR of a CRLF; a
//   frequency line gives the number at its start, after blanks and tabs,
//   and changes the frequency only when there is one of at most 400
//   characters that converts to a finite value, the rest of the line
//   skipped; the end of the file leaves a channel as it was).
//   A frequency that does not convert keeps the marker, so a description
//   written past its field would show there;
// - saving what was loaded and loading that again gives the same file
//   (descriptions ending in a carriage return excepted: the reader takes
//   one off each time);
// - a table the editor can build (descriptions of up to 24 typed
//   characters, frequencies 0 or typed as up to eight characters and above
//   1), drawn from the same bytes, saves and loads back identical, and
//   saves again to the same bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/chanfile.h"
#include "model/decimal.h"

namespace {

// The table the loader works on.
CHANNEL channels[401];
CHANNEL from_memory[401];
CHANNEL expected[401];

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "chanfile_fuzz: %s\n", what);
    std::abort();
  }
}

// Fills the table with markers: made once per salt, then copied, since
// every input needs several fills.
void fill(CHANNEL (&table)[401], int salt = 0) {
  static CHANNEL made[8][401];
  static bool ready[8];
  CHANNEL(&m)[401] = made[salt % 8];
  if (!ready[salt % 8]) {
    std::memset(m, 0, sizeof m);
    for (int n = 1; n <= 400; ++n) {
      std::snprintf(m[n].name, sizeof m[n].name, "marker %d/%d", n, salt);
      m[n].freq = static_cast<float>(n + salt) + 0.5f;
    }
    ready[salt % 8] = true;
  }
  std::memcpy(table, m, sizeof table);
}

bool same_freq(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_table(const CHANNEL (&a)[401], const CHANNEL (&b)[401]) {
  for (int n = 1; n <= 400; ++n)
    if (std::strcmp(a[n].name, b[n].name) != 0 || !same_freq(a[n].freq, b[n].freq)) return false;
  return true;
}

void check_names() {
  for (int n = 0; n <= 400; ++n) {
    require(std::memchr(channels[n].name, 0, sizeof channels[n].name) != nullptr, "a description without its NUL");
    require(strnlen(channels[n].name, sizeof channels[n].name) <= 25, "a description longer than 25");
  }
  require(channels[0].name[0] == '\0' && channels[0].freq == 0.0f, "slot 0 was written");
}

// ---------------------------------------------------------------- the model

bool digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number: sign, digits with an optional point (at least one digit
// in all), an optional exponent with at least one digit.  `prefix` says
// whether s could still grow into one, `whole` whether it is one.
void classify(const std::string& s, bool& prefix, bool& whole) {
  enum { Start, Sign, Int, Point, Frac, E, ESign, Exp } st = Start;
  bool any_digit = false;
  for (char c : s) {
    switch (st) {
      case Start:
        if (c == '+' || c == '-') { st = Sign; continue; }
        [[fallthrough]];
      case Sign:
        if (digit(c)) { st = Int; any_digit = true; continue; }
        if (c == '.') { st = Point; continue; }
        prefix = whole = false;
        return;
      case Int:
        if (digit(c)) continue;
        if (c == '.') { st = Frac; continue; }
        if (c == 'e' || c == 'E') { st = E; continue; }
        prefix = whole = false;
        return;
      case Point:  // a point with no digit before it
        if (digit(c)) { st = Frac; any_digit = true; continue; }
        prefix = whole = false;
        return;
      case Frac:
        if (digit(c)) { any_digit = true; continue; }
        if ((c == 'e' || c == 'E') && any_digit) { st = E; continue; }
        prefix = whole = false;
        return;
      case E:
        if (c == '+' || c == '-') { st = ESign; continue; }
        [[fallthrough]];
      case ESign:
        if (digit(c)) { st = Exp; continue; }
        prefix = whole = false;
        return;
      case Exp:
        if (digit(c)) continue;
        prefix = whole = false;
        return;
    }
  }
  prefix = true;
  whole = (st == Int || st == Frac || st == Exp) && any_digit;
}

// The table the loader should leave, starting from `table`.  Quadratic in
// a line's length, which the fuzzer's inputs keep short.
bool model_load(const std::uint8_t* d, std::size_t size, CHANNEL (&table)[401]) {
  std::size_t pos = 0;
  for (int n = 1; n <= 400; ++n) {
    if (pos < size) {
      std::size_t end = pos;
      while (end < size && d[end] != '\n') ++end;
      std::size_t len = end - pos;
      if (end < size && len > 0 && d[end - 1] == '\r') --len;  // CRLF
      if (len > 25) len = 25;
      std::memset(table[n].name, 0, sizeof table[n].name);
      std::memcpy(table[n].name, d + pos, len);
      pos = end < size ? end + 1 : size;
    }
    // The frequency line: the longest whole number at its start, after
    // blanks and tabs; the rest of the line, its line feed too, is skipped.
    if (pos >= size) continue;
    std::size_t end = pos;
    while (end < size && d[end] != '\n') ++end;
    std::size_t at = pos;
    while (at < end && (d[at] == ' ' || d[at] == '\t')) ++at;
    std::size_t whole_len = 0;
    bool prefix = true, whole = false;
    std::string text;
    for (std::size_t i = at; i < end; ++i) {
      text.push_back(static_cast<char>(d[i]));
      classify(text, prefix, whole);
      if (!prefix) break;
      if (whole) whole_len = text.size();
    }
    pos = end < size ? end + 1 : size;
    if (whole_len == 0 || whole_len > 400) continue;  // too long to be a frequency
    float v = std::strtof(text.substr(0, whole_len).c_str(), nullptr);
    if (std::isfinite(v)) table[n].freq = v;
  }
  return true;
}

// ----------------------------------------------------------- saving

std::string save_to_memory() { return channel_file_bytes(channels); }

void load_from(const std::string& s) { load_channels(s.data(), s.size(), channels); }

// A table the editor could have built, drawn from the input bytes.
void editor_table(const std::uint8_t* d, std::size_t size, CHANNEL (&table)[401]) {
  std::memset(table, 0, sizeof table);
  std::size_t pos = 0;
  auto next = [&]() -> std::uint8_t { return size ? d[pos++ % size] : 0; };
  for (int n = 1; n <= 400 && pos < size; ++n) {
    // Typed characters: anything but Backspace, Tab, Enter and Esc (which
    // are keys), NUL (an extended key) and line feed (which the file format
    // cannot hold).
    int len = next() % 25;
    std::string name;
    for (int i = 0; i < len; ++i) {
      std::uint8_t c = next();
      if (c == 0 || c == 8 || c == 9 || c == 10 || c == 13 || c == 27) c = 'a' + c % 26;
      name.push_back(static_cast<char>(c));
    }
    std::memcpy(table[n].name, name.data(), name.size());
    // A frequency typed into the 8-character field, taken when above 1.
    static const char kTyped[] = "0123456789.0123456789.e-+";
    int flen = next() % 9;
    char typed[9] = {};
    for (int i = 0; i < flen; ++i) typed[i] = kTyped[next() % (sizeof kTyped - 1)];
    double value = decimal::to_double(typed);
    if (value > 1) {
      float f = static_cast<float>(value);
      if (std::isfinite(f)) table[n].freq = f;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Any bytes: memory and stream agree, and agree with the model.
  fill(channels);
  load_channels(data, size, channels);
  check_names();
  std::memcpy(from_memory, channels, sizeof channels);

  fill(expected);
  if (model_load(data, size, expected)) require(same_table(channels, expected), "the table differs from the model");

  // The same bytes through a stdio stream over memory (an empty input has
  // no buffer to open).
  std::FILE* f = size > 0 ? fmemopen(const_cast<std::uint8_t*>(data), size, "rb") : nullptr;
  if (f) {
    fill(channels);
    load_channels(f, channels);
    check_names();
    require(same_table(channels, from_memory), "stream and memory differ");
    std::fclose(f);
  }

  // Saving what was loaded is a fixed point after one pass.
  std::memcpy(channels, from_memory, sizeof channels);
  bool trailing_cr = false;
  for (int n = 1; n <= 400; ++n) {
    std::size_t len = std::strlen(channels[n].name);
    if (len > 0 && channels[n].name[len - 1] == '\r') trailing_cr = true;
  }
  std::string first = save_to_memory();
  fill(channels, 7);
  load_from(first);
  check_names();
  if (!trailing_cr) require(save_to_memory() == first, "saving a loaded file again changed it");

  // A table the editor can build reads back identical.
  CHANNEL built[401];
  editor_table(data, size, built);
  std::memcpy(channels, built, sizeof channels);
  std::string saved = save_to_memory();
  fill(channels, 3);
  load_from(saved);
  require(same_table(channels, built), "a saved table did not load back identical");
  require(save_to_memory() == saved, "a saved file did not save back identical");
  return 0;
}
