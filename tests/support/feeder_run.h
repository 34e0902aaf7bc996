#pragma once
// The beastfeed binary running in a temporary directory as a user would run it:
// a log file, a frame log, the SBS-1 server on a free port and the UDP relay sent
// to a receiver of the test. Every wait is bounded.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "support/loopback.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace support {

class feeder_run {
 public:
  explicit feeder_run(int log_level = 3);

  // Starts the binary with `argument` (a device path or "tcp:HOST:PORT"). True once
  // it has logged "Process started.".
  bool start(const std::string& argument);
  // A client that the SBS-1 server has accepted (it receives text from then on).
  std::unique_ptr<tcp_client> connect_client();

  std::size_t count_in_log(const std::string& text) const;
  // Waits until the system log holds `text` `times` times or more.
  bool log_shows(const std::string& text, std::chrono::milliseconds timeout,
                 std::size_t times = 1) const;

  temp_dir dir;
  udp_receiver relay;
  int sbs_port = free_tcp_port();
  std::optional<child_process> program;
};

// SBS-1 text with the date and time fields of every line replaced by "<ts>".
std::string mask_sbs_times(const std::string& sbs);

// Levels of the system log file's lines ("4 UNK:   ...;"), time stamps removed, of
// the given level only.
std::string log_lines_of_level(const std::string& log, int level);

}  // namespace support
