#include "modes/aircraft_table.h"

// Placeholder until the aircraft table is written.
namespace {
std::mutex lock;
}
std::mutex& data_lock() { return lock; }
aircraft_rec* aircraft_list() { return nullptr; }
aircraft_rec* aircraft_find(std::uint32_t) { return nullptr; }
void aircraft_touch(std::uint32_t) {}
aircraft_rec* aircraft_store_cpr(int, std::uint32_t, std::uint32_t, std::uint32_t) {
  return nullptr;
}
void aircraft_update(std::uint32_t, char*, float, float, std::int32_t, std::int32_t, double,
                     double) {}
void aircraft_expire(std::time_t) {}
void aircraft_table_reset() {}
