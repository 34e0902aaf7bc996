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
  std::optional<std::int32_t> baro_rate{};  // ft/min; 0 (level flight) is stored
  std::optional<std::uint8_t> category{};   // 0xA1..0xA7; 0xA0 ("none") is not stored
};

// The emitter category byte: the set letter in the high nibble (0xA: set A, the
// only set an identification message of type code 4 names), the number below.
inline constexpr std::uint8_t kCategorySetA = 0xA0;
inline constexpr std::uint8_t kCategoryNumberMask = 0x0F;

struct addressed_news {
  std::uint32_t address;
  aircraft_news news;
};

// Copies a callsign into the state without its trailing white space.
void store_callsign(aircraft_state& state, const char* text);

namespace news_detail {

inline void store_coordinates(aircraft_state& state, const aircraft_news& news,
                              frame_clock& clock) {
  const bool lat_known = news.lat && *news.lat != 0.0f;
  const bool lon_known = news.lon && *news.lon != 0.0f;
  if (!lat_known && !lon_known) return;
  geo_point where = state.position ? state.position->where : geo_point{};
  if (lat_known) where.lat = *news.lat;
  if (lon_known) where.lon = *news.lon;
  state.position = timed_position{where, clock.now()};
}

template <typename value>
void store_positive(std::optional<value>& field, const std::optional<value>& news) {
  if (news && *news > value{0}) field = *news;
}

}  // namespace news_detail

// Stores what is known and marks the state updated; a stored coordinate sets the
// position's time to the frame's. Inline, so that where the news is built from
// one kind of frame the fields it never carries cost no test.
inline void store_news(aircraft_state& state, const aircraft_news& news, frame_clock& clock) {
  state.updated = true;
  if (news.callsign && *news.callsign != nullptr) store_callsign(state, *news.callsign);
  news_detail::store_coordinates(state, news, clock);
  news_detail::store_positive(state.squawk, news.squawk);
  news_detail::store_positive(state.altitude, news.altitude);
  news_detail::store_positive(state.track, news.track);
  news_detail::store_positive(state.speed, news.speed);
  if (news.baro_rate) state.baro_rate = *news.baro_rate;
  if (news.category && (*news.category & kCategoryNumberMask) != 0) state.category = *news.category;
}

// The news each kind of frame that tells something carries (a position's only
// once its fix is resolved to POS_OK). The tracking stage and with_news_of build
// the news through these alone, so that both follow the same rules.
inline aircraft_news news_in(const altitude_reply& r) {
  // 0 (metric) and -1 (invalid) are not stored.
  return aircraft_news{.altitude = r.altitude};
}
inline aircraft_news news_in(const identity_reply& r) { return aircraft_news{.squawk = r.squawk}; }
inline aircraft_news news_in(const identification& m) {
  return aircraft_news{.callsign = m.callsign.data(),
                       .category = static_cast<std::uint8_t>(kCategorySetA | (m.category & kCategoryNumberMask))};
}
inline aircraft_news news_in(const airborne_position& p) {
  return aircraft_news{.lat = p.fix.lat, .lon = p.fix.lon, .altitude = p.altitude};
}
inline aircraft_news news_in(const surface_position& p) {
  return aircraft_news{.lat = p.fix.lat, .lon = p.fix.lon};
}
inline aircraft_news news_in(const velocity_report& r) {
  aircraft_news news{.track = r.value.track, .speed = r.value.speed};
  if (r.value.vertical_rate_known) news.baro_rate = static_cast<std::int32_t>(r.value.vertical_rate);
  return news;
}

// Hands the news a decoded frame carries, if any, to take(address, news):
// altitude, identity code, callsign, a resolved position (with its altitude for
// airborne ones), track and speed. The news is built where it is handed over.
template <typename take_news>
void with_news_of(const decoded_frame& decoded, take_news&& take) {
  struct news_reader {
    take_news& take;
    void operator()(const altitude_reply& r) const { take(r.address, news_in(r)); }
    void operator()(const identity_reply& r) const { take(r.address, news_in(r)); }
    void operator()(const identification& m) const { take(m.address, news_in(m)); }
    void operator()(const airborne_position& p) const {
      if (p.fix.status == POS_OK) take(p.address, news_in(p));
    }
    void operator()(const surface_position& p) const {
      if (p.fix.status == POS_OK) take(p.message.address, news_in(p));
    }
    void operator()(const velocity_report& r) const { take(r.address, news_in(r)); }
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
