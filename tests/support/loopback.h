#pragma once
// Sockets on 127.0.0.1 for tests: a UDP receiver for relay datagrams, a TCP client
// for the SBS-1 stream, and a way to hold a TCP port. Every wait is bounded.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace support {

// A UDP socket bound to an ephemeral port of 127.0.0.1.
class udp_receiver {
 public:
  udp_receiver();
  ~udp_receiver();
  udp_receiver(const udp_receiver&) = delete;
  udp_receiver& operator=(const udp_receiver&) = delete;

  int port() const { return port_; }
  // The next datagram, or none when nothing arrived within `timeout`.
  std::optional<std::string> receive(std::chrono::milliseconds timeout) const;
  // Concatenated datagrams until the text holds `bytes` bytes or `timeout` passed.
  std::string receive_bytes(std::size_t bytes, std::chrono::milliseconds timeout) const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A TCP connection to a port of 127.0.0.1.
class tcp_client {
 public:
  // Connects, retrying until `timeout` (the server may still be starting).
  // Check connected() afterwards.
  explicit tcp_client(int port,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000),
                      int receive_buffer_bytes = 0);
  ~tcp_client();
  tcp_client(const tcp_client&) = delete;
  tcp_client& operator=(const tcp_client&) = delete;

  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool send(const std::string& bytes) const;
  // Sends one byte of urgent (out-of-band) data.
  bool send_urgent(char byte) const;
  // What arrived within `timeout` (stops early once nothing more comes for a moment).
  std::string read_available(std::chrono::milliseconds timeout) const;
  // Reads until the text holds at least `bytes` bytes, the peer closes, or `timeout`.
  std::string read_bytes(std::size_t bytes, std::chrono::milliseconds timeout) const;
  // Reads until the text contains `needle`, the peer closes, or `timeout`.
  std::string read_until(const std::string& needle, std::chrono::milliseconds timeout) const;
  // True when the peer closed the connection within `timeout` (data before it is dropped).
  bool wait_closed(std::chrono::milliseconds timeout) const;
  void close();

 private:
  int fd_ = -1;
};

// A listening TCP socket on an ephemeral port of all local addresses; holding it
// keeps the port in use.
class tcp_port_holder {
 public:
  tcp_port_holder();
  ~tcp_port_holder();
  tcp_port_holder(const tcp_port_holder&) = delete;
  tcp_port_holder& operator=(const tcp_port_holder&) = delete;

  int port() const { return port_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A TCP port that was free a moment ago (for a server the test starts).
int free_tcp_port();

}  // namespace support
