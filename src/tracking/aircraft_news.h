#pragma once
// What a frame tells about its aircraft, and the rules by which the aircraft's
// state takes it in.

#include <cstdint>
#include <ctime>
#include <optional>

#include "modes/decoded.h"
#include "tracking/aircraft_state.h"

// Absent fields are left as they are, and so are values that stand for "unknown":
// a latitude or longitude of exactly 0, a squawk, altitude, track or speed of 0 or
// below.
struct aircraft_news {
  std::optional<const char*> callsign{};  // trailing white space is not stored
  std::optional<float> lat{};
  std::optional<float> lon{};
  std::optional<std::int32_t> squawk{};
  std::optional<std::int32_t> altitude{};
  std::optional<double> track{};
  std::optional<double> speed{};
};

struct addressed_news {
  std::uint32_t address;
  aircraft_news news;
};

// Stores what is known and marks the state updated; a stored coordinate sets the
// position's time to `now`.
void store_news(aircraft_state& state, const aircraft_news& news, std::time_t now);

// The news a decoded frame carries, if any: altitude, identity code, callsign, a
// resolved position (with its altitude for airborne ones), track and speed.
std::optional<addressed_news> news_of(const decoded_frame& decoded);
