#pragma once
// One aircraft as the tracking knows it: the record the table keeps, and the copy
// the web data, the snapshot and the statistics read. A value the aircraft has not
// told yet is absent (an empty optional, an empty callsign); outputs that print
// something for "unknown" decide what at their own edge.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>

#include "base/geo_point.h"
#include "modes/callsign.h"

// One CPR half as last heard: the raw 17-bit latitude and longitude (0 counts as
// absent when pairing) and when it was stored.
struct cpr_half {
  std::uint32_t lat = 0;
  std::uint32_t lon = 0;
  std::time_t time = 0;
};

// A decoded position and when it was stored.
struct timed_position {
  geo_point where;  // lon as decoded, 0..360
  std::time_t time = 0;
};

// Signal levels kept per aircraft for its mean level.
inline constexpr std::size_t kSignalsKept = 8;

struct aircraft_state {
  std::uint32_t icao = 0;
  std::time_t last_seen = 0;  // last frame heard (seconds since the epoch)
  // Frames heard from this aircraft since its record was created.
  std::uint32_t messages = 0;
  bool updated = false;  // updated since the snapshot last took the record

  // Trailing white space stripped; empty when unknown.
  std::array<char, kCallsignLength + 1> callsign{};
  // The 13-bit identity field as received: C1 A1 C2 A2 C4 A4 X B1 D1 B2 D2 B4 D4.
  std::optional<std::int32_t> squawk;
  std::optional<std::int32_t> altitude;  // feet
  std::optional<double> track;           // degrees
  std::optional<double> speed;           // knots
  // Each coordinate is stored on its own (one of exactly 0 is not), so until both
  // have been, the other one reads 0.
  std::optional<timed_position> position;

  // The vertical rate of the last velocity message that carried one, ft/min.
  std::optional<std::int32_t> baro_rate;
  // The emitter category as its set letter and number, e.g. 0xA3 for "A3"; 0 when
  // unknown (never told, or told as "no category information").
  std::uint8_t category = 0;
  // Whether an extended squitter (DF17) was heard from it: a transponder that
  // broadcasts its own position, not only replies to interrogations.
  bool adsb = false;
  // The last kSignalsKept signal levels of binary records heard from it (levels of
  // 0 are not kept), oldest overwritten first.
  std::array<std::uint8_t, kSignalsKept> signals{};
  std::uint8_t signal_count = 0;  // levels kept, up to kSignalsKept
  std::uint8_t signal_next = 0;   // where the next level goes

  cpr_half even;  // the last even position message's CPR fields
  cpr_half odd;   // ...and the last odd one's

  // Keeps one signal level of a frame heard from it; 0, no level, is skipped.
  void note_signal(std::uint8_t level) {
    if (level == 0) return;
    signals[signal_next] = level;
    signal_next = static_cast<std::uint8_t>((signal_next + 1) % kSignalsKept);
    if (signal_count < kSignalsKept) ++signal_count;
  }

  // The position once both of its coordinates are known.
  std::optional<geo_point> known_position() const {
    if (!position || position->where.lat == 0.0f || position->where.lon == 0.0f) {
      return std::nullopt;
    }
    return position->where;
  }
};
