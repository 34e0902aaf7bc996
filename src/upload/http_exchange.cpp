// One HTTP exchange with the collection server: connect, send the POST, read the
// status line and headers byte by byte, then the body until the server closes.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "upload/base64.h"
#include "upload/upload_client.h"

namespace {

using std::chrono::milliseconds;

// The request head is formatted into, and the response collected in, buffers of
// this size; the response keeps its first 4,095 characters.
constexpr std::size_t kExchangeBufferSize = 4096;
// The body of the response is received in pieces of at most this many bytes.
constexpr std::size_t kBodyPieceSize = 1023;

class socket_fd {
 public:
  explicit socket_fd(int fd) : fd_(fd) {}
  socket_fd(const socket_fd&) = delete;
  socket_fd& operator=(const socket_fd&) = delete;
  ~socket_fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The response text as far as it is kept.
class response_text {
 public:
  void clear() {
    length_ = 0;
    text_[0] = '\0';
  }
  void append(const char* bytes, std::size_t count) {
    const std::size_t room = kExchangeBufferSize - 1 - length_;
    const std::size_t kept = count < room ? count : room;
    std::memcpy(text_ + length_, bytes, kept);
    length_ += kept;
    text_[length_] = '\0';
  }
  bool starts_with(const char* prefix) const {
    return std::strncmp(text_, prefix, std::strlen(prefix)) == 0;
  }

 private:
  char text_[kExchangeBufferSize] = {};
  std::size_t length_ = 0;
};

bool resolve_ipv4(const std::string& host, std::uint16_t port, sockaddr_in& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  std::memcpy(&address, found->ai_addr, sizeof address);
  freeaddrinfo(found);
  address.sin_port = htons(port);
  return true;
}

// Waits for a non-blocking connect to finish, at most until `timeout` has passed.
bool connect_finished(int fd, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd watch{fd, POLLOUT, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left.count()));
    if (ready > 0) break;
    if (ready == 0 || errno != EINTR) return false;
  }
  int error = 0;
  socklen_t size = sizeof error;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// Connects within `timeout`, then returns the socket to blocking mode.
bool connect_within(int fd, const sockaddr_in& address, milliseconds timeout) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
  const int started = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (started != 0 && (errno != EINPROGRESS || !connect_finished(fd, timeout))) return false;
  return fcntl(fd, F_SETFL, flags) == 0;
}

// A receive that waits longer than this returns with an error, which the reading
// takes as the end of the stream.
void bound_receives(int fd, milliseconds timeout) {
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  limit.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// Sends every byte unless the connection fails; a failure shows up later as a
// missing or bad response, so it is not reported here.
void send_all(int fd, const void* bytes, std::size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t sent = send(fd, next, count, MSG_NOSIGNAL);
    if (sent <= 0) {
      if (sent < 0 && errno == EINTR) continue;
      return;
    }
    next += sent;
    count -= static_cast<std::size_t>(sent);
  }
}

void send_request(int fd, const upload_target& target, const char* path,
                  const std::uint8_t* body, std::size_t length) {
  char head[kExchangeBufferSize];
  const int written = std::snprintf(
      head, sizeof head,
      "POST %s HTTP/1.1\r\nHost: %s\r\nAuthorization: Basic %s\r\n"
      "Content-Type: application/octet-stream\r\nContent-Length: %d\r\n"
      "Connection: Close:\r\n\r\n",
      path, target.host.c_str(), auth_text(), static_cast<int>(length));
  if (written < 0) return;
  const std::size_t head_length =
      static_cast<std::size_t>(written) < sizeof head ? static_cast<std::size_t>(written)
                                                      : sizeof head - 1;
  send_all(fd, head, head_length);
  send_all(fd, body, length);
  send_all(fd, "\r\n", 2);
}

enum class status_verdict { accepted, auth_failed, not_accepted };

// Reads the status line and the headers one byte at a time, up to and including
// the empty line that ends them, or until the stream ends.
status_verdict read_status_and_headers(int fd, response_text& response) {
  response.clear();
  bool accepted = false;
  std::size_t line_characters = 0;  // carriage returns are not counted
  char byte = 0;
  while (recv(fd, &byte, 1, 0) == 1) {
    response.append(&byte, 1);
    if (byte == '\n') {
      if (response.starts_with("HTTP/1.1 401")) return status_verdict::auth_failed;
      if (response.starts_with("HTTP/1.1 200")) accepted = true;
      if (line_characters == 0) break;
      line_characters = 0;
    } else if (byte != '\r') {
      ++line_characters;
    }
  }
  return accepted ? status_verdict::accepted : status_verdict::not_accepted;
}

// Collects the body until the server closes the connection (or a receive fails).
void read_body(int fd, response_text& response) {
  response.clear();
  char piece[kBodyPieceSize];
  for (;;) {
    const ssize_t received = recv(fd, piece, sizeof piece, 0);
    if (received <= 0) return;
    response.append(piece, static_cast<std::size_t>(received));
  }
}

int exchange(int fd, const upload_target& target, const char* path, const std::uint8_t* body,
             std::size_t length) {
  sockaddr_in address{};
  if (!resolve_ipv4(target.host, target.port, address)) {
    log_printf(LOG_ERROR, "Unable to locate TARVO host");
    return kUploadHostUnknown;
  }
  if (!connect_within(fd, address, target.connect_timeout)) {
    log_printf(LOG_ERROR, "TARVO connect failed");
    return kUploadConnectFailed;
  }
  bound_receives(fd, target.receive_timeout);
  send_request(fd, target, path, body, length);

  response_text response;
  const status_verdict verdict = read_status_and_headers(fd, response);
  if (verdict == status_verdict::auth_failed) {
    log_printf(LOG_ERROR, "TARVO auth failed");
    return kUploadAuthFailed;
  }
  if (verdict != status_verdict::accepted) return kUploadBadStatus;
  read_body(fd, response);
  if (response.starts_with("OK")) log_printf(LOG_DEBUG, "TARVO data accepted");
  return kUploadAccepted;
}

}  // namespace

int post_snapshot_to(const upload_target& target, const char* path, const std::uint8_t* body,
                     std::size_t length) {
  const socket_fd fd(socket(AF_INET, SOCK_STREAM, 0));
  if (!fd.valid()) return kUploadNoSocket;
  return exchange(fd.get(), target, path, body, length);
}
