// The BC125AT's remote programming commands over its serial line: plain
// ASCII, one command and one reply at a time, each ending with CR.  One
// function per command sends it, waits a bounded time for the reply and
// parses it; nothing here knows files or the channel table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/bc125at.h"

namespace scanner {

// The channels of the scanner's memory, 1 to 500.
constexpr int kMemoryChannels = formats::kScannerChannels;
constexpr int kReplyDeadlineMs = 2000;

// One memory channel as the scanner holds it.  An empty channel reads back
// as no name, frequency 0, AUTO, no tone, delay 2, locked out, no priority.
struct Channel {
  std::string name;       // as read, at most 16 characters
  std::int64_t freq = 0;  // in units of 100 Hz; 0: empty
  std::string mod = "AUTO";
  int tone = 0;  // CTCSS/DCS code, 0 none
  int delay = 2;
  bool lockout = true;
  bool priority = false;
  bool empty() const { return freq == 0; }
};

// The fields of a channel write; one left out keeps the channel's value.
struct Fields {
  std::optional<std::string> name;
  std::optional<std::int64_t> freq;
  std::optional<std::string> mod;
  std::optional<int> tone;
  std::optional<int> delay;
  std::optional<bool> lockout;
  std::optional<bool> priority;
};

enum class Status {
  ok,
  refused,      // ERR: a format or value error; nothing was done
  not_now,      // NG: not allowed now (PRG in the menu, memory outside program mode)
  timeout,      // no whole reply within the deadline
  gone,         // the device went away (EIO, hang-up)
  garbage,      // a reply that is not the command's
  interrupted,  // an ending signal came in (the reply in flight, if any, was waited for)
};

// How a line that came in stands to the command sent: its answer, or a
// late reply to an earlier command (another command's reply, a read of
// another channel), which is dropped.  A line that is no reply of the
// protocol at all is taken as the answer, and found to be garbage.  ERR
// and NG answer any command but MDL.
enum class Fit { answer, stale };
Fit fit(const std::string& command, const std::string& line);

// Whether a value is one the CIN command takes.
bool valid_mod(const std::string& mod);
bool valid_tone(int code);
bool valid_delay(int delay);

// The write command for channel index (without its CR).
std::string write_command(int index, const Fields& f);

// For a SIGCONT handler (async-signal-safe): the process was stopped and
// goes on; a wait for a reply does not count the time it stood still.
void note_continued();

class Link {
 public:
  // fd: the open, configured line.  wake_fd: readable once an ending signal
  // has come in (-1 for none).  Each reply is awaited at most deadline_ms.
  Link(int fd, int wake_fd, int deadline_ms = kReplyDeadlineMs);

  // Sends a lone CR and drops whatever comes back within wait_ms (the
  // scanner's answer to a half command left in its input).
  void clear_input(int wait_ms);
  Status model(std::string& name);    // MDL
  Status enter_program();             // PRG
  // EPG.  Sent also after a signal: it does not look at wake_fd.
  Status leave_program();
  Status read(int index, Channel& ch);  // CIN,<index>
  Status write(int index, const Fields& f);
  Status erase(int index);  // DCH,<index>

  // The last command sent and the reply it got (as far as it came).
  const std::string& last_command() const { return command_; }
  const std::string& last_reply() const { return reply_; }
  // Whether the scanner confirmed the last command, also when an ending
  // signal came in while its reply was on the way.
  bool confirmed() const { return confirmed_; }

 private:
  // Sends command and awaits the line judge takes as its answer.
  Status exchange(const std::string& command, bool wakeable,
                  Fit (*judge)(const std::string&, const std::string&) = fit);
  // Writes out and waits, at most budget_ms of the time the process runs,
  // for a line that judge takes as the answer to command_ (any line where
  // judge is null).
  Status await_line(long long budget_ms, bool wakeable, const std::string& out,
                    Fit (*judge)(const std::string&, const std::string&));
  // The status a command ends with: interrupted where a signal came in
  // meanwhile; confirmed() set from s.
  Status finish(Status s);
  Status simple(const std::string& command, const std::string& ok);

  int fd_;
  int wake_fd_;
  int deadline_ms_;
  bool interrupted_ = false;
  bool confirmed_ = false;
  std::string command_;
  std::string reply_;
};

}  // namespace scanner
