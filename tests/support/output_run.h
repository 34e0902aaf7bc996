#pragma once
// The beastfeed binary with its binary-record and AVR output servers on free
// ports of 127.0.0.1, reading a pseudo-terminal that stands in for the receiver,
// in a temporary directory. Every wait is bounded.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "support/loopback.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/temp_dir.h"

namespace support {

class output_run {
 public:
  // `extra_config` holds more keys, one a line, or other values of the keys set
  // here.
  explicit output_run(const std::string& extra_config = "");

  // Starts the binary on the pseudo-terminal. True once it has logged
  // "Process started.".
  bool start();
  // A client that the binary-record (or AVR) server has accepted.
  std::unique_ptr<tcp_client> connect_beast_client(int receive_buffer_bytes = 0);
  std::unique_ptr<tcp_client> connect_avr_client();
  // A client that the SBS-1 server has accepted.
  std::unique_ptr<tcp_client> connect_sbs_client();

  std::size_t count_in_log(const std::string& text) const;
  bool log_shows(const std::string& text, std::chrono::milliseconds timeout,
                 std::size_t times = 1) const;
  std::string log() const { return dir.read_file("beast.log"); }

  temp_dir dir;
  pseudo_terminal line;
  int beast_port = free_tcp_port();
  int avr_port = free_tcp_port();
  int sbs_port = free_tcp_port();
  std::optional<child_process> program;

 private:
  std::unique_ptr<tcp_client> connect(int port, const std::string& accepted_text,
                                      int receive_buffer_bytes);
};

}  // namespace support
