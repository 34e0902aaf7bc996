#pragma once
// A network feed on 127.0.0.1 for tests: it listens, takes the feeder's
// connection, sends it receiver bytes, and can close the connection or stop
// listening, as a decoder serving its raw or binary output would. Every wait is
// bounded.

#include <chrono>
#include <string>
#include <string_view>

namespace support {

class feed_server {
 public:
  // Listens on `port` of 127.0.0.1, or on an ephemeral port when it is 0. Check
  // listening() afterwards (the port may be taken).
  explicit feed_server(int port = 0);
  ~feed_server();
  feed_server(const feed_server&) = delete;
  feed_server& operator=(const feed_server&) = delete;

  bool listening() const { return listener_ >= 0; }
  int port() const { return port_; }

  // Waits for the feeder to connect; true once a connection was taken.
  bool accept_client(std::chrono::milliseconds timeout);
  bool send(std::string_view bytes) const;
  // What the feeder sent on the connection so far (it should send nothing).
  std::string received() const;
  void close_client();

 private:
  int listener_ = -1;
  int client_ = -1;
  int port_ = 0;
};

}  // namespace support
