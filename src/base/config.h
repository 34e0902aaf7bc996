#pragma once
// beast.cfg: a key = value file read once at start-up. The load pass turns it into
// an ordered entry list; the validation pass walks the option table and fills the
// process-wide configuration values.

#include <cstdint>

struct config_values {
  std::int32_t log_level = 0;
  const char* log_name = nullptr;
  std::int32_t log_debug = 0;
  const char* quv_udp_ip = nullptr;
  const char* tarvo_name = nullptr;
  const char* tarvo_login = nullptr;
  const char* tarvo_password = nullptr;
  std::int32_t quv_udp_port = 0;
  const char* adsb_log_name = nullptr;
  std::int32_t sbs_out = 0;
  std::int32_t sbs_port = 0;
  const char* home_lat = nullptr;
  const char* home_lon = nullptr;
  std::int32_t baudrate = 0;
  const char* stats_file = nullptr;
  std::int32_t http_port = 0;
  const char* http_bind = nullptr;
  const char* map_tiles = nullptr;
  std::int32_t beast_port = 0;
  std::int32_t beast_repaired_bits = 0;
  const char* output_bind = nullptr;
  std::int32_t raw_port = 0;
  std::int32_t client_limit = 0;
  const char* json_dir = nullptr;
  const char* beast_connect = nullptr;
};

// The validated values, read-only once start-up has validated the file.
const config_values& config();
// Writable access, for tests that set values without a file.
config_values& config_for_tests();

// Reads the file into the entry list. False when it cannot be read or memory runs
// out (the reason is logged; nothing half-read is kept).
bool config_load(const char* path);
// True when every option passed; false at the first failure, which is logged.
bool config_validate();

bool config_has(const char* name);
const char* config_get(const char* name, const char* fallback);
// Replaces the value of the first entry with this name, or adds one. False when
// memory runs out.
bool config_set(const char* name, const char* value);
// Appends an entry. False when memory runs out.
bool config_add(const char* name, const char* value);
// Releases every entry and zeroes every configuration value.
void config_clear();
