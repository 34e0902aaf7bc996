#pragma once
// What a frame tells about its aircraft, and the rules by which the aircraft's
// state takes it in.

#include <cstdint>
#include <optional>

#include "modes/decoded.h"
#include "tracking/aircraft_state.h"
#include "tracking/frame_clock.h"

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
// position's time to the frame's.
void store_news(aircraft_state& state, const aircraft_news& news, frame_clock& clock);

// Hands the news a decoded frame carries, if any, to take(address, news):
// altitude, identity code, callsign, a resolved position (with its altitude for
// airborne ones), track and speed. The news is built where it is handed over, as
// this runs for every frame.
template <typename take_news>
void with_news_of(const decoded_frame& decoded, take_news&& take) {
  struct news_reader {
    take_news& take;
    void operator()(const altitude_reply& r) const {
      // 0 (metric) and -1 (invalid) are not stored.
      take(r.address, aircraft_news{.altitude = r.altitude});
    }
    void operator()(const identity_reply& r) const {
      take(r.address, aircraft_news{.squawk = r.squawk});
    }
    void operator()(const identification& m) const {
      take(m.address, aircraft_news{.callsign = m.callsign.data()});
    }
    void operator()(const airborne_position& p) const {
      if (p.fix.status != POS_OK) return;
      take(p.address, aircraft_news{.lat = p.fix.lat, .lon = p.fix.lon, .altitude = p.altitude});
    }
    void operator()(const surface_position& p) const {
      if (p.fix.status != POS_OK) return;
      take(p.message.address, aircraft_news{.lat = p.fix.lat, .lon = p.fix.lon});
    }
    void operator()(const velocity_report& r) const {
      take(r.address, aircraft_news{.track = r.value.track, .speed = r.value.speed});
    }
    // All-call replies, refused velocities, unrecognised messages and other formats.
    void operator()(const all_call_reply&) const {}
    void operator()(const motionless_velocity&) const {}
    void operator()(const unrecognised_squitter&) const {}
    void operator()(const other_format&) const {}
  };
  std::visit(news_reader{take}, decoded);
}

// The news a decoded frame carries, if any, as a value.
std::optional<addressed_news> news_of(const decoded_frame& decoded);
