#include "scanner/backup.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "platform/replace_file.h"

namespace scanner {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "bc125at-backup-";
constexpr std::string_view kSuffix = ".csv";
constexpr int kMaxSeq = 99;

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The date and time (YYYYMMDDHHMMSS) and number of a backup's name; false
// for any other name.
bool parse_name(std::string_view name, std::string& stamp, int& seq) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  std::string_view mid = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  if (mid.size() < 15 || mid[8] != '-' || !all_digits(mid.substr(0, 8)) || !all_digits(mid.substr(9, 6))) return false;
  stamp = std::string(mid.substr(0, 8)) + std::string(mid.substr(9, 6));
  seq = 1;
  if (mid.size() == 15) return true;
  std::string_view rest = mid.substr(15);
  if (rest.size() < 2 || rest.size() > 3 || rest[0] != '-' || !all_digits(rest.substr(1))) return false;
  std::from_chars(rest.data() + 1, rest.data() + rest.size(), seq);
  return seq >= 2;
}

// The file's bytes, or nothing where it is not a plain file that can be read.
bool read_plain(const fs::path& path, std::string& bytes) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  bytes = all.str();
  return !in.bad();
}

}  // namespace

std::string newest_backup(const std::string& dir) {
  std::string best;
  std::tuple<std::string, int> best_key;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir.empty() ? "." : dir, ec)) {
    const std::string name = e.path().filename().string();
    std::string stamp;
    int seq = 0;
    if (!parse_name(name, stamp, seq)) continue;
    // Only a file is a backup: a link by that name was not made here.
    if (!e.is_regular_file(ec) || e.is_symlink(ec)) continue;
    std::tuple<std::string, int> key{stamp, seq};
    if (best.empty() || key > best_key) {
      best = name;
      best_key = key;
    }
  }
  return best;
}

std::string backup_name(const std::tm& when, int seq) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", when.tm_year + 1900, when.tm_mon + 1, when.tm_mday,
                when.tm_hour, when.tm_min, when.tm_sec);
  // Appended piece by piece: g++ 12 at -O3 takes "-" + std::to_string()
  // for an overlapping copy (-Wrestrict).
  std::string name(kPrefix);
  name += buf;
  if (seq > 1) {
    name += '-';
    name += std::to_string(seq);
  }
  name += kSuffix;
  return name;
}

BackupResult save_backup(const std::string& dir, std::string_view bytes, const std::tm& when) {
  BackupResult r;
  const fs::path base = dir.empty() ? fs::path() : fs::path(dir);
  const std::string newest = newest_backup(dir);
  std::string held;
  if (!newest.empty() && read_plain(base / newest, held) && held == bytes) {
    r.ok = true;
    r.name = newest;
    return r;
  }
  for (int seq = 1; seq <= kMaxSeq; ++seq) {
    const std::string name = backup_name(when, seq);
    errno = 0;
    // Never over another file, nor through a link: a name that exists (a
    // link too) is left alone and the next number tried.
    const platform::SaveResult saved = platform::replace_file((base / name).c_str(), bytes, platform::Replace::never);
    if (saved == platform::SaveResult::exists) continue;
    r.name = name;
    if (saved == platform::SaveResult::saved) {
      r.ok = r.fresh = true;
      return r;
    }
    const int why = errno;
    r.why = why ? std::strerror(why) : "cannot write it";
    return r;
  }
  r.name = backup_name(when, 1);
  r.why = "too many backups saved in this second";
  return r;
}

}  // namespace scanner
