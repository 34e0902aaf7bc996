// One HTTP exchange with the collection server: connect, send the POST, read the
// status line and headers byte by byte, then the body until the server closes
// (or sends more than a body may hold).
// The whole exchange ends by its deadline; failures the server causes without a
// status line to show for it are logged at level 3 with their reason.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/log.h"
#include "upload/upload_client.h"

namespace {

using std::chrono::milliseconds;
using steady = std::chrono::steady_clock;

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

// A send that cannot go on before the deadline fails instead of waiting.
void bound_sends(int fd, milliseconds timeout) {
  const auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(whole_seconds.count());
  limit.tv_usec = static_cast<suseconds_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(timeout - whole_seconds).count());
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// How one receive ended.
enum class received { bytes, closed, failed, timed_out, deadline };

// Time left until the deadline, never negative.
milliseconds time_left(steady::time_point deadline) {
  const auto left = std::chrono::ceil<milliseconds>(deadline - steady::now());
  return left.count() > 0 ? left : milliseconds(0);
}

// Receives up to `capacity` bytes, waiting at most the receive timeout and never
// beyond the exchange's deadline.
received receive_within(int fd, char* into, std::size_t capacity, ssize_t& count,
                        milliseconds timeout, steady::time_point deadline) {
  for (;;) {
    const milliseconds left = time_left(deadline);
    if (left.count() == 0) return received::deadline;
    const bool deadline_first = left < timeout;
    pollfd watch{fd, POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>((deadline_first ? left : timeout).count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return received::failed;
    if (ready == 0) return deadline_first ? received::deadline : received::timed_out;
    count = recv(fd, into, capacity, MSG_DONTWAIT);
    if (count > 0) return received::bytes;
    if (count == 0) return received::closed;
    if (errno == EINTR || errno == EAGAIN) continue;
    return received::failed;
  }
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
                  const std::string& credentials, const std::uint8_t* body,
                  std::size_t length) {
  char head[kExchangeBufferSize];
  const int written = std::snprintf(
      head, sizeof head,
      "POST %s HTTP/1.1\r\nHost: %s\r\nAuthorization: Basic %s\r\n"
      "Content-Type: application/octet-stream\r\nContent-Length: %d\r\n"
      "Connection: Close:\r\n\r\n",
      path, target.host.c_str(), credentials.c_str(), static_cast<int>(length));
  if (written < 0) return;
  const std::size_t head_length =
      static_cast<std::size_t>(written) < sizeof head ? static_cast<std::size_t>(written)
                                                      : sizeof head - 1;
  send_all(fd, head, head_length);
  send_all(fd, body, length);
  send_all(fd, "\r\n", 2);
}

enum class status_verdict {
  accepted,
  auth_failed,
  not_accepted,  // another status line
  no_answer,     // the connection ended before any byte came
  no_status,     // the answer does not begin with a whole status line
  too_slow,      // a receive waited too long before the status line was whole
  deadline,      // the exchange's deadline passed while reading the head
  head_too_long,
};

// A whole status line begins with the protocol name.
constexpr char kStatusLineStart[] = "HTTP/";

// What the end of the head's stream says when it comes before the empty line.
status_verdict head_cut_short(received how, std::size_t head_bytes, bool status_seen,
                              bool accepted) {
  if (how == received::deadline) return status_verdict::deadline;
  if (status_seen) return accepted ? status_verdict::accepted : status_verdict::not_accepted;
  if (how == received::timed_out) return status_verdict::too_slow;
  return head_bytes == 0 ? status_verdict::no_answer : status_verdict::no_status;
}

// Reads the status line and the headers one byte at a time, up to and including
// the empty line that ends them, or until the stream ends.
status_verdict read_status_and_headers(int fd, const upload_target& target,
                                       steady::time_point deadline, response_text& response) {
  response.clear();
  bool accepted = false;
  bool status_seen = false;
  std::size_t head_bytes = 0;
  std::size_t line_characters = 0;  // carriage returns are not counted
  char byte = 0;
  for (;;) {
    ssize_t count = 0;
    const received how = receive_within(fd, &byte, 1, count, target.receive_timeout, deadline);
    if (how != received::bytes) return head_cut_short(how, head_bytes, status_seen, accepted);
    if (++head_bytes > kUploadHeadLimit) return status_verdict::head_too_long;
    response.append(&byte, 1);
    if (byte == '\n') {
      if (response.starts_with("HTTP/1.1 401")) return status_verdict::auth_failed;
      if (response.starts_with("HTTP/1.1 200")) accepted = true;
      if (!status_seen && !response.starts_with(kStatusLineStart)) {
        return status_verdict::no_status;
      }
      status_seen = true;
      if (line_characters == 0) break;
      line_characters = 0;
    } else if (byte != '\r') {
      ++line_characters;
    }
  }
  return accepted ? status_verdict::accepted : status_verdict::not_accepted;
}

// How the reading of the body ended.
enum class body_end { whole, deadline, too_long };

// Collects the body until the server closes the connection (or a receive fails),
// the deadline passes or more than kUploadBodyLimit bytes came.
body_end read_body(int fd, const upload_target& target, steady::time_point deadline,
                   response_text& response) {
  response.clear();
  char piece[kBodyPieceSize];
  std::size_t body_bytes = 0;
  for (;;) {
    ssize_t count = 0;
    const received how =
        receive_within(fd, piece, sizeof piece, count, target.receive_timeout, deadline);
    if (how == received::deadline) return body_end::deadline;
    if (how != received::bytes) return body_end::whole;
    body_bytes += static_cast<std::size_t>(count);
    if (body_bytes > kUploadBodyLimit) return body_end::too_long;
    response.append(piece, static_cast<std::size_t>(count));
  }
}

// The level-3 message of a head that was not an answer, or null.
const char* failure_text(status_verdict verdict) {
  switch (verdict) {
    case status_verdict::no_answer:
      return "TARVO upload failed: connection closed without an answer";
    case status_verdict::no_status:
      return "TARVO upload failed: answer without a status line";
    case status_verdict::too_slow:
      return "TARVO upload failed: no answer in time";
    case status_verdict::deadline:
      return "TARVO upload stopped at its deadline";
    case status_verdict::head_too_long:
      return "TARVO upload failed: answer headers too long";
    default:
      return nullptr;
  }
}

upload_result exchange(int fd, const upload_target& target, const char* path,
                       const std::string& credentials, const std::uint8_t* body,
                       std::size_t length) {
  sockaddr_in address{};
  if (!resolve_ipv4(target.host, target.port, address)) {
    log_printf(log_level::error, "Unable to locate TARVO host");
    return upload_result::host_unknown;
  }
  const steady::time_point deadline = steady::now() + target.exchange_deadline;
  if (!connect_within(fd, address, std::min(target.connect_timeout, target.exchange_deadline))) {
    log_printf(log_level::error, "TARVO connect failed");
    return upload_result::connect_failed;
  }
  bound_sends(fd, time_left(deadline));
  send_request(fd, target, path, credentials, body, length);
  return read_upload_response(fd, target, deadline);
}

}  // namespace

upload_result read_upload_response(int fd, const upload_target& target,
                                   std::chrono::steady_clock::time_point deadline) {
  response_text response;
  const status_verdict verdict = read_status_and_headers(fd, target, deadline, response);
  if (verdict == status_verdict::auth_failed) {
    log_printf(log_level::error, "TARVO auth failed");
    return upload_result::auth_failed;
  }
  if (const char* failure = failure_text(verdict)) log_printf(log_level::warning, "%s", failure);
  if (verdict != status_verdict::accepted) return upload_result::bad_status;
  const body_end end = read_body(fd, target, deadline, response);
  if (end == body_end::too_long) {
    log_printf(log_level::warning, "TARVO upload failed: answer body too long");
    return upload_result::body_too_long;
  }
  if (end == body_end::deadline) {
    log_printf(log_level::warning, "%s", failure_text(status_verdict::deadline));
  }
  if (response.starts_with("OK")) log_printf(log_level::debug, "TARVO data accepted");
  return upload_result::accepted;
}

upload_result post_snapshot_to(const upload_target& target, const char* path,
                               const std::string& credentials, const std::uint8_t* body,
                               std::size_t length) {
  const socket_fd fd(socket(AF_INET, SOCK_STREAM, 0));
  if (!fd.valid()) {
    log_printf(log_level::warning, "TARVO upload failed: no socket");
    return upload_result::no_socket;
  }
  return exchange(fd.get(), target, path, credentials, body, length);
}
