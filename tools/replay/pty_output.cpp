#include "pty_output.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "stop_request.h"

namespace {

constexpr std::size_t kPathSize = 128;
constexpr int kPollMs = 50;
constexpr std::chrono::milliseconds kReaderLook{50};
// A reader opens the line and then sets it up (and empties its input) at once;
// this is ample for that.
constexpr std::chrono::milliseconds kReaderSetUp{250};

}  // namespace

pty_output::pty_output() {
  master_fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[kPathSize];
  if (master_fd_ < 0 || ::grantpt(master_fd_) != 0 || ::unlockpt(master_fd_) != 0 ||
      ::ptsname_r(master_fd_, name, sizeof name) != 0) {
    if (master_fd_ >= 0) ::close(master_fd_);
    master_fd_ = -1;
    return;
  }
  path_ = name;
  // Writes wait in poll, where a stop or a leaving reader is noticed.
  ::fcntl(master_fd_, F_SETFL, ::fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
  // Raw mode is set through the slave side; closing it again leaves the master
  // showing a hang-up until a reader opens the device, which is how the reader
  // is noticed.
  const int slave_fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (slave_fd < 0 || ::tcgetattr(slave_fd, &raw) != 0) {
    if (slave_fd >= 0) ::close(slave_fd);
    ::close(master_fd_);
    master_fd_ = -1;
    return;
  }
  ::cfmakeraw(&raw);
  ::tcsetattr(slave_fd, TCSANOW, &raw);
  ::close(slave_fd);
}

pty_output::~pty_output() {
  if (master_fd_ >= 0) ::close(master_fd_);
}

bool pty_output::reader_present() {
  pollfd ready{master_fd_, POLLIN, 0};
  if (::poll(&ready, 1, 0) < 0) return errno == EINTR;
  if ((ready.revents & POLLHUP) != 0) return false;
  if ((ready.revents & POLLIN) != 0) {
    // Nothing is expected from the reader; whatever comes is dropped so that it
    // cannot fill the line.
    char discard[256];
    [[maybe_unused]] const ssize_t ignored = ::read(master_fd_, discard, sizeof discard);
  }
  return true;
}

bool pty_output::wait_for_reader() {
  while (!reader_present()) {
    if (!sleep_unless_stopped(kReaderLook)) return false;
  }
  return sleep_unless_stopped(kReaderSetUp);
}

bool pty_output::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (stop_requested() || !reader_present()) return false;
    pollfd ready{master_fd_, POLLOUT, 0};
    if (::poll(&ready, 1, kPollMs) <= 0 || (ready.revents & POLLOUT) == 0) continue;
    const ssize_t sent = ::write(master_fd_, bytes.data(), bytes.size());
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void pty_output::wait_until_reader_leaves() {
  while (reader_present()) {
    if (!sleep_unless_stopped(kReaderLook)) return;
  }
}
