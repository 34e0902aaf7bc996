// Position messages: pair store, pair window, global decode and range check.
// Nothing is logged here: the result says what happened.

#include "modes/position.h"

#include <optional>

#include "base/stats.h"
#include "modes/aircraft_table.h"
#include "modes/cpr.h"

namespace {

// Both formats present (a raw 0 counts as absent) and stored close enough in time.
// No record (one could not be allocated) counts as no pair.
std::optional<cpr_pair> usable_pair(const std::optional<aircraft_rec>& record) {
  if (!record) return std::nullopt;
  const aircraft_rec& r = *record;
  if (!(r.even_lon > 0) || !(r.odd_lon > 0) || !(r.even_lat > 0) || !(r.odd_lat > 0)) {
    return std::nullopt;
  }
  const std::time_t gap = r.even_time - r.odd_time;
  if (gap < -kCprPairWindow.count() || gap > kCprPairWindow.count()) return std::nullopt;
  return cpr_pair{r.even_lat, r.even_lon, r.odd_lat, r.odd_lon};
}

position_result within_range(std::optional<geo_point> decoded) {
  if (!decoded) return {POS_ZONE_MISMATCH};
  if (home_location_set()) {
    const float distance = distance_nm(decoded->lat, decoded->lon);
    if (distance > kMaxRangeNm) {
      return {POS_TOO_FAR, 0, 0, distance};
    }
  }
  return {POS_OK, decoded->lat, decoded->lon};
}

// Where a surface pair is resolved: home, else the aircraft's last position.
std::optional<geo_point> surface_reference(const aircraft_rec& record) {
  if (home_location_set()) return geo_point{home_lat(), home_lon()};
  if (record.lat != 0.0f || record.lon != 0.0f) return geo_point{record.lat, record.lon};
  return std::nullopt;
}

}  // namespace

void count_position(pos_status status) {
  switch (status) {
    case POS_OK:
      return stats_count(stat_counter::positions_decoded);
    case POS_NO_PAIR:
      return stats_count(stat_counter::positions_no_pair);
    case POS_ZONE_MISMATCH:
      return stats_count(stat_counter::positions_zones_differ);
    case POS_TOO_FAR:
      return stats_count(stat_counter::positions_too_far);
  }
}

position_result decode_position(std::uint32_t icao, int parity, std::uint32_t cpr_lat,
                                std::uint32_t cpr_lon) {
  const std::optional<cpr_pair> pair =
      usable_pair(aircraft_store_cpr(parity, icao, cpr_lat, cpr_lon));
  if (!pair) return {POS_NO_PAIR};
  return within_range(cpr_decode_airborne(*pair, parity));
}

position_result decode_surface_position(std::uint32_t icao, int parity, std::uint32_t cpr_lat,
                                        std::uint32_t cpr_lon) {
  const std::optional<aircraft_rec> record = aircraft_store_cpr(parity, icao, cpr_lat, cpr_lon);
  const std::optional<cpr_pair> pair = usable_pair(record);
  if (!pair) return {POS_NO_PAIR};
  const std::optional<geo_point> reference = surface_reference(*record);
  if (!reference) return {POS_NO_PAIR};
  return within_range(cpr_decode_surface(*pair, parity, *reference));
}
