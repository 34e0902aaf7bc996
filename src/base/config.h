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
};

// The validated values, read-only once start-up has validated the file.
const config_values& config();
// Writable access, for tests that set values without a file.
config_values& config_for_tests();

int config_load(const char* path);  // 0 on success, 1 on failure
int config_validate();              // 0 when every option passed, 1 at the first failure

bool config_has(const char* name);
const char* config_get(const char* name, const char* fallback);
int config_set(const char* name, const char* value);
int config_add(const char* name, const char* value);
// Releases every entry and zeroes every configuration value.
void config_clear();
