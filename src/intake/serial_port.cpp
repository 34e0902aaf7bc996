/*
 * Opens the receiver's serial device non-blocking, turns a baud rate into a terminal speed through
 * a fixed table, and applies raw 8-bit line settings to the descriptor. Callers open with
 * open_serial_device and then call configure_serial_line, which reads the current attributes,
 * changes them through apply_serial_settings and writes them back. apply_serial_settings works on
 * a termios value alone, without a device. When opening fails, serial_open_advice builds a hint
 * from the errno: the owning group for EACCES, or a sorted list of the by-id devices for ENOENT.
 */
#include "intake/serial_port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>
#include <utility>

namespace {

// Lookup is by exact value: 14400 is not listed, so it gives no speed and the output speed stays
// as read.
constexpr std::array<std::pair<int, speed_t>, 18> kSpeeds{{
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

// The receiver sends 8-bit characters and uses RTS/CTS flow control; the line is
// local (no modem control) with the receiver enabled.
constexpr tcflag_t kReceiverControlFlags = CRTSCTS | CLOCAL | CREAD | CS8;

}  // namespace

bool is_serial_device(int fd) {
  struct stat status {};
  return fd >= 0 && ::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode);
}

std::optional<speed_t> serial_speed(int baudrate) {
  for (const auto& [rate, speed] : kSpeeds) {
    if (rate == baudrate) return speed;
  }
  return std::nullopt;
}

void apply_serial_settings(termios& attributes, int baudrate) {
  if (const std::optional<speed_t> speed = serial_speed(baudrate)) {
    cfsetospeed(&attributes, *speed);
  }
  attributes.c_cflag |= kReceiverControlFlags;
  // Input and local flags are replaced whole rather than OR-ed in, so every other input
  // translation and all echo or canonical processing is cleared.
  attributes.c_iflag = IGNPAR;
  attributes.c_lflag = 0;
  // A blocking read would wait for one byte with no timer; the descriptor is
  // non-blocking, so reads return at once.
  attributes.c_cc[VMIN] = 1;
  attributes.c_cc[VTIME] = 0;
}

int open_serial_device(const char* path) { return ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK); }

void configure_serial_line(int fd, int baudrate) {
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  termios attributes{};
  ::tcgetattr(fd, &attributes);
  // The input flush comes after the attributes are built and before TCSANOW applies them, so bytes
  // queued under the old settings are dropped.
  apply_serial_settings(attributes, baudrate);
  ::tcflush(fd, TCIFLUSH);
  ::tcsetattr(fd, TCSANOW, &attributes);
}

namespace {

std::string group_advice(const char* path) {
  struct stat status {};
  // A path that cannot be stat-ed gives empty advice.
  if (::stat(path, &status) != 0) return {};
  const group* owner = ::getgrgid(status.st_gid);
  // A group id with no entry in the group database is shown as its number.
  const std::string name = owner != nullptr ? owner->gr_name : std::to_string(status.st_gid);
  return std::string(path) + " belongs to group " + name +
         ": join it with \"sudo usermod -aG " + name + " $USER\", then log in again";
}

std::string present_devices_advice() {
  std::vector<std::string> names;
  std::error_code error;
  // An error, such as the directory being absent, ends the walk quietly with the names gathered so
  // far.
  for (std::filesystem::directory_iterator each(kSerialDevicesById, error), end;
       !error && each != end; each.increment(error)) {
    names.push_back(each->path().string());
  }
  if (names.empty()) return std::string("there are no serial devices in ") + kSerialDevicesById;
  std::sort(names.begin(), names.end());
  std::string text = "serial devices present:";
  for (const std::string& name : names) text += " " + name;
  return text;
}

}  // namespace

std::string serial_open_advice(const char* path, int error) {
  // Running out of memory while building the text yields empty advice instead of an exception.
  try {
    if (error == EACCES) return group_advice(path);
    if (error == ENOENT) return present_devices_advice();
  } catch (const std::bad_alloc&) {
  }
  return {};
}
