#include "tools/tencode_io.h"

#include "platform/regular_file.h"

namespace {

constexpr int kCtrlZ = 26;

// One character as a text-mode stream gives it.  After a Ctrl+Z the byte
// is pushed back, so every later read ends there too.
int text_getc(std::FILE* file) {
  int c = std::getc(file);
  if (c == kCtrlZ) {
    std::ungetc(c, file);
    return EOF;
  }
  if (c != '\r') return c;
  int next = std::getc(file);
  if (next == '\n') return next;
  if (next != EOF) std::ungetc(next, file);
  return c;
}

}  // namespace

std::FILE* tencode_open(const char* name) {
  std::FILE* file = platform::open_regular_file(name, "r");
  if (!file) return nullptr;
  // A file that opens but cannot be read is as good as missing.
  int c = std::getc(file);
  if (c == EOF && std::ferror(file)) {
    std::fclose(file);
    return nullptr;
  }
  if (c != EOF) std::ungetc(c, file);
  return file;
}

int tencode_read_line(std::FILE* file, char (&store)[kTencodeStoreSize]) {
  char piece[kTencodeStoreSize];
  int count = 0;
  while (count < kTencodeReadCapacity - 1) {
    int c = text_getc(file);
    if (c == EOF) break;
    piece[count++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (count == 0) return 0;
  for (int i = 0; i < count; ++i) store[i] = piece[i];
  store[count] = '\0';
  return count;
}

long tencode_read_lines(std::FILE* file, long n, char (&store)[kTencodeStoreSize]) {
  long got = 0;
  // Once a read takes nothing the file is at its end and every further read
  // would take nothing too.
  while (got < n && tencode_read_line(file, store) > 0) ++got;
  return got;
}
