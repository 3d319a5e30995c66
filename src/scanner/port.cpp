#include "scanner/port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace scanner {

namespace fs = std::filesystem;

namespace {

std::string first_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

// The BC125AT (1965:0017) and the UBC125XLT as the kernel's cdc-acm driver
// and other BC125AT tools know it (1965:0018).
bool is_scanner(const fs::path& usb_device) {
  if (first_line(usb_device / "idVendor") != "1965") return false;
  const std::string product = first_line(usb_device / "idProduct");
  return product == "0017" || product == "0018";
}

// The USB device a terminal's device belongs to: the nearest directory at
// or above it that has USB ids (the interface of a CDC-ACM terminal, or the
// port of a usbserial one, sits below it).  Empty when there is none.
fs::path usb_device_of(const fs::path& device, const fs::path& root) {
  std::error_code ec;
  fs::path p = fs::canonical(device, ec);
  if (ec) return {};
  const fs::path top = fs::canonical(root, ec);
  for (int up = 0; up < 6 && !p.empty() && p != top && p != p.root_path(); ++up) {
    if (fs::exists(p / "idVendor", ec) && fs::exists(p / "idProduct", ec)) return p;
    p = p.parent_path();
  }
  return {};
}

}  // namespace

Discovery discover(const std::string& sysfs_root) {
  Discovery d;
  const fs::path root = sysfs_root;
  std::error_code ec;
  std::vector<fs::path> with_tty;
  for (const auto& e : fs::directory_iterator(root / "class" / "tty", ec)) {
    fs::path usb = usb_device_of(e.path() / "device", root);
    if (usb.empty() || !is_scanner(usb)) continue;
    d.ttys.push_back(e.path().filename());
    with_tty.push_back(usb);
  }
  for (const auto& e : fs::directory_iterator(root / "bus" / "usb" / "devices", ec)) {
    fs::path usb = fs::canonical(e.path(), ec);
    if (ec || !is_scanner(usb)) continue;
    if (std::find(with_tty.begin(), with_tty.end(), usb) == with_tty.end())
      d.unbound.push_back(e.path().filename());
  }
  std::sort(d.ttys.begin(), d.ttys.end());
  std::sort(d.unbound.begin(), d.unbound.end());
  return d;
}

Port::Result Port::open(const std::string& path, std::string& why) {
  close();
  // Non-blocking: a line without carrier must not hold the open.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    why = std::strerror(e);
    return e == EBUSY ? Result::busy : Result::cannot_open;
  }
  if (!isatty(fd)) {
    ::close(fd);
    why = "not a terminal";
    return Result::not_a_terminal;
  }
  // The lock is what keeps out another upload; exclusive mode keeps out a
  // terminal program that takes no lock (for all but the superuser).
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    why = "another program has it open (it is locked)";
    return Result::busy;
  }
  if (tcgetattr(fd, &old_) != 0) {
    why = std::strerror(errno);
    ::close(fd);
    return Result::cannot_open;
  }
  ioctl(fd, TIOCEXCL);
  fd_ = fd;
  saved_ = true;
  struct termios t = old_;
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    why = std::strerror(errno);
    close();
    return Result::cannot_open;
  }
  return Result::ok;
}

void Port::close() {
  if (fd_ < 0) return;
  if (saved_) tcsetattr(fd_, TCSANOW, &old_);
  ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
  saved_ = false;
}

}  // namespace scanner
