#pragma once
// The real binary with its HTTP server on: a pseudo-terminal as the receiver, an
// SBS-1 client and HTTP requests on 127.0.0.1, files in a temporary directory.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/http_client.h"
#include "support/json.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/temp_dir.h"

inline constexpr std::chrono::milliseconds kWebWait{5000};

// What the SBS-1 lines said last about one aircraft (0 / empty: nothing).
struct sbs_aircraft {
  std::string callsign;
  int altitude = 0;
  double lat = 0, lon = 0;
  bool has_position = false;
  double speed = 0, track = 0;
};

// By address in lower-case hex, as aircraft.json writes it.
std::map<std::string, sbs_aircraft> sbs_summary(const std::string& sbs_text);

class web_end_to_end : public testing::Test {
 protected:
  // Starts the binary with the given home location; true once it runs.
  bool start(const std::string& home_lat = "52.3000", const std::string& home_lon = "4.7600",
             const std::string& extra_config = "");
  std::unique_ptr<support::tcp_client> connect_sbs_client();
  support::http_response get(const std::string& path, const std::string& method = "GET") const;
  // aircraft.json parsed; none when the answer is not valid JSON.
  std::optional<support::json_value> aircraft_json() const;
  bool log_shows(const std::string& text) const;

  support::temp_dir dir;
  support::pseudo_terminal line;
  // What the binary reads from: the terminal unless a test sets another ("tcp:...").
  std::string receiver_argument;
  int sbs_port = support::free_tcp_port();
  int http_port = support::free_tcp_port();
  std::optional<support::child_process> program;
};

// Checks every aircraft of aircraft.json against what the SBS-1 lines said, and
// that both name the same aircraft.
void expect_same_aircraft(const support::json_value& json,
                          const std::map<std::string, sbs_aircraft>& sbs);
