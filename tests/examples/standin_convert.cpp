// tunelog-convert for the examples test: upload and download talk to the
// stand-in BC125AT, found the way the command finds a real one (a /sys tree
// naming its terminal as the USB device 1965:0017), and /dev/ttyACM0 on the
// command line is that terminal.  The scanner's memory is kept between runs
// in the file $STANDIN_SCANNER_STATE, so a download sees what an upload
// wrote.  Every other command is the installed binary ($TUNELOG_CONVERT),
// run as it is.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/cli.h"
#include "harness/standin_scanner.h"

namespace fs = std::filesystem;

namespace {

// One line per channel that is not at its defaults:
// number TAB name TAB freq TAB mod TAB tone TAB delay TAB lockout TAB priority
void load(standin::Scanner& s, const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    if (f.size() != 8) continue;
    standin::Channel& c = s.memory.at(std::stoi(f[0]));
    c = {f[1], std::stoll(f[2]), f[3], std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6]), std::stoi(f[7])};
  }
}

void save(const standin::Scanner& s, const std::string& path) {
  std::ofstream out(path, std::ios::trunc);
  for (int n = 1; n <= 500; ++n) {
    const standin::Channel& c = s.memory[n];
    if (c == standin::Channel{}) continue;
    out << n << '\t' << c.name << '\t' << c.freq << '\t' << c.mod << '\t' << c.tone << '\t' << c.delay << '\t'
        << c.lockout << '\t' << c.priority << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* real = std::getenv("TUNELOG_CONVERT");
  const char* state = std::getenv("STANDIN_SCANNER_STATE");
  if (!real || !state) {
    std::fprintf(stderr, "standin_convert: TUNELOG_CONVERT and STANDIN_SCANNER_STATE must be set\n");
    return 3;
  }
  const std::string command = argc > 1 ? argv[1] : "";
  if (command != "upload" && command != "download") {
    argv[0] = const_cast<char*>(real);
    execv(real, argv);
    std::perror(real);
    return 127;
  }
  standin::Scanner scanner;
  load(scanner, state);
  char tmpl[] = "/tmp/standin-sys.XXXXXX";
  if (!mkdtemp(tmpl)) return 3;
  const fs::path root = tmpl;
  const fs::path usb = root / "sys/devices/usb1/1-1";
  fs::create_directories(usb / "1-1:1.0");
  std::ofstream(usb / "idVendor") << "1965\n";
  std::ofstream(usb / "idProduct") << "0017\n";
  fs::create_directories(root / "sys/bus/usb/devices");
  fs::create_directory_symlink(usb, root / "sys/bus/usb/devices/1-1");
  fs::create_directories(root / "sys/class/tty/ttyACM0");
  fs::create_directory_symlink(usb / "1-1:1.0", root / "sys/class/tty/ttyACM0/device");
  fs::create_directories(root / "dev");
  fs::create_symlink(scanner.port(), root / "dev/ttyACM0");

  std::vector<std::string> args;
  for (int k = 2; k < argc; ++k) args.push_back(argv[k] == std::string("/dev/ttyACM0") ? scanner.port() : argv[k]);
  scanner::ScannerSetup setup;
  setup.sysfs = (root / "sys").string();
  setup.dev = (root / "dev").string();
  std::vector<const char*> command_line = {"tunelog-convert", command.c_str()};
  for (const std::string& a : args) command_line.push_back(a.c_str());
  const int status = convert::run(static_cast<int>(command_line.size()), command_line.data(), stdin, stdout,
                                  stderr, setup);
  std::fflush(stdout);
  save(scanner, state);
  fs::remove_all(root);
  return status;
}
