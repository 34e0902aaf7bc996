#include "app/intake_source.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "app/serial_port.h"
#include "base/process_exit.h"

namespace {

constexpr int kExitFailure = 1;

// The device has gone: an error other than "nothing yet", or the end of the
// stream on a device, which only reports it once the line has hung up.
[[noreturn]] void serial_failed(int error) {
  errno = error;
  std::perror("serial, read");
  end_process(kExitFailure);
}

class serial_source final : public intake_source {
 public:
  serial_source(int fd, bool is_device) : fd_(fd), is_device_(is_device) {}

  intake_read read(char* buffer, std::size_t capacity) override {
    if (fd_ < 0) return {};
    const ssize_t got = ::read(fd_, buffer, capacity);
    if (got > 0) return {static_cast<std::size_t>(got), false};
    if (got == 0) {
      // A plain file or pipe has nothing more for now.
      if (is_device_) serial_failed(EIO);
      return {};
    }
    if (errno != EAGAIN && errno != EINTR) serial_failed(errno);
    return {};
  }

  const char* advice_without_frames() const override {
    return "check the line speed (baudrate) and the receiver's output format";
  }

  // A plain file or pipe at its end would read as ready for ever.
  int wait_fd() const override { return is_device_ ? fd_ : -1; }

 private:
  int fd_;
  bool is_device_;
};

std::unique_ptr<intake_source> pending_source;

}  // namespace

std::unique_ptr<intake_source> make_serial_source() {
  return std::make_unique<serial_source>(serial_fd(), serial_fd_is_device());
}

void set_intake_source(std::unique_ptr<intake_source> source) {
  pending_source = std::move(source);
}

std::unique_ptr<intake_source> take_intake_source() {
  if (pending_source) return std::exchange(pending_source, nullptr);
  return make_serial_source();
}
