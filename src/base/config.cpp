#include "base/config.h"

// Placeholder until the configuration module is written.
namespace {
config_values values;
}
const config_values& config() { return values; }
config_values& config_for_tests() { return values; }
int config_load(const char*) { return 1; }
int config_validate() { return 1; }
bool config_has(const char*) { return false; }
const char* config_get(const char*, const char* fallback) { return fallback; }
int config_set(const char*, const char*) { return 1; }
int config_add(const char*, const char*) { return 1; }
void config_clear() { values = {}; }
