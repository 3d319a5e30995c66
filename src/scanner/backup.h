// The backups an upload leaves of what the scanner held: one file per
// state, named by the date and time it was saved
// (bc125at-backup-YYYYMMDD-HHMMSS.csv in the current directory), never
// replaced and never written through a link, so that every state the
// scanner was in before an upload stays on disk.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace scanner {

struct BackupResult {
  bool ok = false;
  bool fresh = false;  // a new file; false: the newest backup holds these bytes already
  std::string name;    // the file that holds them
  std::string why;     // what went wrong, the system's reason where it gave one
};

// The newest backup in dir (by the date, time and number in its name; a
// plain file, not a link); empty when there is none.
std::string newest_backup(const std::string& dir);

// The name of a backup saved at when; a second one in the same second
// (seq 2, 3, ...) gets "-2", "-3" before ".csv".
std::string backup_name(const std::tm& when, int seq);

// Saves bytes as a new backup in dir, unless the newest backup holds them
// already.
BackupResult save_backup(const std::string& dir, std::string_view bytes, const std::tm& when);

}  // namespace scanner
