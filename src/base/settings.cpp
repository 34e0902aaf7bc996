/*
 * Builds feeder_settings once from the validated configuration values. Null texts become empty
 * optionals, and other texts are copied into owned strings. Nonzero flags become true, ports are
 * narrowed to 16 bits, and the home coordinates are parsed as leading floats.
 */
#include "base/settings.h"

#include <cstdlib>

namespace {

std::optional<std::string> optional_text(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

// The option table bounds every port to 0..65535, so the narrowing keeps the value.
std::uint16_t port_of(std::int32_t number) { return static_cast<std::uint16_t>(number); }

// A null text is parsed as the empty string, so strtof gives 0; for example, "12.5abc" gives 12.5.
float leading_number(const char* text) { return std::strtof(text != nullptr ? text : "", nullptr); }

}  // namespace

feeder_settings settings_from_config(const config_values& values) {
  feeder_settings settings;
  settings.log_level = values.log_level;
  settings.log_name = optional_text(values.log_name);
  settings.log_debug = values.log_debug != 0;
  settings.relay_address = optional_text(values.quv_udp_ip);
  settings.relay_port = port_of(values.quv_udp_port);
  settings.station_name = optional_text(values.tarvo_name);
  settings.station_login = optional_text(values.tarvo_login);
  settings.station_password = optional_text(values.tarvo_password);
  settings.frame_log_name = optional_text(values.adsb_log_name);
  settings.sbs_out = values.sbs_out != 0;
  settings.sbs_port = port_of(values.sbs_port);
  settings.home = {leading_number(values.home_lat), leading_number(values.home_lon)};
  settings.baudrate = values.baudrate;
  settings.stats_file = optional_text(values.stats_file);
  settings.http_port = port_of(values.http_port);
  settings.http_bind = optional_text(values.http_bind);
  settings.map_tiles = optional_text(values.map_tiles);
  settings.beast_port = port_of(values.beast_port);
  settings.raw_port = port_of(values.raw_port);
  settings.client_limit = static_cast<std::size_t>(values.client_limit);
  settings.beast_repaired_bits = static_cast<unsigned>(values.beast_repaired_bits);
  if (values.output_bind != nullptr) settings.output_bind = values.output_bind;
  settings.json_dir = optional_text(values.json_dir);
  settings.beast_connect = optional_text(values.beast_connect);
  return settings;
}
