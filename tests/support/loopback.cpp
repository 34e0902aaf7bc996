/*
 * Provides loopback socket helpers whose every wait is bounded. Each blocking call fixes one
 * deadline when it starts, and remaining() gives each poll in its loop only the time that is left,
 * so repeated polls share one budget. The TCP read methods share wait_readable and read_some and
 * differ only in their stop condition. tcp_port_holder keeps a listening socket open so its port
 * stays taken. free_tcp_port closes the holder again on return.
 */
#include "support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace support {

namespace {

using std::chrono::milliseconds;
using clock_type = std::chrono::steady_clock;

// How long read_available waits for more once something has arrived.
constexpr milliseconds kQuietGap{50};
// The pause between connection attempts while the server is not listening yet.
constexpr milliseconds kConnectRetry{20};
// 65536 bytes covers the largest IPv4 UDP payload, so one recv never truncates a datagram.
constexpr std::size_t kChunk = 65536;

// Port 0 lets the kernel choose an ephemeral port. Address and port are converted to network byte
// order.
sockaddr_in loopback_address(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// Reports the port the kernel chose after a bind to port 0.
int bound_port(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("getsockname failed");
  }
  return ntohs(address.sin_port);
}

// Time left until the deadline, never negative.
milliseconds remaining(clock_type::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - clock_type::now());
  return std::max(left, milliseconds::zero());
}

// poll also returns a positive count on hang-up or error. The following recv then returns 0 or -1,
// which ends the caller's loop.
bool wait_readable(int fd, milliseconds timeout) {
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, static_cast<int>(timeout.count())) > 0;
}

// Appends what one read brings; false at the end of the stream or on an error.
bool read_some(int fd, std::string& text) {
  char chunk[kChunk];
  const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
  // recv returns 0 at an orderly shutdown and -1 on an error. Both stop reading.
  if (got <= 0) return false;
  text.append(chunk, static_cast<std::size_t>(got));
  return true;
}

}  // namespace

udp_receiver::udp_receiver() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopback_address(0);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot bind a UDP receiver");
  }
  // A 4 MiB receive buffer keeps bursts of datagrams from being dropped while the test is not
  // reading. The kernel may cap this value, and the result is not checked.
  const int buffer = 4 * 1024 * 1024;
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  port_ = bound_port(fd_);
}

udp_receiver::~udp_receiver() { ::close(fd_); }

std::optional<std::string> udp_receiver::receive(milliseconds timeout) const {
  if (!wait_readable(fd_, timeout)) return std::nullopt;
  // The buffer is sized for the largest datagram and then shrunk to the received length. A
  // zero-length datagram therefore gives an empty string, not none.
  std::string datagram(kChunk, '\0');
  const ssize_t got = ::recv(fd_, datagram.data(), datagram.size(), 0);
  if (got < 0) return std::nullopt;
  datagram.resize(static_cast<std::size_t>(got));
  return datagram;
}

std::string udp_receiver::receive_bytes(std::size_t bytes, milliseconds timeout) const {
  const auto deadline = clock_type::now() + timeout;
  std::string text;
  while (text.size() < bytes) {
    // Whole datagrams are appended, so the result can exceed `bytes`. With a zero budget left,
    // poll only checks without waiting.
    const auto datagram = receive(remaining(deadline));
    if (!datagram) break;
    text += *datagram;
  }
  return text;
}

tcp_client::tcp_client(int port, milliseconds timeout, int receive_buffer_bytes) {
  const auto deadline = clock_type::now() + timeout;
  const sockaddr_in address = loopback_address(port);
  for (;;) {
    // A new socket is created for each attempt, because a socket whose connect failed is not
    // reused. If socket() itself fails, the constructor returns with connected() false.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    // The buffer size is set before connect, because the TCP window is negotiated during the
    // handshake.
    if (receive_buffer_bytes > 0) {
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer_bytes, sizeof receive_buffer_bytes);
    }
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return;
    ::close(fd_);
    fd_ = -1;
    // This check follows a failed attempt, so at least one attempt is made even with a zero
    // timeout.
    if (clock_type::now() >= deadline) return;
    std::this_thread::sleep_for(kConnectRetry);
  }
}

tcp_client::~tcp_client() { close(); }

void tcp_client::close() {
  if (fd_ >= 0) ::close(fd_);
  // Resetting to -1 makes a later close() or the destructor do nothing.
  fd_ = -1;
}

bool tcp_client::send(const std::string& bytes) const {
  // MSG_NOSIGNAL turns a send to a closed peer into an error result instead of SIGPIPE. A partial
  // send also counts as failure.
  return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(bytes.size());
}

bool tcp_client::send_urgent(char byte) const {
  // MSG_OOB sends the byte as TCP urgent data.
  return ::send(fd_, &byte, 1, MSG_OOB | MSG_NOSIGNAL) == 1;
}

std::string tcp_client::read_available(milliseconds timeout) const {
  const auto deadline = clock_type::now() + timeout;
  std::string text;
  milliseconds wait = remaining(deadline);
  while (wait_readable(fd_, wait) && read_some(fd_, text)) {
    // After data arrives, each further wait is capped at 50 ms. Example: with a 1000 ms timeout
    // and one burst at 10 ms, the call returns near 60 ms.
    wait = std::min(remaining(deadline), kQuietGap);
  }
  return text;
}

std::string tcp_client::read_bytes(std::size_t bytes, milliseconds timeout) const {
  const auto deadline = clock_type::now() + timeout;
  std::string text;
  // The empty body is intended, since all the work happens in the condition. Each read takes up to
  // 64 KiB, so the text may exceed `bytes`.
  while (text.size() < bytes && wait_readable(fd_, remaining(deadline)) && read_some(fd_, text)) {
  }
  return text;
}

std::string tcp_client::read_until(const std::string& needle, milliseconds timeout) const {
  const auto deadline = clock_type::now() + timeout;
  std::string text;
  // The search covers all text received so far, so a needle split across two reads is still found.
  while (text.find(needle) == std::string::npos && wait_readable(fd_, remaining(deadline)) &&
         read_some(fd_, text)) {
  }
  return text;
}

bool tcp_client::wait_closed(milliseconds timeout) const {
  const auto deadline = clock_type::now() + timeout;
  std::string ignored;
  while (wait_readable(fd_, remaining(deadline))) {
    // Only end of stream or a read error counts as closed. Data read before that is discarded and
    // cleared, so it does not accumulate.
    if (!read_some(fd_, ignored)) return true;
    ignored.clear();
  }
  return false;
}

tcp_port_holder::tcp_port_holder() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Binding to every local address, not just loopback, keeps the port taken however a server would
  // try to bind it.
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd_, 10) != 0) {
    throw std::runtime_error("cannot hold a TCP port");
  }
  port_ = bound_port(fd_);
}

tcp_port_holder::~tcp_port_holder() { ::close(fd_); }

int free_tcp_port() {
  // The holder is destroyed on return, which frees the port again. Nothing stops another process
  // from taking it before the test's server binds.
  const tcp_port_holder holder;
  return holder.port();
}

}  // namespace support
