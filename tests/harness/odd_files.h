// Things in the current directory under a file's name that are not regular
// files, for the readers that must treat them as missing: each case makes
// one of them, in a directory that holds nothing else.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace odd_files {

struct Case {
  const char* name;
  std::function<void()> make;
};

// A FIFO, links to /dev/zero, /dev/null and a FIFO ("pipe"), and a link
// loop (through "loop2"), each named `file`.
inline std::vector<Case> not_files(const std::string& file) {
  namespace fs = std::filesystem;
  return {
      {"a FIFO", [file] { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); }},
      {"a link to /dev/zero", [file] { fs::create_symlink("/dev/zero", file); }},
      {"a link to /dev/null", [file] { fs::create_symlink("/dev/null", file); }},
      {"a link to a FIFO", [file] {
         ASSERT_EQ(mkfifo("pipe", 0644), 0);
         fs::create_symlink("pipe", file);
       }},
      {"a link loop", [file] {
         fs::create_symlink("loop2", file);
         fs::create_symlink(file, "loop2");
       }},
  };
}

}  // namespace odd_files
