#include "serve/client_backlog.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace {

// Largest single write to a client socket: a busy pass's output (some tens of
// kilobytes) leaves in one or two system calls per client.
constexpr std::size_t kClientWriteBytes = 64 * 1024;

// Writes as much of the block as the socket takes, in writes of at most
// kClientWriteBytes. Returns the number written, or -1 when the socket failed.
long write_some(int socket, const char* bytes, std::size_t count) {
  std::size_t written = 0;
  while (written < count) {
    const std::size_t piece = std::min(count - written, kClientWriteBytes);
    // MSG_NOSIGNAL: a client that has gone away is an error here, not a signal.
    const ssize_t result = ::send(socket, bytes + written, piece, MSG_NOSIGNAL);
    if (result < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (errno == EINTR) continue;
      return -1;
    }
    if (result == 0) break;
    written += static_cast<std::size_t>(result);
  }
  return static_cast<long>(written);
}

}  // namespace

client_send client_backlog::send(int socket, const char* bytes, std::size_t count) {
  if (queue_.length == 0) {
    // Nearly always: the socket takes the whole block straight from the caller.
    const long written = write_some(socket, bytes, count);
    if (written < 0) return client_send::failed;
    const std::size_t left = count - static_cast<std::size_t>(written);
    if (left == 0) return client_send::done;
    if (left > kClientBacklogBound) return client_send::over_bound;
    if (!byte_queue_append(queue_, bytes + written, static_cast<std::uint32_t>(left))) {
      return client_send::over_bound;
    }
    return client_send::done;
  }
  // Bytes are held: the new ones go behind them, in order.
  if (queue_.length + count > kClientBacklogBound ||
      !byte_queue_append(queue_, bytes, static_cast<std::uint32_t>(count))) {
    return client_send::over_bound;
  }
  const long written = write_some(socket, queue_.data(), queue_.length);
  if (written < 0) return client_send::failed;
  byte_queue_consume(queue_, nullptr, static_cast<std::uint32_t>(written));
  // The block goes back to the allocator once the client has caught up.
  if (queue_.length == 0) byte_queue_clear(queue_);
  return client_send::done;
}
