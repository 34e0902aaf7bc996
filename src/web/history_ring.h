#pragma once
// The history of the aircraft data: a copy of aircraft.json every 30 seconds for
// the last hour, in a ring of 120 slots that map front-ends read as
// history_0.json ... history_119.json to draw where each aircraft has been.
//
// Kept compactly, not as JSON text: each aircraft of a copy is a fixed record
// (history_entry), and a copy is stored as the difference of its records from
// those of the copy before (only the values that changed, as small variable-length
// numbers), every kKeyInterval-th copy and the oldest whole. A copy is decoded and
// rendered to JSON only when a file or a request asks for it. Not guarded: its
// owner keeps it under a lock of its own.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "web/aircraft_json.h"

// Copies kept: an hour at one copy every kHistoryInterval.
inline constexpr std::size_t kHistorySlots = 120;
inline constexpr std::chrono::seconds kHistoryInterval{30};
// Environment variable that sets a shorter interval in milliseconds. For tests
// only; read once, when the web service starts.
inline constexpr char kHistoryIntervalVariable[] = "BEASTFEED_TEST_HISTORY_INTERVAL_MS";

// kHistoryInterval, or the test interval when the variable holds a positive number.
std::chrono::milliseconds history_interval();

// One aircraft of one copy, as aircraft.json shows it at that moment.
struct history_entry {
  float lat = 0, lon = 0;            // as stored: lon 0..360, 0 for unknown
  std::uint32_t icao_and_flags = 0;  // the address in the low 24 bits, flags above
  std::uint32_t messages = 0;
  std::array<char, 8> callsign{};    // not terminated when 8 characters long
  std::int32_t altitude = 0;
  std::uint16_t speed_tenths = 0;    // knots x 10
  std::uint16_t track_tenths = 0;    // degrees x 10
  std::int16_t baro_rate = 0;        // ft/min
  std::uint16_t squawk = 0;          // the 13-bit identity field
  std::uint16_t seen = 0;            // seconds since last heard, at most 65535
  std::uint16_t seen_pos = 0;        // seconds since the position was stored
  std::uint8_t category = 0;
  std::uint8_t mean_signal = 0;      // mean kept signal level, rounded; 0: none
};

// A copy stored whole at least this often, so that decoding one takes at most
// this many steps.
inline constexpr std::size_t kKeyInterval = 8;

class history_ring {
 public:
  // Takes a copy of the aircraft data into the next slot (the oldest once all are
  // used) and returns that slot's number.
  std::size_t add(const table_view& view);
  // Slots written so far: grows to kHistorySlots, then stays.
  std::size_t count() const { return count_; }
  // The JSON of a slot, as aircraft.json was at its time; none for a slot not
  // yet written.
  std::optional<std::string> render(std::size_t slot) const;
  // Bytes held, the encoded copies and the slots themselves (for the benchmark).
  std::size_t memory_bytes() const;

 private:
  struct copy {
    std::time_t now = 0;
    std::uint64_t messages = 0;
    bool whole = false;  // encoded against nothing, not against the copy before
    std::vector<std::uint8_t> bytes;
  };
  // The records of a slot, sorted by address, decoded from its last whole copy on.
  std::vector<history_entry> decode(std::size_t slot) const;
  std::size_t oldest() const { return (next_ + kHistorySlots - count_) % kHistorySlots; }

  std::array<copy, kHistorySlots> slots_{};
  std::size_t next_ = 0;
  std::size_t count_ = 0;
  std::size_t taken_ = 0;  // copies taken in all
  // The records of the newest copy, the base of the next one.
  std::vector<history_entry> newest_;
};

// The record of one aircraft at `now`, and back: the state that renders as it did.
history_entry history_entry_of(const aircraft_state& plane, std::time_t now);
aircraft_state state_of(const history_entry& entry, std::time_t now);
