#include "channels/chanfile_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "channels/channels.h"
#include "channels/decimal.h"

namespace {

// The longest description a file line gives; the field could hold 29, but
// every description the program writes is shorter than this.
constexpr std::size_t kMaxLoaded = 25;

// Number texts longer than this are not taken as numbers: no frequency has
// that many characters, and the reader needs a bound.
constexpr std::size_t kMaxNumberText = 400;

constexpr int kEnd = -1;

// One byte of look-ahead over a file or a block of memory.
class Source {
 public:
  virtual ~Source() = default;
  virtual int get() = 0;
  virtual void unget(int c) = 0;
};

class FileSource final : public Source {
 public:
  explicit FileSource(std::FILE* f) : f_(f) {}
  int get() override {
    int c = std::getc(f_);
    return c == EOF ? kEnd : c;
  }
  void unget(int c) override {
    if (c != kEnd) std::ungetc(c, f_);
  }

 private:
  std::FILE* f_;
};

class MemorySource final : public Source {
 public:
  MemorySource(const void* data, std::size_t n) : p_(static_cast<const unsigned char*>(data)), n_(n) {}
  int get() override { return pos_ < n_ ? p_[pos_++] : kEnd; }
  void unget(int c) override {
    if (c != kEnd && pos_ > 0) --pos_;
  }

 private:
  const unsigned char* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
};

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A description line.  At the end of the input nothing is read and the name
// stays as it was.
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

// A frequency as the formatted input "%f" reads it: white space (line feeds
// too) skipped, then as many characters as can still be part of a number;
// the character that ended it stays unread.  The frequency changes only when
// those characters are a whole number with a finite single-precision value.
void read_frequency(Source& in, float& freq) {
  int c = in.get();
  while (is_space(c)) c = in.get();
  std::string text;
  bool too_long = false;
  while (c != kEnd) {
    char ch = static_cast<char>(c);
    text.push_back(ch);
    if (!decimal::number_prefix(text.data(), text.size())) {
      text.pop_back();
      break;
    }
    if (text.size() > kMaxNumberText) {
      too_long = true;
      text.pop_back();  // keeps the buffer bounded; the count no longer matters
    }
    c = in.get();
  }
  in.unget(c);
  if (too_long || text.empty()) return;
  if (decimal::number_length(text.data(), text.size()) != text.size()) return;
  float v = decimal::to_float(text.data(), text.size());
  if (std::isfinite(v)) freq = v;
}

// The byte behind the number: the line feed in a file this program wrote.
// A carriage return with its line feed goes as one.
void skip_line_end(Source& in) {
  int c = in.get();
  if (c != '\r') return;
  int next = in.get();
  if (next != '\n') in.unget(next);
}

void load(Source& in) {
  decimal::CLocaleScope c_numbers;
  for (int n = 1; n <= 400; ++n) {
    read_description(in, channels[n].name);
    read_frequency(in, channels[n].freq);
    skip_line_end(in);
  }
}

// Follows symbolic links from path to the file they end at (which need not
// exist yet).  Gives up after a bounded number of links, as the system does.
std::string final_path(const char* path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
    ssize_t len = readlink(p.c_str(), link.data(), link.size());
    if (len < 0) return p;
    link.resize(static_cast<std::size_t>(len));
    if (!link.empty() && link[0] == '/') {
      p = link;
    } else {
      std::size_t slash = p.rfind('/');
      p = (slash == std::string::npos) ? link : p.substr(0, slash + 1) + link;
    }
  }
  return p;
}

std::string directory_of(const std::string& p) {
  std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

std::string base_of(const std::string& p) {
  std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Creates a new file beside target; -1 when the directory takes no new
// file.  The name is reported through tmp.
int create_temporary(const std::string& target, std::string& tmp) {
  static unsigned counter = 0;
  std::string dir = directory_of(target);
  for (int tries = 0; tries < 100; ++tries) {
    tmp = dir + "/." + base_of(target) + "." + std::to_string(getpid()) + "." + std::to_string(++counter);
    // 0666 under the umask, as a newly created file gets from fopen.
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// A file system that has no such flush (EINVAL) still has the data.
bool flushed_to_disk(int fd) { return fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP; }

void sync_directory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // the rename is durable once the directory is; nothing to do if it fails
  close(fd);
}

}  // namespace

bool write_channels(std::FILE* out) {
  decimal::CLocaleScope c_numbers;
  for (int n = 1; n <= 400; ++n) {
    const CHANNEL& ch = channels[n];
    int len = static_cast<int>(strnlen(ch.name, sizeof ch.name));
    if (std::fprintf(out, "%.*s\n", len, ch.name) < 0) return false;
    if (std::fprintf(out, "%f\n", static_cast<double>(ch.freq)) < 0) return false;
  }
  return !std::ferror(out);
}

SaveResult save_channels(const char* path) {
  std::string target = final_path(path);
  struct stat old;
  bool existed = stat(target.c_str(), &old) == 0;
  if (existed) {
    // The old file must be one this user may write: a read-only file is not
    // replaced behind its owner's back.
    if (!S_ISREG(old.st_mode)) return SaveResult::cannot_open;
    int probe = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (probe < 0) return SaveResult::cannot_open;
    close(probe);
  }
  std::string tmp;
  int fd = create_temporary(target, tmp);
  if (fd < 0) return SaveResult::cannot_open;
  if (existed) {
    // Owner first: changing it may clear the set-id bits that fchmod sets.
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only root may give a file away; the new file then stays ours.
    }
    fchmod(fd, old.st_mode & 07777);
  }
  std::FILE* out = fdopen(fd, "wb");
  if (!out) {
    close(fd);
    unlink(tmp.c_str());
    return SaveResult::not_saved;
  }
  bool ok = write_channels(out) && std::fflush(out) == 0 && flushed_to_disk(fileno(out));
  if (std::fclose(out) != 0) ok = false;
  if (ok && rename(tmp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    unlink(tmp.c_str());
    return SaveResult::not_saved;
  }
  sync_directory(directory_of(target));
  return SaveResult::saved;
}

std::FILE* open_channel_file(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

void load_channels(std::FILE* in) {
  FileSource src(in);
  load(src);
}

void load_channels(const void* data, std::size_t n) {
  MemorySource src(data, n);
  load(src);
}
