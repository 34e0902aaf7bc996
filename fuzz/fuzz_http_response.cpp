// Fuzzes the upload client's reading of the collection server's response: the
// bytes arrive on a connected socket, and the server closes after them.

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "base/log.h"
#include "upload/upload_client.h"

namespace {

// A socket pair's buffer holds this much without the writer blocking; longer
// inputs are cut.
constexpr std::size_t kLongestResponse = 65536;

bool set_up() {
  log_open("/dev/null");  // the outcome messages are formatted and go nowhere
  log_set_level(log_level::debug);
  return true;
}

class socket_pair {
 public:
  socket_pair() { ok_ = ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) == 0; }
  ~socket_pair() {
    if (!ok_) return;
    ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  socket_pair(const socket_pair&) = delete;
  socket_pair& operator=(const socket_pair&) = delete;

  bool ok() const { return ok_; }
  int client() const { return fds_[0]; }
  // Sends the server's bytes and closes the server's end.
  bool answer(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      const ssize_t sent = ::send(fds_[1], data, size, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data += sent;
      size -= static_cast<std::size_t>(sent);
    }
    ::close(fds_[1]);
    fds_[1] = -1;
    return true;
  }

 private:
  int fds_[2] = {-1, -1};
  bool ok_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = set_up();
  static_cast<void>(ready);
  socket_pair connection;
  if (!connection.ok()) return 0;
  if (!connection.answer(data, size < kLongestResponse ? size : kLongestResponse)) return 0;
  // Everything has arrived already: the bounds only guard against a hang.
  upload_target target;
  target.receive_timeout = std::chrono::milliseconds(1000);
  read_upload_response(connection.client(), target,
                       std::chrono::steady_clock::now() + std::chrono::seconds(5));
  return 0;
}
