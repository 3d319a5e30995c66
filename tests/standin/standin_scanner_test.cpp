// The stand-in scanner against a table of exchanges written by hand from
// the scanner's published commands, over the pseudo-terminal itself, and
// the port's discovery in a sysfs tree of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "scanner/port.h"
#include "harness/scratch.h"
#include "harness/standin_scanner.h"

namespace fs = std::filesystem;

namespace {

// One reply up to its CR; "(none)" when none comes within a second.
std::string reply_line(int fd) {
  std::string reply;
  for (;;) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) return "(none)";
    char c;
    if (read(fd, &c, 1) != 1) return "(closed)";
    if (c == '\r') return reply;
    reply.push_back(c);
  }
}

// One command over the line and its reply.
std::string exchange(int fd, const std::string& command) {
  std::string out = command + "\r";
  if (write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return "(write failed)";
  return reply_line(fd);
}

struct Exchange {
  const char* command;
  const char* reply;
};

// In order, from a stand-in with all 500 channels empty.
const Exchange kExchanges[] = {
    {"MDL", "MDL,BC125AT"},
    {"VER", "VER,Version 1.00.00"},
    // Memory commands only in program mode.
    {"CIN,1", "CIN,NG"},
    {"DCH,1", "DCH,NG"},
    {"CIN,1,Fire,01544300,FM,0,2,0,0", "CIN,NG"},
    {"PRG", "PRG,OK"},
    {"CIN,1", "CIN,1,,00000000,AUTO,0,2,1,0"},
    {"CIN,500", "CIN,500,,00000000,AUTO,0,2,1,0"},
    {"CIN,0", "ERR"},
    {"CIN,501", "ERR"},
    {"CIN,x", "ERR"},
    // A write of all nine fields.
    {"CIN,1,Fire,01544300,FM,0,2,0,0", "CIN,OK"},
    {"CIN,1", "CIN,1,Fire,01544300,FM,0,2,0,0"},
    // The frequency without its leading zero; the scanner pads it.
    {"CIN,2,Police,1550000,NFM,64,-5,1,1", "CIN,OK"},
    {"CIN,2", "CIN,2,Police,01550000,NFM,64,-5,1,1"},
    // Empty fields keep the channel's values.
    {"CIN,1,,,AM,,,,", "CIN,OK"},
    {"CIN,1", "CIN,1,Fire,01544300,AM,0,2,0,0"},
    {"CIN,1,,01560000,,,,,1", "CIN,OK"},
    {"CIN,1", "CIN,1,Fire,01560000,AM,0,2,0,1"},
    // A write with any format error is not done at all.
    {"CIN,1,Other,01544300,XM,0,2,0,0", "ERR"},
    {"CIN,1,Other,01544300,FM,0,7,0,0", "ERR"},
    {"CIN,1,Other,01544300,FM,0,-4,0,0", "ERR"},
    {"CIN,1,Other,01544300,FM,232,2,0,0", "ERR"},
    {"CIN,1,Other,01544300,FM,0,2,2,0", "ERR"},
    {"CIN,1,Other,01544300,FM,0,2,0,2", "ERR"},
    {"CIN,1,Other,123456789,FM,0,2,0,0", "ERR"},
    {"CIN,1,Other,01544300,FM,0,2,0", "ERR"},
    {"CIN,1", "CIN,1,Fire,01560000,AM,0,2,0,1"},
    // Codes the tone table has: search, no tone, a DCS code.
    {"CIN,3,A,01544300,AUTO,127,2,0,0", "CIN,OK"},
    {"CIN,3,,,,240,,,", "CIN,OK"},
    {"CIN,3,,,,231,,,", "CIN,OK"},
    {"CIN,3", "CIN,3,A,01544300,AUTO,231,2,0,0"},
    // A name over 16 characters is cut without a word.
    {"CIN,4,NH State Police Troop,01544300,AUTO,0,2,0,0", "CIN,OK"},
    {"CIN,4", "CIN,4,NH State Police ,01544300,AUTO,0,2,0,0"},
    // A delete leaves the empty channel.
    {"DCH,1", "DCH,OK"},
    {"CIN,1", "CIN,1,,00000000,AUTO,0,2,1,0"},
    {"DCH,501", "ERR"},
    {"CLR", "ERR"},
    {"", "ERR"},
    {"EPG", "EPG,OK"},
    {"CIN,2", "CIN,NG"},
};

TEST(StandInScanner, AnswersTheTableOfExchanges) {
  standin::Scanner s;
  int fd = open(s.port().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  struct termios t;
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  for (const Exchange& e : kExchanges) EXPECT_EQ(exchange(fd, e.command), e.reply) << e.command;
  EXPECT_FALSE(s.program_mode());
  // Every command was seen (the lone CR only counted), and the writes
  // among them counted.
  EXPECT_EQ(s.commands().size(), std::size(kExchanges) - 1);
  EXPECT_EQ(s.blank_lines(), 1);
  EXPECT_EQ(s.writes(), 20);
  close(fd);
}

// Every kind of CTCSS/DCS code (the first and last of each range, the
// codes between that the table lacks), the delays, the lockout and the
// priority, from a stand-in with all channels empty.
const Exchange kFieldExchanges[] = {
    {"PRG", "PRG,OK"},
    {"CIN,1,A,01544300,FM,64,-10,0,0", "CIN,OK"},
    {"CIN,1", "CIN,1,A,01544300,FM,64,-10,0,0"},
    {"CIN,1,,,,113,0,,", "CIN,OK"},
    {"CIN,1", "CIN,1,A,01544300,FM,113,0,0,0"},
    {"CIN,1,,,,128,5,,", "CIN,OK"},
    {"CIN,1", "CIN,1,A,01544300,FM,128,5,0,0"},
    {"CIN,1,,,NFM,82,-5,1,", "CIN,OK"},
    {"CIN,1", "CIN,1,A,01544300,NFM,82,-5,1,0"},
    {"CIN,1,,,,63,,,", "ERR"},
    {"CIN,1,,,,114,,,", "ERR"},
    {"CIN,1,,,,126,,,", "ERR"},
    {"CIN,1,,,,232,,,", "ERR"},
    {"CIN,1,,,,239,,,", "ERR"},
    {"CIN,1,,,,241,,,", "ERR"},
    {"CIN,1,,,,0,2,0,", "CIN,OK"},
    {"CIN,1", "CIN,1,A,01544300,NFM,0,2,0,0"},
    // The priority flag alone, the other fields kept.
    {"CIN,1,,,,,,,1", "CIN,OK"},
    {"CIN,1", "CIN,1,A,01544300,NFM,0,2,0,1"},
    {"EPG", "EPG,OK"},
};

TEST(StandInScanner, AnswersTheTableOfFieldExchanges) {
  standin::Scanner s;
  int fd = open(s.port().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  struct termios t;
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  for (const Exchange& e : kFieldExchanges) EXPECT_EQ(exchange(fd, e.command), e.reply) << e.command;
  close(fd);
}

// One command at a time, each answered after its delay; the late one after
// its own; a half command left in the input spoils the first command.
TEST(StandInScanner, RepliesComeAfterTheirDelayInTurn) {
  standin::Scanner s;
  s.faults.delay_ms = 30;
  s.faults.late_at = 3;
  s.faults.late_ms = 300;
  s.faults.half_command = "CIN,1,Fo";
  int fd = open(s.port().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  struct termios t;
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  auto ms_since = [](const std::chrono::steady_clock::time_point& t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  };
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(exchange(fd, "MDL"), "ERR");  // "CIN,1,FoMDL"
  EXPECT_GE(ms_since(t0), 30);
  EXPECT_EQ(exchange(fd, "MDL"), "MDL,BC125AT");
  // Two commands at once: the second waits for the late first.
  t0 = std::chrono::steady_clock::now();
  const std::string two = "PRG\rEPG\r";
  ASSERT_EQ(write(fd, two.data(), two.size()), static_cast<ssize_t>(two.size()));
  EXPECT_EQ(exchange(fd, "VER"), "PRG,OK");
  EXPECT_EQ(reply_line(fd), "EPG,OK");
  EXPECT_EQ(reply_line(fd), "VER,Version 1.00.00");
  EXPECT_GE(ms_since(t0), 300 + 30 + 30);
  EXPECT_EQ(s.commands(), (std::vector<std::string>{"CIN,1,FoMDL", "MDL", "PRG", "EPG", "VER"}));
  close(fd);
}

TEST(StandInScanner, InTheMenuItRefusesProgramModeAndNamesItsModel) {
  standin::Scanner s;
  s.faults.in_menu = true;
  s.faults.model = "UBC125XLT";
  EXPECT_EQ(s.answer("MDL"), "MDL,UBC125XLT");
  EXPECT_EQ(s.answer("PRG"), "PRG,NG");
  EXPECT_EQ(s.answer("CIN,1"), "CIN,NG");
}

// ---- Finding the port ----

class Discovery : public ::testing::Test {
 protected:
  scratch::ScratchDir dir{"sysfs"};
  // A USB device with its ids, and a terminal whose device link points at
  // `below` inside it.
  void usb(const std::string& dev, const char* vendor, const char* product) {
    fs::path d = dir.path() / "devices/pci0000:00/usb1" / dev;
    fs::create_directories(d);
    scratch::write_file(d / "idVendor", std::string(vendor) + "\n");
    scratch::write_file(d / "idProduct", std::string(product) + "\n");
    fs::create_directories(dir.path() / "bus/usb/devices");
    fs::create_directory_symlink(d, dir.path() / "bus/usb/devices" / dev);
  }
  void tty(const std::string& name, const std::string& dev, const std::string& below) {
    fs::path target = dir.path() / "devices/pci0000:00/usb1" / dev / below;
    fs::create_directories(target);
    fs::path t = dir.path() / "class/tty" / name;
    fs::create_directories(t);
    fs::create_directory_symlink(target, t / "device");
  }
};

TEST_F(Discovery, FindsTheScannersTerminalsAndTheOnesWithoutADriver) {
  fs::create_directories(dir.path() / "class/tty/tty0");  // a console: no device link
  usb("1-1", "1965", "0017");
  tty("ttyACM0", "1-1", "1-1:1.0");  // cdc_acm: the interface's terminal
  usb("1-2", "1965", "0017");
  tty("ttyUSB0", "1-2", "1-2:1.0/ttyUSB0");  // usbserial: a port below the interface
  usb("1-3", "0403", "6001");
  tty("ttyUSB1", "1-3", "1-3:1.0/ttyUSB1");  // another maker's adapter
  usb("1-4", "1965", "0017");                // no driver bound
  usb("1-5", "1965", "0018");                // the UBC125XLT's id
  tty("ttyACM1", "1-5", "1-5:1.0");
  usb("1-6", "1965", "0018");                // no driver bound
  usb("1-7", "1965", "0019");
  tty("ttyACM2", "1-7", "1-7:1.0");
  scanner::Discovery d = scanner::discover(dir.path());
  EXPECT_EQ(d.ttys, (std::vector<std::string>{"ttyACM0", "ttyACM1", "ttyUSB0"}));
  EXPECT_EQ(d.unbound, (std::vector<std::string>{"1-4", "1-6"}));

  scanner::Discovery none = scanner::discover((dir.path() / "missing").string());
  EXPECT_TRUE(none.ttys.empty());
  EXPECT_TRUE(none.unbound.empty());
}

}  // namespace
