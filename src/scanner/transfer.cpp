#include "scanner/transfer.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "formats/bc125at.h"
#include "formats/csv.h"
#include "formats/frequency.h"
#include "scanner/backup.h"

namespace scanner {

using formats::mhz_text;
using formats::trim;

namespace {

// Saves what the scanner held as a new backup (unless the newest holds it
// already) before anything is written.  0, or the exit status.
int back_up(Session& session, const ScannerMemory& memory) {
  std::time_t now = std::time(nullptr);
  std::tm when{};
  if (!localtime_r(&now, &when)) gmtime_r(&now, &when);
  const BackupResult saved = save_backup("", scanner_csv(memory), when);
  if (!saved.ok) {
    session.finish();
    session.say("tunelog-convert: " + saved.name + ": cannot write the backup (" + saved.why +
                "); nothing sent to the scanner");
    return 1;
  }
  session.backup = saved.name;
  session.say(saved.fresh ? "tunelog-convert: what the scanner held is saved in " + saved.name
                          : "tunelog-convert: what the scanner held is in " + saved.name +
                                " already (the newest backup)");
  return 0;
}

// Sends each change; one the scanner refuses is said and marked in
// refused.  0, or the exit status of an exchange that failed.
int send_changes(Session& session, const std::vector<Change>& changes, std::vector<bool>& refused) {
  Link& link = session.link();
  for (std::size_t k = 0; k < changes.size(); ++k) {
    const Change& c = changes[k];
    session.progress("writing", static_cast<int>(k + 1), static_cast<int>(changes.size()));
    auto where = [&](std::size_t made) {
      return "at " + c.label + " (" + std::to_string(made) + " of " + std::to_string(changes.size()) +
             " changes made)";
    };
    // Whether the change's last command was confirmed, also when a signal
    // came in while its reply was on the way.
    bool made = false;
    Status s = Status::ok;
    if (c.erase) {
      s = link.erase(c.index);
      made = !c.write && link.confirmed();
    }
    if (s == Status::ok && c.write) {
      s = link.write(c.index, c.fields);
      made = link.confirmed();
    }
    if (s == Status::refused) {
      session.say("tunelog-convert: " + c.label + ": the scanner refused " + link.last_command() +
                  " (ERR): not written");
      refused[k] = true;
      continue;
    }
    if (s != Status::ok) return session.fail(s, where(k + (made ? 1 : 0)));
  }
  return 0;
}

// Reads back every change the scanner took and lists what differs from
// what was sent; moved is set by a frequency moved more than 5 kHz, listed
// counts the differences.  0, or the exit status of a failed read.
int read_back(Session& session, const std::vector<Change>& changes, const std::vector<bool>& refused, bool& moved,
              int& listed) {
  Link& link = session.link();
  // What the scanner made of it: real ones cut long names and move a
  // frequency onto their band plan without a word.
  for (std::size_t k = 0; k < changes.size(); ++k) {
    if (refused[k]) continue;
    const Change& c = changes[k];
    session.progress("reading back", static_cast<int>(k + 1), static_cast<int>(changes.size()));
    Channel got;
    Status s = link.read(c.index, got);
    if (s != Status::ok) return session.fail(s, "reading back " + c.label);
    for (const std::string& d : compare(c, got, moved)) {
      session.say("tunelog-convert: " + c.label + ": " + d);
      ++listed;
    }
  }
  return 0;
}

// The dry run's list of what would change, then its count; the exit status.
int say_plan(Session& session, const Plan& plan) {
  int writes = 0;
  int deletes = 0;
  for (const Change& c : plan.changes) (c.write ? writes : deletes) += 1;
  for (const Change& c : plan.changes) {
    std::string what =
        c.write ? "would write \"" + c.expect.name + "\" " + freq_text(c.expect.freq) + c.sent : "would delete";
    session.say(c.label + ": " + what + " (now " + c.was + ")");
  }
  bool ok = session.finish();
  session.say("tunelog-convert: read " + std::to_string(kMemoryChannels) + "; would write " + std::to_string(writes) +
              ", delete " + std::to_string(deletes) + "; unchanged " + std::to_string(plan.unchanged) +
              ", not sent " + std::to_string(plan.not_sent.size()) + "; nothing written");
  return ok && plan.not_sent.empty() ? 0 : 1;
}

}  // namespace

int download(Session& session, const std::string& port, ScannerMemory& memory, bool& left) {
  left = true;
  if (int r = session.connect(port)) return r;
  if (!session.read_all(memory)) return 1;
  left = session.finish();
  return 0;
}

formats::ChannelArray tunelog_channels(const ScannerMemory& memory, std::vector<std::string>& not_kept) {
  formats::ChannelArray channels{};
  for (int c = 1; c <= kMemoryChannels; ++c) {
    const Channel& ch = memory[static_cast<std::size_t>(c)];
    const int n = formats::tunelog_channel(c);
    if (n == 0) {
      const int bank = formats::scanner_bank1_of(c);
      if (!ch.empty())
        not_kept.push_back("scanner channel " + std::to_string(c) + " (bank " + std::to_string(bank) + ", " +
                           std::to_string(c - formats::scanner_first_of_bank1(bank) + 1) + "), " + shown_channel(ch) +
                           ": not kept (TUNELOG's banks hold 40)");
      continue;
    }
    CHANNEL& t = channels[static_cast<std::size_t>(n)];
    const std::string name = trim(ch.name);
    std::memcpy(t.name, name.data(), std::min(name.size(), sizeof t.name - 1));
    if (ch.empty()) continue;
    formats::parse_mhz(mhz_text(ch.freq, 4), t.freq);
    // Every field the scanner gave; one it cannot have sent stays the default.
    model::Fields& f = t.fields;
    model::parse_modulation(ch.mod, f.modulation);
    if (model::valid_tone(ch.tone)) f.tone = static_cast<std::uint8_t>(ch.tone);
    if (model::valid_delay(ch.delay)) f.delay = static_cast<std::int8_t>(ch.delay);
    f.lockout = ch.lockout;
    f.priority = ch.priority;
  }
  return channels;
}

int upload(std::FILE* err, const ScannerSetup& setup, const std::string& port, const UploadList& list,
           bool dry_run) {
  ScannerMemory memory;
  Session session(err, setup);
  if (int r = session.connect(port)) return r;
  if (!session.read_all(memory)) return 1;

  const Plan plan = plan_upload(list, memory);
  for (const std::string& line : plan.notices) session.say("tunelog-convert: " + line);
  for (const std::string& line : plan.not_sent) session.say("tunelog-convert: " + line);
  if (dry_run) return say_plan(session, plan);

  const std::vector<Change>& changes = plan.changes;
  if (!changes.empty())
    if (int status = back_up(session, memory)) return status;

  std::vector<bool> refused(changes.size(), false);
  if (int status = send_changes(session, changes, refused)) return status;
  const int failures = static_cast<int>(std::count(refused.begin(), refused.end(), true));
  bool moved = false;
  int listed = 0;
  if (int status = read_back(session, changes, refused, moved, listed)) return status;
  bool left = session.finish();
  int written = 0;
  int deleted = 0;
  for (std::size_t k = 0; k < changes.size(); ++k)
    if (!refused[k]) (changes[k].write ? written : deleted) += 1;
  session.say("tunelog-convert: read " + std::to_string(kMemoryChannels) + "; written " + std::to_string(written) +
              ", deleted " + std::to_string(deleted) + ", unchanged " + std::to_string(plan.unchanged) +
              ", not sent " + std::to_string(plan.not_sent.size() + static_cast<std::size_t>(failures)) +
              (listed ? "; " + std::to_string(listed) + " differences read back" : ""));
  return (left && plan.not_sent.empty() && failures == 0 && !moved) ? 0 : 1;
}

}  // namespace scanner
