/*
 * Plays the receiver side of a TCP feed on loopback. The constructor binds and listens,
 * accept_client waits a bounded time for the feeder and keeps its connection as a nonblocking
 * socket, send pushes bytes to it, and received drains what the feeder wrote. Only one client is
 * held at a time: taking a new one closes the previous one, and the destructor closes both
 * sockets.
 */
#include "support/feed_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace support {

namespace {

constexpr int kBacklog = 4;

}  // namespace

feed_server::feed_server(int port) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int reuse = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (listener_ < 0 ||
      ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, kBacklog) != 0) {
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    return;
  }
  // With port 0 the kernel picks the port, so the bound address is read back to learn which one it
  // chose.
  socklen_t size = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
}

feed_server::~feed_server() {
  close_client();
  if (listener_ >= 0) ::close(listener_);
}

bool feed_server::accept_client(std::chrono::milliseconds timeout) {
  if (listener_ < 0) return false;
  pollfd waiting{listener_, POLLIN, 0};
  if (::poll(&waiting, 1, static_cast<int>(timeout.count())) != 1) return false;
  close_client();
  // The client socket is nonblocking so neither direction can stall the test: send waits on
  // POLLOUT after EAGAIN, and received stops at the first recv that returns nothing.
  client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  return client_ >= 0;
}

bool feed_server::send(std::string_view bytes) const {
  std::size_t sent = 0;
  while (client_ >= 0 && sent < bytes.size()) {
    const ssize_t done = ::send(client_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    // On EAGAIN it waits up to one second for buffer room and then retries. A longer stall makes
    // the whole send fail.
    if (done < 0 && errno == EAGAIN) {
      pollfd waiting{client_, POLLOUT, 0};
      constexpr int kWriteWaitMs = 1000;
      if (::poll(&waiting, 1, kWriteWaitMs) != 1) return false;
      continue;
    }
    if (done <= 0) return false;
    sent += static_cast<std::size_t>(done);
  }
  return client_ >= 0;
}

std::string feed_server::received() const {
  std::string text;
  char buffer[4096];
  for (;;) {
    // A closed peer (0) and no pending data (-1 with EAGAIN) both end the loop, so this returns
    // only what had already arrived.
    const ssize_t got = client_ >= 0 ? ::recv(client_, buffer, sizeof buffer, 0) : -1;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

void feed_server::close_client() {
  if (client_ >= 0) ::close(client_);
  client_ = -1;
}

}  // namespace support
