#pragma once
// A small HTTP server on 127.0.0.1 standing in for the collection server. Every
// connection gets the same scripted reply; the bytes of each request are recorded.
// Connections are served one after another on a thread of the server's own, and
// every wait is bounded.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace support {

// What the server sends back, once it has read a whole request.
struct http_reply {
  // Sent in order, with `pause` before every piece but the first; then the server
  // closes the connection.
  std::vector<std::string> pieces;
  std::chrono::milliseconds pause{0};
  // Never answers: keeps the connection open until the client closes it.
  bool silent = false;
  // When not empty, sent again and again after the pieces until the client closes
  // the connection: a body that never ends.
  std::string endless;
};

// The usual answer of an accepting server with the given body.
http_reply reply_with(const std::string& status_line, const std::string& body);

// The bytes of one request as received.
struct http_request {
  std::string bytes;

  // Up to and including the empty line that ends the headers.
  std::string head() const;
  // The value of a header, or an empty text.
  std::string header(const std::string& name) const;
  // The Content-Length bytes after the head.
  std::string body() const;
  // Whatever came after the body.
  std::string trailer() const;
};

class http_server {
 public:
  // Listens on `port`, or on an ephemeral port when it is 0.
  explicit http_server(http_reply reply, std::uint16_t port = 0);
  ~http_server();
  http_server(const http_server&) = delete;
  http_server& operator=(const http_server&) = delete;

  bool listening() const { return listen_fd_ >= 0; }
  std::uint16_t port() const { return port_; }

  // Waits at most `timeout` until `count` requests were received; returns all
  // requests received so far, in order of arrival.
  std::vector<http_request> wait_for_requests(std::size_t count,
                                              std::chrono::milliseconds timeout);
  std::vector<http_request> requests() const;

 private:
  void serve();
  void serve_connection(int fd);
  std::string read_request(int fd) const;
  void send_reply(int fd) const;
  void wait_for_close(int fd) const;
  void stream_endlessly(int fd) const;

  http_reply reply_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<http_request> requests_;
  std::thread thread_;
};

}  // namespace support
