#include "convert/scanner_cli.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "model/chanfile.h"
#include "platform/replace_file.h"
#include "convert/files.h"
#include "convert/options.h"
#include "formats/bc125at.h"
#include "formats/csv.h"
#include "formats/formats.h"
#include "formats/frequency.h"
#include "scanner/backup.h"
#include "scanner/memory.h"
#include "scanner/session.h"
#include "platform/regular_file.h"

namespace convert {

using formats::bc125at_receives;
using formats::mhz_text;
using formats::NoteList;
using formats::parse_mhz;
using formats::shown_mhz;
using formats::ChannelArray;
using formats::to_100hz;
using formats::trim;
using scanner::BackupResult;
using scanner::Channel;
using scanner::Fields;
using scanner::read_scanner_csv;
using scanner::save_backup;
using scanner::scanner_csv;
using scanner::ScannerMemory;
using scanner::ScannerRow;
using scanner::tone_text;
using scanner::upload_name;

namespace {

using scanner::ScannerSetup;
using scanner::Session;
using scanner::Status;

// Another program's file given as the channel file would clear the
// scanner's channels; there is no --force past that.
constexpr const char* kNoForce = "read into TUNELOG with F3 and saved with F2, it can go to the scanner";
// A frequency the scanner moved by more than this was not what was meant.
constexpr std::int64_t kMovedTooFar = 50;  // 5 kHz in 100 Hz

// ---- Arguments and files ----

// A file that is not to be replaced without --force; 0 when it may be.
int refuse_existing(std::FILE* err, const std::string& path, bool force) {
  struct stat st;
  if (!force && lstat(path.c_str(), &st) == 0) {
    std::fprintf(err, "tunelog-convert: %s exists; --force replaces it\n", path.c_str());
    return 1;
  }
  return 0;
}

// The file an upload sends, read whole; 0 or the exit status.
int read_whole(std::FILE* err, const std::string& path, std::string& bytes) {
  errno = 0;
  // Shared with the editor's lock, so a save rewriting the file in place is
  // never read half done.
  std::FILE* f = platform::open_regular_file_locked(path.c_str(), "rb");
  if (!f) {
    std::fprintf(err, "tunelog-convert: %s: cannot read: %s\n", path.c_str(),
                 errno == EINVAL ? "not a regular file" : std::strerror(errno ? errno : ENOENT));
    return 1;
  }
  errno = 0;
  const ReadResult r = read_stream(f, bytes);
  std::fclose(f);
  return r == ReadResult::ok ? 0 : read_failure(err, path, r);
}

std::string freq_text(std::int64_t units) { return units == 0 ? "empty" : mhz_text(units, 4) + " MHz"; }

std::string shown_channel(const scanner::Channel& ch) {
  if (ch.empty()) return "empty";
  std::string out(1, '"');  // not "\"" + ...: a false -Wrestrict from g++ 12 at -O2
  out += trim(ch.name);
  out += "\" ";
  out += freq_text(ch.freq);
  return out;
}

// ---- download ----

int download(const Options& o, std::FILE* out, std::FILE* err, const ScannerSetup& setup) {
  // "-o -" is standard output, as for import.
  const std::string path =
      o.has_out ? (o.out == "-" ? std::string() : o.out) : (o.csv ? std::string() : kDefaultFile);
  if (!path.empty()) {
    if (int r = refuse_existing(err, path, o.force)) return r;
  }
  ScannerMemory memory;
  Session session(err, setup);
  if (int r = session.connect(o.port)) return r;
  if (!session.read_all(memory)) return 1;
  session.finish();

  std::string bytes;
  if (o.csv) {
    bytes = scanner_csv(memory);
  } else {
    ChannelArray channels{};
    for (int c = 1; c <= scanner::kMemoryChannels; ++c) {
      const scanner::Channel& ch = memory[static_cast<std::size_t>(c)];
      const int n = formats::tunelog_channel(c);
      if (n == 0) {
        if (!ch.empty())
          session.say("tunelog-convert: scanner channel " + std::to_string(c) + " (bank " +
                      std::to_string((c - 1) / formats::kScannerBankChannels + 1) + ", " +
                      std::to_string((c - 1) % formats::kScannerBankChannels + 1) + "), " + shown_channel(ch) +
                      ": not kept (TUNELOG's banks hold 40)");
        continue;
      }
      CHANNEL& t = channels[n];
      const std::string name = trim(ch.name);
      std::memcpy(t.name, name.data(), std::min(name.size(), sizeof t.name - 1));
      if (!ch.empty()) parse_mhz(mhz_text(ch.freq, 4), t.freq);
    }
    bytes = channel_file_bytes(channels);
  }
  if (path.empty()) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fflush(out) != 0) {
      std::fprintf(err, "tunelog-convert: cannot write standard output: %s\n", std::strerror(errno));
      return 1;
    }
    return 0;
  }
  // Without --force a file that appeared while the scanner was read is not
  // replaced either.  The save takes OUT's lock, so it waits for another
  // writer of OUT (F2, an import) to finish rather than mixing with it.
  errno = 0;
  const platform::SaveResult saved =
      platform::replace_file(path.c_str(), bytes, o.force ? platform::Replace::allowed : platform::Replace::never);
  const int why = errno;
  if (saved == platform::SaveResult::exists) {
    std::fprintf(err, "tunelog-convert: %s exists; --force replaces it\n", path.c_str());
    return 1;
  }
  if (saved != platform::SaveResult::saved) return report_unsaved(err, path, saved, why);
  return 0;
}

// ---- upload ----

struct Change {
  int index = 0;         // scanner channel
  std::string label;     // how the messages name it
  bool erase = false;    // DCH first
  bool write = false;    // then CIN with fields
  scanner::Fields fields;
  scanner::Channel expect;  // what should read back (name, frequency and the fields given)
  scanner::Fields checked;  // which of expect's fields to compare
  std::string was;
};

// One field a CSV row gives: written, compared on read-back, and counted
// as a difference when the scanner holds another value.
template <class T>
void plan_one(std::optional<T> scanner::Fields::*field, T scanner::Channel::*held, scanner::Fields& f,
              scanner::Fields& checked, const scanner::Fields& given, const scanner::Channel& now, bool& differs) {
  if (!(given.*field)) return;
  f.*field = checked.*field = given.*field;
  differs = differs || *(given.*field) != now.*held;
}

void plan_field(scanner::Fields& f, scanner::Fields& checked, const scanner::Fields& given,
                const scanner::Channel& now, bool& differs) {
  using scanner::Channel;
  using scanner::Fields;
  plan_one(&Fields::mod, &Channel::mod, f, checked, given, now, differs);
  plan_one(&Fields::tone, &Channel::tone, f, checked, given, now, differs);
  plan_one(&Fields::delay, &Channel::delay, f, checked, given, now, differs);
  plan_one(&Fields::lockout, &Channel::lockout, f, checked, given, now, differs);
  plan_one(&Fields::priority, &Channel::priority, f, checked, given, now, differs);
}

// Gives each field the list left unset the value from holds: the defaults
// of a new channel, or the channel's own where it is kept.
void fill_unset(scanner::Fields& f, const scanner::Channel& from) {
  if (!f.mod) f.mod = from.mod;
  if (!f.tone) f.tone = from.tone;
  if (!f.delay) f.delay = from.delay;
  if (!f.lockout) f.lockout = from.lockout;
  if (!f.priority) f.priority = from.priority;
}

// What to do with one scanner channel to make it hold name and the given
// fields; false when it holds them already.
bool plan_channel(int index, const std::string& name, const scanner::Fields& given, const scanner::Channel& now,
                  Change& c) {
  c.index = index;
  c.was = shown_channel(now);
  const std::int64_t freq = given.freq.value_or(0);
  c.expect.name = name;
  c.expect.freq = freq;
  if (freq == 0) {
    if (now.empty()) return false;
    c.erase = true;
    return true;
  }
  // Another frequency makes it another channel (an empty one too): what
  // the old one had, a lockout or a tone above all, would keep the new one
  // from being heard.  A new name alone keeps them.
  const bool fresh = now.freq != freq;
  bool differs = trim(now.name) != name || fresh;
  c.write = true;
  scanner::Fields& f = c.fields;
  plan_field(f, c.checked, given, now, differs);
  if (!differs) return false;
  if (!name.empty()) f.name = name;
  f.freq = freq;
  // An empty name field keeps the old name: clearing one takes a delete
  // and a whole new channel.
  if (name.empty() && !trim(now.name).empty()) c.erase = true;
  scanner::Channel defaults;
  defaults.lockout = false;
  if (fresh) {
    fill_unset(f, defaults);
    fill_unset(c.checked, defaults);
  } else if (c.erase) {
    fill_unset(f, now);
  }
  return true;
}

// What read back differs from what was sent, one text per difference; moved
// is set when the frequency is off by more than 5 kHz.
std::vector<std::string> compare(const Change& c, const scanner::Channel& got, bool& moved) {
  std::vector<std::string> d;
  if (trim(got.name) != c.expect.name)
    d.push_back("the name is \"" + trim(got.name) + "\" (sent \"" + c.expect.name + "\")");
  if (got.freq != c.expect.freq) {
    d.push_back("it holds " + freq_text(got.freq) + " (sent " + freq_text(c.expect.freq) + ")");
    if (std::llabs(got.freq - c.expect.freq) > kMovedTooFar || got.freq == 0 || c.expect.freq == 0) moved = true;
  }
  if (c.checked.mod && got.mod != *c.checked.mod)
    d.push_back("modulation " + got.mod + " (sent " + *c.checked.mod + ")");
  if (c.checked.tone && got.tone != *c.checked.tone)
    d.push_back("CTCSS/DCS " + tone_text(got.tone) + " (sent " + tone_text(*c.checked.tone) + ")");
  if (c.checked.delay && got.delay != *c.checked.delay)
    d.push_back("delay " + std::to_string(got.delay) + " (sent " + std::to_string(*c.checked.delay) + ")");
  if (c.checked.lockout && got.lockout != *c.checked.lockout)
    d.push_back(std::string("lockout ") + (got.lockout ? "yes" : "no"));
  if (c.checked.priority && got.priority != *c.checked.priority)
    d.push_back(std::string("priority ") + (got.priority ? "yes" : "no"));
  return d;
}

// Whether the list to upload has a channel with a frequency at all.
bool holds_a_channel(const ChannelArray& table, const std::vector<ScannerRow>& rows, bool csv) {
  if (csv)
    return std::any_of(rows.begin(), rows.end(), [](const ScannerRow& r) { return r.fields.freq.value_or(0) != 0; });
  for (int n = 1; n <= model::kChannels; ++n)
    if (table[static_cast<std::size_t>(n)].freq != 0) return true;
  return false;
}

// The list an upload sends, read whole before the port is opened (a
// backup given as FILE is about to be replaced): the channel file into
// table, or with --csv a BC125AT CSV into rows.  0, or the exit status.
int read_upload(const Options& o, std::FILE* err, const std::string& file, ChannelArray& table,
                std::vector<ScannerRow>& rows) {
  if (o.csv) {
    std::string bytes;
    if (int status = read_whole(err, file, bytes)) return status;
    NoteList notes;
    rows = read_scanner_csv(bytes, notes);
    print_notes(err, file, notes);
    const bool failed = notes.any_error();
    if (failed || rows.empty()) {
      if (!failed) std::fprintf(err, "tunelog-convert: no channels found in %s\n", file.c_str());
      std::fprintf(err, "tunelog-convert: nothing sent to the scanner\n");
      return 2;
    }
  } else if (int status = load_file(err, file, false, 1, table, kNoForce)) {
    return status;
  }
  if (!holds_a_channel(table, rows, o.csv)) {
    std::fprintf(err, "tunelog-convert: %s holds no channel: it would empty the scanner; nothing sent\n",
                 file.c_str());
    return 2;
  }
  return 0;
}

// What an upload changes: the writes and erases that make each scanner
// channel hold what the list gives it, the channels it cannot send (outside
// the scanner's bands) and how many hold it already.
struct Plan {
  std::vector<Change> changes;
  std::vector<std::string> not_sent;
  int unchanged = 0;
};

Plan plan_upload(const ChannelArray& table, const std::vector<ScannerRow>& rows, bool csv,
                 const ScannerMemory& memory) {
  Plan plan;
  // freq_text: the frequency as the list gives it, for the message; empty
  // for a channel without one.
  auto consider = [&](int index, const std::string& label, const std::string& name, const scanner::Fields& given,
                      const std::string& given_text) {
    const std::int64_t freq = given.freq.value_or(0);
    if (!given_text.empty() && !bc125at_receives(freq)) {
      // Not a deletion: the scanner's channel is left as it is.
      plan.not_sent.push_back(label + ": " + given_text +
                         " MHz is outside the BC125AT's bands (25-54, 108-174, 225-380, 400-512 MHz): not sent");
      return;
    }
    Change c;
    c.label = label;
    if (plan_channel(index, name, given, memory[static_cast<std::size_t>(index)], c))
      plan.changes.push_back(c);
    else
      ++plan.unchanged;
  };
  if (csv) {
    for (const ScannerRow& r : rows) {
      const std::int64_t freq = r.fields.freq.value_or(0);
      consider(r.index, "scanner channel " + std::to_string(r.index), r.fields.name.value_or(""), r.fields,
               freq ? mhz_text(freq, 4) : std::string());
    }
  } else {
    for (int b = 1; b <= model::kBanks; ++b) {
      for (int i = 1; i <= model::kBankChannels; ++i) {
        const int t = model::kBankChannels * (b - 1) + i;
        const int n = formats::scanner_channel(t);
        const CHANNEL& ch = table[static_cast<std::size_t>(t)];
        scanner::Fields given;
        // Only 0 is an empty channel; a negative frequency (or one that
        // rounds to nothing) is one the scanner cannot take.
        given.freq = ch.freq > 0 ? to_100hz(ch.freq) : 0;
        consider(n, "channel " + std::to_string(t) + " (scanner " + std::to_string(n) + ")",
                 ch.freq != 0 ? upload_name(ch.name) : std::string(), given,
                 ch.freq != 0 ? shown_mhz(ch.freq) : std::string());
      }
    }
  }
  return plan;
}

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
  scanner::Link& link = session.link();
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
  scanner::Link& link = session.link();
  // What the scanner made of it: real ones cut long names and move a
  // frequency onto their band plan without a word.
  for (std::size_t k = 0; k < changes.size(); ++k) {
    if (refused[k]) continue;
    const Change& c = changes[k];
    session.progress("reading back", static_cast<int>(k + 1), static_cast<int>(changes.size()));
    scanner::Channel got;
    Status s = link.read(c.index, got);
    if (s != Status::ok) return session.fail(s, "reading back " + c.label);
    for (const std::string& d : compare(c, got, moved)) {
      session.say("tunelog-convert: " + c.label + ": " + d);
      ++listed;
    }
  }
  return 0;
}

int upload(const Options& o, std::FILE* err, const ScannerSetup& setup) {
  const std::string file = o.pos.empty() ? kDefaultFile : o.pos[0];
  ChannelArray table{};
  std::vector<ScannerRow> rows;
  if (int status = read_upload(o, err, file, table, rows)) return status;
  if (!holds_a_channel(table, rows, o.csv)) {
    std::fprintf(err, "tunelog-convert: %s holds no channel: it would empty the scanner; nothing sent\n",
                 file.c_str());
    return 2;
  }

  ScannerMemory memory;
  Session session(err, setup);
  if (int r = session.connect(o.port)) return r;
  if (!session.read_all(memory)) return 1;

  const Plan plan = plan_upload(table, rows, o.csv, memory);
  const std::vector<Change>& changes = plan.changes;
  const std::vector<std::string>& not_sent = plan.not_sent;
  const int unchanged = plan.unchanged;
  for (const std::string& line : not_sent) session.say("tunelog-convert: " + line);
  int writes = 0;
  int deletes = 0;
  for (const Change& c : changes) (c.write ? writes : deletes) += 1;

  if (o.dry_run) {
    for (const Change& c : changes) {
      std::string what = c.write ? "would write \"" + c.expect.name + "\" " + freq_text(c.expect.freq) : "would delete";
      session.say(c.label + ": " + what + " (now " + c.was + ")");
    }
    bool ok = session.finish();
    session.say("tunelog-convert: read " + std::to_string(scanner::kMemoryChannels) + "; would write " +
                std::to_string(writes) + ", delete " + std::to_string(deletes) + "; unchanged " +
                std::to_string(unchanged) + ", not sent " + std::to_string(not_sent.size()) + "; nothing written");
    return ok && not_sent.empty() ? 0 : 1;
  }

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
  session.say("tunelog-convert: read " + std::to_string(scanner::kMemoryChannels) + "; written " + std::to_string(written) +
              ", deleted " + std::to_string(deleted) + ", unchanged " + std::to_string(unchanged) + ", not sent " +
              std::to_string(not_sent.size() + static_cast<std::size_t>(failures)) +
              (listed ? "; " + std::to_string(listed) + " differences read back" : ""));
  return (left && not_sent.empty() && failures == 0 && !moved) ? 0 : 1;
}

}  // namespace

int scanner_command(const std::string& command, const std::vector<std::string>& args, std::FILE* out,
                    std::FILE* err, const ScannerSetup& setup) {
  const bool up = command == "upload";
  Options o;
  const std::string why = parse_options(*find_command(up ? "upload" : "download"), args, o);
  if (!why.empty()) return usage(err, why, true);
  if (!up && !o.pos.empty()) return usage(err, "download takes no FILE (-o OUT names the file to write)", true);
  if (o.pos.size() > 1) return usage(err, "upload takes at most one FILE", true);
  return up ? upload(o, err, setup) : download(o, out, err, setup);
}

}  // namespace convert
