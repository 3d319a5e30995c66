#include "model/chanfile.h"

#include <cmath>
#include <cstring>

#include "model/decimal.h"
#include "model/format.h"

namespace {

// The longest description a file line gives; the field could hold 29, but
// every description the program writes is shorter than this.
constexpr std::size_t kMaxLoaded = 25;

// Number texts longer than this are not taken as numbers: no frequency has
// that many characters, and the reader needs a bound.
constexpr std::size_t kMaxNumberText = 400;

constexpr int kEnd = -1;

// What may stand around a frequency on its line.
bool blank(char c) { return c == ' ' || c == '\t'; }

// The two sources the reader takes, a file or a block of memory, each with
// one byte of look-ahead.  The reader is a template over them, so reading a
// byte is no call at all.
class FileSource {
 public:
  explicit FileSource(std::FILE* f) : f_(f) {}
  int get() {
    int c = getc_unlocked(f_);  // the stream is locked for the whole load
    return c == EOF ? kEnd : c;
  }
  void unget(int c) {
    if (c != kEnd) std::ungetc(c, f_);
  }

 private:
  std::FILE* f_;
};

class MemorySource {
 public:
  MemorySource(const void* data, std::size_t n) : p_(static_cast<const unsigned char*>(data)), n_(n) {}
  int get() { return pos_ < n_ ? p_[pos_++] : kEnd; }
  void unget(int c) {
    if (c != kEnd && pos_ > 0) --pos_;
  }

 private:
  const unsigned char* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
};

// A description line.  At the end of the input nothing is read and the name
// stays as it was.
template <class Source>
void read_description(Source& in, char (&name)[30]) {
  int c = in.get();
  if (c == kEnd) return;
  char text[kMaxLoaded];
  std::size_t kept = 0;
  while (c != kEnd && c != '\n') {
    if (c == '\r') {
      int next = in.get();
      if (next == '\n') break;  // a CRLF line end: the CR is not part of the text
      in.unget(next);
    }
    if (kept < kMaxLoaded) text[kept++] = static_cast<char>(c);
    c = in.get();
  }
  std::memcpy(name, text, kept);
  std::memset(name + kept, 0, sizeof name - kept);
}

// A frequency line.  Its frequency is the number at its start (after any
// blanks or tabs): the longest beginning of the line that is a whole number,
// so "156.5 MHz" gives 156.5 and "154,43" gives 154.  The rest of the line,
// its line end included, is skipped.  A line that does not start with a
// number, or whose number is too long to be a frequency or has no finite
// single-precision value, leaves the frequency as it was; so does the end
// of the input.
template <class Source>
void read_frequency(Source& in, float& freq) {
  int c = in.get();
  while (c != kEnd && blank(static_cast<char>(c))) c = in.get();
  char text[kMaxNumberText + 1];
  std::size_t kept = 0;
  decimal::Scanner number;
  while (c != kEnd && c != '\n' && number.take(static_cast<char>(c))) {
    if (kept < sizeof text) text[kept++] = static_cast<char>(c);
    c = in.get();
  }
  while (c != kEnd && c != '\n') c = in.get();
  std::size_t len = number.whole_length();
  if (len == 0 || len > kMaxNumberText) return;
  float v = decimal::to_float(text, len);
  if (std::isfinite(v)) freq = v;
}

template <class Source>
void load(Source& in, model::Table table) {
  decimal::CLocaleScope c_numbers;
  for (int n = 1; n <= model::kChannels; ++n) {
    read_description(in, table[n].name);
    read_frequency(in, table[n].freq);
  }
}

}  // namespace

bool frequency_line_is_number(std::string_view line) {
  std::size_t k = 0;
  const std::size_t n = line.size();
  while (k < n && blank(line[k])) ++k;
  const std::size_t start = k;
  decimal::Scanner number;
  while (k < n && number.take(line[k])) ++k;
  // What the loader takes is the longest whole number there: "1.5e" gives
  // 1.5 and leaves the "e", which is then no blank.
  if (number.whole_length() == 0) return false;
  k = start + number.whole_length();
  while (k < n && blank(line[k])) ++k;
  if (k < n && line[k] == '\r') ++k;
  return k == n;
}

std::string channel_file_bytes(model::ConstTable table) {
  decimal::CLocaleScope c_numbers;
  std::string out;
  out.reserve(8 * 1024);
  char line[64];
  for (int n = 1; n <= model::kChannels; ++n) {
    const CHANNEL& ch = table[n];
    out.append(ch.name, strnlen(ch.name, sizeof ch.name));
    out.push_back('\n');
    // "%f"; printf itself for what the fast path leaves (a float's %f has
    // at most 39 integer digits, so the line always fits).
    double v = static_cast<double>(ch.freq);
    int len = model::format_fixed(line, sizeof line, v, 6, 0);
    if (len < 0) len = std::snprintf(line, sizeof line, "%f", v);
    out.append(line, static_cast<std::size_t>(len));
    out.push_back('\n');
  }
  return out;
}

bool write_channels(std::FILE* out, model::ConstTable table) {
  std::string bytes = channel_file_bytes(table);
  return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && !std::ferror(out);
}

void load_channels(std::FILE* in, model::Table table) {
  flockfile(in);
  FileSource src(in);
  load(src, table);
  funlockfile(in);
}

void load_channels(const void* data, std::size_t n, model::Table table) {
  MemorySource src(data, n);
  load(src, table);
}
