#include "intake/intake_source.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "base/process_exit.h"
#include "intake/serial_port.h"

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
  explicit serial_source(unique_fd fd)
      : fd_(std::move(fd)), is_device_(is_serial_device(fd_.get())) {}

  intake_read read(char* buffer, std::size_t capacity) override {
    if (!fd_) return {};
    const ssize_t got = ::read(fd_.get(), buffer, capacity);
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
  int wait_fd() const override { return is_device_ ? fd_.get() : -1; }

 private:
  unique_fd fd_;
  bool is_device_;
};

}  // namespace

std::unique_ptr<intake_source> make_serial_source(unique_fd fd) {
  return std::make_unique<serial_source>(std::move(fd));
}
