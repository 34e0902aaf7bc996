#pragma once
// The aircraft heard recently: a list of records, newest first, guarded by
// data_lock. Only the reader thread creates, changes or frees records; the
// snapshot thread reads them and clears `updated` under the lock.

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>

// An aircraft silent for more than this many seconds leaves the table.
inline constexpr std::time_t kAircraftExpirySeconds = 900;

struct aircraft_rec {
  std::uint32_t icao = 0;
  float even_lat = 0, even_lon = 0;
  float odd_lat = 0, odd_lon = 0;
  std::time_t last_seen = 0;
  std::time_t even_time = 0;
  std::time_t odd_time = 0;
  char callsign[9] = {};
  std::int32_t squawk = 0;
  float lat = 0, lon = 0;
  std::int32_t altitude = 0;
  double track = 0;
  double speed = 0;
  std::int16_t updated = 0;
  // Touches since the record was created: the frames heard from this aircraft.
  std::uint32_t messages = 0;
  // When a decoded position was last stored; 0 when none.
  std::time_t position_time = 0;
  std::unique_ptr<aircraft_rec> next;
};

// The process-wide lock guarding the table and its records.
std::mutex& data_lock();

// Head of the list (most recently created record first). Walk with `next`.
aircraft_rec* aircraft_list();

// Lookup without the lock (reader thread only). Null when unknown.
aircraft_rec* aircraft_find(std::uint32_t icao);

// Refreshes last_seen, creating the record when new. Takes data_lock. False when a
// new record cannot be allocated: the caller drops the frame.
bool aircraft_touch(std::uint32_t icao);
// Stores a raw CPR pair in the slot of its format; caller holds data_lock.
// Returns null only when a new record cannot be allocated.
aircraft_rec* aircraft_store_cpr(int parity, std::uint32_t icao, std::uint32_t cpr_lat,
                                 std::uint32_t cpr_lon);
// Stores the known (non-zero, positive) values; trims the caller's callsign in place.
// Takes data_lock. Does nothing for an unknown address.
void aircraft_update(std::uint32_t icao, char* callsign, float lat, float lon,
                     std::int32_t squawk, std::int32_t altitude, double track, double speed);
// Removes the first record silent for more than 900 s before now; caller holds data_lock.
void aircraft_expire(std::time_t now);

// Frees every record (for tests).
void aircraft_table_reset();
// Makes every creation of a record fail as if memory had run out (for tests).
void aircraft_table_refuse_new_records(bool refuse);
