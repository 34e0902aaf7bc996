/*
 * Opens a pseudo-terminal pair that stands in for a serial line. The constructor opens and unlocks
 * the master, resolves and opens the slave, then switches the line to raw mode through the slave.
 * Test bytes pass through the master, and terminal attributes are read and set through the slave
 * descriptor this object keeps open. A throwing constructor runs no destructor, so every failure
 * path closes what was opened before it throws.
 */
#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

namespace support {

namespace {
constexpr std::size_t kSlaveNameSize = 128;
}  // namespace

pseudo_terminal::pseudo_terminal() {
  // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
  master_fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_fd_ < 0 || ::grantpt(master_fd_) != 0 || ::unlockpt(master_fd_) != 0) {
    if (master_fd_ >= 0) ::close(master_fd_);
    throw std::runtime_error("cannot open a pseudo-terminal");
  }
  char name[kSlaveNameSize];
  if (::ptsname_r(master_fd_, name, sizeof name) != 0) {
    ::close(master_fd_);
    throw std::runtime_error("ptsname_r failed");
  }
  slave_path_ = name;
  slave_fd_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_fd_ < 0) {
    ::close(master_fd_);
    throw std::runtime_error("cannot open " + slave_path_);
  }
  termios raw = attributes();
  ::cfmakeraw(&raw);
  set_attributes(raw);
}

pseudo_terminal::~pseudo_terminal() {
  ::close(slave_fd_);
  ::close(master_fd_);
}

void pseudo_terminal::close_master() {
  if (master_fd_ >= 0) ::close(master_fd_);
  master_fd_ = -1;
}

bool pseudo_terminal::write(std::string_view bytes) const {
  while (!bytes.empty()) {
    // write may accept only part of the bytes, so the loop continues from where it stopped.
    const ssize_t sent = ::write(master_fd_, bytes.data(), bytes.size());
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string pseudo_terminal::read_available(std::chrono::milliseconds timeout) const {
  std::string text;
  pollfd ready{master_fd_, POLLIN, 0};
  // The POLLIN test matters because poll also reports a hang-up alone. Reading then would not
  // yield data.
  while (::poll(&ready, 1, static_cast<int>(timeout.count())) > 0 &&
         (ready.revents & POLLIN) != 0) {
    char chunk[4096];
    const ssize_t got = ::read(master_fd_, chunk, sizeof chunk);
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
    // After the first chunk, the zero timeout makes the loop take only what is already buffered.
    timeout = std::chrono::milliseconds::zero();
  }
  return text;
}

termios pseudo_terminal::attributes() const {
  termios current{};
  // The slave refers to the same line the binary opened, so this shows the settings the binary
  // applied.
  if (::tcgetattr(slave_fd_, &current) != 0) throw std::runtime_error("tcgetattr failed");
  return current;
}

void pseudo_terminal::set_attributes(const termios& attributes) const {
  if (::tcsetattr(slave_fd_, TCSANOW, &attributes) != 0) {
    throw std::runtime_error("tcsetattr failed");
  }
}

}  // namespace support
