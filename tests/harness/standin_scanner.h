// A stand-in BC125AT on a pseudo-terminal, written from the scanner's
// published remote programming commands: the program under test opens the
// terminal's slave side as it would the scanner's port, and a thread of the
// test answers on the master side.  Each command and reply ends with CR;
// MDL, VER, PRG, EPG, CIN (read and write) and DCH are answered, ERR for a
// format or value error (the write is then not done at all), <CMD>,NG for
// memory commands outside program mode.  An empty field of a write keeps
// the channel's value.  Faults are set before a run.
#pragma once

#include <termios.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace standin {

struct Channel {
  std::string name;
  long long freq = 0;  // 100 Hz units
  std::string mod = "AUTO";
  int tone = 0;
  int delay = 2;
  int lockout = 1;
  int priority = 0;
  bool operator==(const Channel&) const = default;
};

// A channel holding a frequency, not locked out.
Channel filled(const std::string& name, long long freq, const std::string& mod = "AUTO", int tone = 0,
               int delay = 2, int lockout = 0, int priority = 0);

// What the stand-in does wrong, from the given command on (counted from 1,
// every command it got); 0 is never.
struct Faults {
  std::string model = "BC125AT";
  bool in_menu = false;           // PRG answers PRG,NG
  int refuse_write_to = 0;        // a write to this channel answers ERR
  int silent_from = 0;            // no reply from this command on
  int garbage_from = 0;           // a reply of noise from this command on
  int close_at = 0;               // the master side closed when this command comes
  std::size_t cut_names_to = 0;   // names written are cut to this many characters
  std::map<int, long long> move;  // channel -> what a written frequency is moved by
  // Each reply comes this long after its command, a time drawn anew for
  // each between the two (the real scanner takes a few tens of ms); the
  // commands that come meanwhile wait their turn, one at a time.
  int delay_ms = 0;
  int delay_max_ms = 0;
  std::map<int, std::string> reply_instead;  // command -> the reply it gets instead (the command is done)
  int late_at = 0;  // the reply to this command comes late_ms after it
  int late_ms = 0;
  // What a terminal program closed mid-line left in the scanner's input:
  // the first command received is read as this followed by it.
  std::string half_command;
  // Called with the count and the command before it is answered.
  std::function<void(int, const std::string&)> on_command;
};

class Scanner {
 public:
  Scanner();
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // The device the program opens.
  const std::string& port() const { return port_; }
  // A slave-side descriptor the stand-in keeps open (so the line outlives
  // the program's own opening), for looking at the line's settings.
  int slave_fd() const { return slave_; }

  // Channels 1 to 500; set before a run, read after it.
  std::array<Channel, 501> memory;
  Faults faults;
  bool program_mode() const { return program_; }

  // Every command received since the last clear, without its CR; a lone CR
  // is answered but is no command: it is only counted here.
  int blank_lines() const;
  // How many commands came in all (the count the faults go by).
  int received() const;
  // Every command received since the last clear, without its CR.
  std::vector<std::string> commands() const;
  void clear_commands();
  // Writes among them (CIN with fields, DCH).
  int writes() const;

  // Answers one command the way the serving thread does (for the table of
  // exchanges): the reply without its CR, empty for none.
  std::string answer(const std::string& command);

 private:
  void serve();
  // Waits ms, false when the stand-in is being stopped meanwhile.
  bool pause(int ms);

  std::string port_;
  int master_ = -1;
  int slave_ = -1;
  int stop_[2] = {-1, -1};
  std::atomic<bool> program_{false};
  mutable std::mutex mu_;
  std::vector<std::string> log_;
  int count_ = 0;
  int blank_lines_ = 0;
  std::thread thread_;
};

}  // namespace standin
