#pragma once
// A TCP feed on a listening port: every client that connects gets the recording
// from its start, paced on its own, until it disconnects.

#include <string>

#include "replay_loop.h"

class tcp_output {
 public:
  // Listens on host:port (IPv4; port 0 picks a free one). ok() is false when that fails,
  // with the reason in error().
  tcp_output(const std::string& host, int port);
  ~tcp_output();
  tcp_output(const tcp_output&) = delete;
  tcp_output& operator=(const tcp_output&) = delete;

  bool ok() const { return listen_fd_ >= 0; }
  const std::string& error() const { return error_; }
  // "tcp:HOST:PORT", the address as a feeder takes it.
  std::string address() const;

  // Accepts clients and serves each on its own thread until a stop is requested.
  void serve(const std::vector<timed_chunk>& chunks, const replay_options& options);

 private:
  int listen_fd_ = -1;
  std::string host_;
  int port_ = 0;
  std::string error_;
};
