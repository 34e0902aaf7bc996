#pragma once
// The feeder's settings as typed values, made once at start-up from the validated
// configuration. The configuration module is the parser of beast.cfg and keeps its
// texts; everything past start-up reads these values instead, handed to it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/config.h"
#include "base/geo_point.h"

struct feeder_settings {
  std::int32_t log_level = 0;             // a log_level_number
  std::optional<std::string> log_name;    // the system log; none: the console
  bool log_debug = false;
  std::optional<std::string> relay_address;  // dotted IPv4; none: no relay
  std::uint16_t relay_port = 0;
  std::optional<std::string> station_name;   // the collection service's credentials;
  std::optional<std::string> station_login;  // uploads need all three
  std::optional<std::string> station_password;
  std::optional<std::string> frame_log_name;  // none: no frame log
  bool sbs_out = false;
  std::uint16_t sbs_port = 0;
  geo_point home;
  std::int32_t baudrate = 0;
  std::optional<std::string> stats_file;
  std::uint16_t http_port = 0;  // 0: no web page
  std::optional<std::string> http_bind;  // dotted IPv4; none: every address
  std::optional<std::string> map_tiles;  // the page's tile URL template; none: no tiles
  std::uint16_t beast_port = 0;  // 0: no binary-record output
  unsigned beast_repaired_bits = 1;  // most repaired bits in a shared frame
  std::uint16_t raw_port = 0;    // 0: no AVR output
  std::size_t client_limit = 64;  // clients each TCP server holds at once
  std::string output_bind = "0.0.0.0";  // dotted IPv4 the output servers listen on
  // The folder of the JSON files for map front-ends; none: no files.
  std::optional<std::string> json_dir;
  // "HOST:PORT,..." the binary records are pushed to; none: no pushing.
  std::optional<std::string> beast_connect;
};

// The settings of validated configuration values. The home location is the
// leading number of each coordinate text (strtof); a text without one, or none,
// gives 0.
feeder_settings settings_from_config(const config_values& values);
