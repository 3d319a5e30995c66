// A temporary directory for one test or benchmark run, removed with all it
// holds when the run is done, and whole files read and written as bytes.
// With Cwd::Enter the test also runs inside it (the program reads and
// writes its files in the current directory) and the old current directory
// comes back first, even when an assertion left the test early.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace scratch {

// A whole file, as bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces a file's contents with `bytes`.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class ScratchDir {
 public:
  enum class Cwd { Stay, Enter };

  // `name` goes into the directory's name, to tell whose it is.
  explicit ScratchDir(const std::string& name = "test", Cwd cwd = Cwd::Stay) {
    std::string tmpl = "/tmp/tunelog-" + name + "-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp " + tmpl + " failed");
    path_ = tmpl;
    if (cwd == Cwd::Enter) {
      old_cwd_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!old_cwd_.empty()) std::filesystem::current_path(old_cwd_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path file(const std::string& name) const { return path_ / name; }

  // Whole files in the directory, as bytes; an executable one is for the
  // owner to run (a stand-in for a command).
  void write_file(const std::string& name, const std::string& bytes, bool executable = false) const {
    scratch::write_file(file(name), bytes);
    if (executable) std::filesystem::permissions(file(name), std::filesystem::perms::owner_all);
  }
  std::string read_file(const std::string& name) const { return scratch::read_file(file(name)); }
  // Removes everything inside, keeping the directory itself: removed and
  // made again it would be a new directory, and a test inside the old one
  // would go on in a directory that no longer exists.
  void clear() const {
    for (const auto& entry : std::filesystem::directory_iterator(path_)) std::filesystem::remove_all(entry.path());
  }
  // A copy of one of the sample files of tests/data, over any file of that
  // name.
  void copy_sample(const std::string& name) const {
    std::filesystem::copy_file(std::filesystem::path(TUNELOG_SAMPLES) / name, file(name),
                               std::filesystem::copy_options::overwrite_existing);
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path old_cwd_;
};

}  // namespace scratch

namespace headless {
using scratch::read_file;
using scratch::ScratchDir;
using scratch::write_file;
}  // namespace headless
