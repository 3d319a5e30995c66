// libFuzzer target for the "code.dat" reader.
//
// Input: the whole file.  It is read twice: from memory (fmemopen) and as a
// real file opened by tencode_open, since a file stream and a memory stream
// may handle the pushed-back bytes differently.
//
// Checked, for ten-code numbers 0, negative, small, past the end and huge:
// no crash or hang (the sanitizers and libFuzzer's time-out); the store is
// NUL-terminated within its 35 bytes, no line is longer than 33 bytes, and
// a read that takes nothing leaves the store as it was; and the lines are
// exactly those of an independent model of a text-mode stream (a carriage
// return before a line feed dropped, Ctrl+Z ends the file, a long line in
// pieces of 33).
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/tencode_io.h"

namespace {

constexpr std::size_t kMaxLine = kTencodeReadCapacity - 1;  // 33

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "tencode_fuzz: %s\n", what);
    std::abort();
  }
}

// The lines a text-mode reader gives for these bytes, each at most 33
// characters, the line feed included.
std::vector<std::string> model_lines(const std::uint8_t* data, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 26) break;
    if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
    text.push_back(static_cast<char>(data[i]));
  }
  std::vector<std::string> lines;
  std::string piece;
  for (char c : text) {
    piece.push_back(c);
    if (c == '\n' || piece.size() == kMaxLine) {
      lines.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) lines.push_back(piece);
  return lines;
}

// The store must hold a NUL within its bytes, and what stands before it
// must be at most one line long.
std::size_t checked_length(const char (&store)[kTencodeStoreSize]) {
  const void* nul = std::memchr(store, 0, sizeof store);
  require(nul != nullptr, "store without a NUL");
  std::size_t len = static_cast<const char*>(nul) - store;
  require(len <= kMaxLine, "line longer than 33 bytes");
  return len;
}

void fill(char (&store)[kTencodeStoreSize], char with) {
  std::memset(store, with, sizeof store - 1);
  store[sizeof store - 1] = '\0';
}

using Opener = std::FILE* (*)(void*);

// Line by line: each read gives the next model line, then nothing for ever.
void check_line_by_line(std::FILE* file, const std::vector<std::string>& lines) {
  char store[kTencodeStoreSize];
  fill(store, 'x');
  for (const std::string& line : lines) {
    int got = tencode_read_line(file, store);
    require(got > 0 && static_cast<std::size_t>(got) == line.size(), "line length differs from the model");
    require(static_cast<std::size_t>(got) <= kMaxLine, "read took more than 33 bytes");
    require(store[got] == '\0', "line not ended with a NUL");
    require(std::memcmp(store, line.data(), line.size()) == 0, "line text differs from the model");
    checked_length(store);
  }
  char before[kTencodeStoreSize];
  std::memcpy(before, store, sizeof store);
  for (int i = 0; i < 3; ++i) {
    require(tencode_read_line(file, store) == 0, "a read after the end took something");
    require(std::memcmp(before, store, sizeof store) == 0, "a read after the end changed the store");
  }
}

// The lookup of ten-code n: the store holds line n, or the last line when
// there are fewer, or is untouched when nothing was read.
void check_lookup(std::FILE* file, long n, const std::vector<std::string>& lines) {
  char store[kTencodeStoreSize];
  fill(store, 'q');
  char before[kTencodeStoreSize];
  std::memcpy(before, store, sizeof store);

  long got = tencode_read_lines(file, n, store);
  long expect = n <= 0 ? 0 : (static_cast<unsigned long>(n) < lines.size() ? n : static_cast<long>(lines.size()));
  require(got == expect, "number of lines read differs from the model");
  if (got == 0) {
    require(std::memcmp(before, store, sizeof store) == 0, "no line read but the store changed");
    return;
  }
  const std::string& line = lines[static_cast<std::size_t>(got - 1)];
  require(store[line.size()] == '\0', "looked-up line not ended with a NUL");
  require(std::memcmp(store, line.data(), line.size()) == 0, "looked-up line differs from the model");
  checked_length(store);
}

struct Source {
  const std::uint8_t* data;
  std::size_t size;
  int fd;  // a memory file holding the same bytes, or -1
};

std::FILE* open_memory(void* p) {
  auto* s = static_cast<Source*>(p);
  // fmemopen wants a non-null buffer even for an empty file.
  static char empty[1];
  void* buf = s->size ? const_cast<std::uint8_t*>(s->data) : static_cast<void*>(empty);
  return fmemopen(buf, s->size, "r");
}

std::FILE* open_file(void* p) {
  auto* s = static_cast<Source*>(p);
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", s->fd);
  return tencode_open(path);
}

void check_all(Opener open, Source& src, const std::vector<std::string>& lines) {
  static constexpr long kNumbers[] = {0, -1, -99, LONG_MIN, 1, 2, 3, 4, 5, 10, 33, 40, 99, 100, 100000, LONG_MAX};
  std::FILE* file = open(&src);
  // Any regular file opens, an empty one too.
  require(file != nullptr, "could not open the file");
  check_line_by_line(file, lines);
  std::fclose(file);
  for (long n : kNumbers) {
    file = open(&src);
    require(file != nullptr, "could not open the file again");
    check_lookup(file, n, lines);
    std::fclose(file);
  }
}

int memory_file() {
  static int fd = memfd_create("code.dat", 0);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> lines = model_lines(data, size);
  Source src{data, size, memory_file()};
  check_all(open_memory, src, lines);

  if (src.fd >= 0) {
    require(ftruncate(src.fd, 0) == 0, "ftruncate");
    std::size_t done = 0;
    while (done < size) {
      ssize_t w = pwrite(src.fd, data + done, size - done, static_cast<off_t>(done));
      require(w > 0, "pwrite");
      done += static_cast<std::size_t>(w);
    }
    check_all(open_file, src, lines);
  }
  return 0;
}
