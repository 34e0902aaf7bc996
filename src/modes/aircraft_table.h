#pragma once
// The aircraft heard recently: one record per address, newest first. The table
// guards itself: every operation takes its lock where it needs it, and callers
// get copies, never pointers into the table.
//
// Threads: the decoding (reader) thread is the only one that creates, changes or
// frees records; the snapshot thread only takes the updated records. So the
// decoding thread's own lookups (aircraft_known) walk the list without the lock.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

// An aircraft silent for longer than this leaves the table.
inline constexpr std::chrono::seconds kAircraftExpiry{900};

// One record's data. Zero means unknown in every data field.
struct aircraft_rec {
  std::uint32_t icao = 0;
  float even_lat = 0, even_lon = 0;  // raw CPR pair of the last even position frame
  float odd_lat = 0, odd_lon = 0;    // ...and of the last odd one
  std::time_t last_seen = 0;         // last touch (seconds since the epoch)
  std::time_t even_time = 0;         // when the even pair was stored
  std::time_t odd_time = 0;          // when the odd pair was stored
  char callsign[9] = {};
  std::int32_t squawk = 0;
  float lat = 0, lon = 0;
  std::int32_t altitude = 0;
  double track = 0;
  double speed = 0;
  bool updated = false;  // updated since the snapshot last took the record
  // Touches since the record was created: the frames heard from this aircraft.
  std::uint32_t messages = 0;
  // When a decoded position was last stored; 0 when none.
  std::time_t position_time = 0;
};

// What a frame tells about an aircraft. Absent fields are left as they are, and
// so are values that stand for "unknown": a latitude or longitude of exactly 0,
// a squawk, altitude, track or speed of 0 or below.
struct aircraft_news {
  std::optional<const char*> callsign{};  // trailing white space is not stored
  std::optional<float> lat{};
  std::optional<float> lon{};
  std::optional<std::int32_t> squawk{};
  std::optional<std::int32_t> altitude{};
  std::optional<double> track{};
  std::optional<double> speed{};
};

// Refreshes last_seen, creating the record when new. False when a new record
// cannot be allocated: the caller drops the frame.
bool aircraft_touch(std::uint32_t icao);
// Whether a record has this address. Decoding thread only.
bool aircraft_known(std::uint32_t icao);
// A copy of the record of this address, if there is one.
std::optional<aircraft_rec> aircraft_find(std::uint32_t icao);
// Stores a raw CPR pair (0 even, 1 odd) in the slot of its format, creating the
// record when new; returns a copy of the record as it then stands, or nothing
// when a new record cannot be allocated.
std::optional<aircraft_rec> aircraft_store_cpr(int parity, std::uint32_t icao,
                                               std::uint32_t cpr_lat, std::uint32_t cpr_lon);
// Stores what is known and marks the record updated. Does nothing for an unknown address.
void aircraft_update(std::uint32_t icao, const aircraft_news& news);
// Removes the first record (newest first) silent for longer than kAircraftExpiry
// before now: at most one per call.
void aircraft_expire(std::time_t now);
// Hands every updated record to `take`, newest first, and clears its flag; the
// table stays locked throughout, so `take` must not call the table.
void aircraft_take_updated(const std::function<void(const aircraft_rec&)>& take);
// Hands every record to `read`, newest first, with the table locked throughout, so
// that `read` sees one consistent table; `read` must not call the table.
void aircraft_for_each(const std::function<void(const aircraft_rec&)>& read);
// Copies of every record, newest first.
std::vector<aircraft_rec> aircraft_records();

// Frees every record (for tests).
void aircraft_table_reset();
// Makes every creation of a record fail as if memory had run out (for tests).
void aircraft_table_refuse_new_records(bool refuse);
