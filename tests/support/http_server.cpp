/*
 * Runs a scripted HTTP server on a loopback port. The constructor binds and starts one thread,
 * which accepts connections one at a time and reads each request. It records the request's bytes
 * under lock_, wakes waiters on arrived_, and then answers with the scripted pieces, an endless
 * stream, or silence until the client leaves. Tests read the recorded requests from their own
 * thread through wait_for_requests or requests. Every wait polls in short slices so the
 * destructor's stop flag ends the thread promptly, and each phase also has its own deadline.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace support {

namespace {

// How often the serving thread looks at the stop flag while it waits.
constexpr int kPollSliceMs = 20;
// Longest wait for the rest of a request once its connection is accepted.
constexpr std::chrono::milliseconds kRequestReadLimit{5'000};
// A silent connection is held at most this long when the client never closes it.
constexpr std::chrono::milliseconds kSilentHoldLimit{60'000};

constexpr const char* kHeadEnd = "\r\n\r\n";

// Matches the header name only in this exact letter case. Without the header the body is taken as
// empty.
std::size_t content_length(const std::string& head) {
  const std::string name = "\r\nContent-Length: ";
  const std::size_t at = head.find(name);
  if (at == std::string::npos) return 0;
  return static_cast<std::size_t>(std::strtoul(head.c_str() + at + name.size(), nullptr, 10));
}

// Readable within one poll slice (or closed by the peer).
bool readable(int fd) {
  pollfd watch{fd, POLLIN, 0};
  return poll(&watch, 1, kPollSliceMs) > 0;
}

// A failed or zero-length send drops the rest of the bytes; the connection is closed after serving
// in any case.
void send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

http_reply reply_with(const std::string& status_line, const std::string& body) {
  http_reply reply;
  reply.pieces.push_back(status_line + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body);
  return reply;
}

std::string http_request::head() const {
  const std::size_t end = bytes.find(kHeadEnd);
  return end == std::string::npos ? bytes : bytes.substr(0, end + 4);
}

std::string http_request::header(const std::string& name) const {
  const std::string h = head();
  const std::string key = "\r\n" + name + ": ";
  const std::size_t at = h.find(key);
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size();
  // Only a name that follows a line break matches, so the request line itself is never taken for a
  // header.
  return h.substr(start, h.find("\r\n", start) - start);
}

std::string http_request::body() const {
  const std::string h = head();
  if (h.size() >= bytes.size()) return "";
  // substr caps the length at what arrived, so a body shorter than declared comes back cut short.
  return bytes.substr(h.size(), content_length(h));
}

std::string http_request::trailer() const {
  const std::size_t used = head().size() + body().size();
  return used >= bytes.size() ? "" : bytes.substr(used);
}

http_server::http_server(http_reply reply, std::uint16_t port) : reply_(std::move(reply)) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t size = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, SOMAXCONN) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    return;
  }
  // listen_fd_ is set only after every step succeeded, so listening() stays false after any
  // failure and no thread is started.
  listen_fd_ = fd;
  port_ = ntohs(address.sin_port);
  // The thread starts last, once listen_fd_ and port_ are set, because serve reads listen_fd_.
  thread_ = std::thread([this] { serve(); });
}

http_server::~http_server() {
  // Every loop of the serving thread checks this flag after each poll slice, so the join returns
  // shortly after.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
}

std::vector<http_request> http_server::wait_for_requests(std::size_t count,
                                                         std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(lock_);
  // Returns when count requests have arrived or when the timeout passes, whichever comes first;
  // the caller checks the size itself.
  arrived_.wait_for(hold, timeout, [&] { return requests_.size() >= count; });
  return requests_;
}

std::vector<http_request> http_server::requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

void http_server::serve() {
  while (!stopping_) {
    // readable waits one slice, so an idle loop rechecks stopping_ about every 20 ms.
    if (!readable(listen_fd_)) continue;
    const int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    serve_connection(fd);
    close(fd);
  }
}

void http_server::serve_connection(int fd) {
  std::string bytes = read_request(fd);
  {
    std::lock_guard<std::mutex> hold(lock_);
    requests_.push_back(http_request{std::move(bytes)});
  }
  // Notifying after the lock is released lets a waiter take the lock at once.
  arrived_.notify_all();
  if (reply_.silent) {
    wait_for_close(fd);
  } else {
    send_reply(fd);
  }
}

// Reads the head, the declared body and the line break the client sends after it,
// or what arrived before the client stopped sending.
std::string http_server::read_request(int fd) const {
  std::string bytes;
  const auto deadline = std::chrono::steady_clock::now() + kRequestReadLimit;
  while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
    const std::size_t head_end = bytes.find(kHeadEnd);
    if (head_end != std::string::npos &&
        bytes.size() >= head_end + 4 + content_length(bytes.substr(0, head_end + 4)) + 2) {
      break;
    }
    if (!readable(fd)) continue;
    char chunk[4096];
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

void http_server::send_reply(int fd) const {
  bool first = true;
  for (const std::string& piece : reply_.pieces) {
    // The pause between pieces lets a test see a reply arrive in parts.
    if (!first) std::this_thread::sleep_for(reply_.pause);
    first = false;
    send_all(fd, piece);
  }
  if (!reply_.endless.empty()) stream_endlessly(fd);
}

void http_server::stream_endlessly(int fd) const {
  const auto deadline = std::chrono::steady_clock::now() + kSilentHoldLimit;
  while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
    pollfd watch{fd, POLLOUT, 0};
    if (poll(&watch, 1, kPollSliceMs) <= 0) continue;
    const ssize_t n =
        send(fd, reply_.endless.data(), reply_.endless.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // MSG_DONTWAIT keeps a full socket buffer from blocking the thread. EAGAIN and EINTR retry,
    // while any other error, such as the client having closed, ends the stream.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
  }
}

void http_server::wait_for_close(int fd) const {
  const auto deadline = std::chrono::steady_clock::now() + kSilentHoldLimit;
  while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
    if (!readable(fd)) continue;
    char chunk[256];
    // recv returns 0 once the client closes, which ends the hold.
    if (recv(fd, chunk, sizeof chunk, 0) <= 0) return;
  }
}

}  // namespace support
