/*
 * Gives positions from CPR halves kept in an aircraft's state. store_cpr_half puts a message's
 * half in the even or odd slot with the frame's time. airborne_fix and surface_fix then pair both
 * slots, decode them in the given format, and check the result against the range from home. A fix
 * should follow the store of the same message, so the newest half is part of the pair.
 */
#include "tracking/cpr_pairing.h"

#include "modes/cpr.h"

namespace {

// Both formats present (a raw 0 counts as absent) and stored close enough in time.
std::optional<cpr_pair> usable_pair(const aircraft_state& s) {
  // A half whose raw latitude or longitude is 0 counts as missing, so no pair is formed.
  if (s.even.lon == 0 || s.odd.lon == 0 || s.even.lat == 0 || s.odd.lat == 0) {
    return std::nullopt;
  }
  // The gap is tested both ways. For example, even stored at 100 and odd at 112 gives -12, which
  // is outside ±10, so there is no pair.
  const std::time_t gap = s.even.time - s.odd.time;
  if (gap < -kCprPairWindow.count() || gap > kCprPairWindow.count()) return std::nullopt;
  // 17-bit values: exact in single precision.
  return cpr_pair{static_cast<float>(s.even.lat), static_cast<float>(s.even.lon),
                  static_cast<float>(s.odd.lat), static_cast<float>(s.odd.lon)};
}

position_result within_range(std::optional<geo_point> decoded,
                             const std::optional<home_location>& home) {
  // The decoder's empty result is reported as a zone mismatch.
  if (!decoded) return {POS_ZONE_MISMATCH};
  if (home) {
    const float distance = home->distance_nm(*decoded);
    // A refused position still reports its distance, with latitude and longitude left at 0.
    if (distance > kMaxRangeNm) return {POS_TOO_FAR, 0, 0, distance};
  }
  return {POS_OK, decoded->lat, decoded->lon};
}

// Where a surface pair is resolved: home, else the aircraft's last position.
std::optional<geo_point> surface_reference(const aircraft_state& state,
                                           const std::optional<home_location>& home) {
  if (home) return home->where();
  if (state.position) return state.position->where;
  return std::nullopt;
}

}  // namespace

void store_cpr_half(aircraft_state& state, const cpr_fields& cpr, frame_clock& clock) {
  // Any nonzero format selects the odd slot.
  cpr_half& half = cpr.format != 0 ? state.odd : state.even;
  half = {cpr.lat, cpr.lon, clock.now()};
}

position_result airborne_fix(const aircraft_state& state, int format,
                             const std::optional<home_location>& home) {
  const std::optional<cpr_pair> pair = usable_pair(state);
  if (!pair) return {POS_NO_PAIR};
  return within_range(cpr_decode_airborne(*pair, format), home);
}

position_result surface_fix(const aircraft_state& state, int format,
                            const std::optional<home_location>& home) {
  const std::optional<cpr_pair> pair = usable_pair(state);
  if (!pair) return {POS_NO_PAIR};
  const std::optional<geo_point> reference = surface_reference(state, home);
  // With no reference point, the result is the same as a missing half.
  if (!reference) return {POS_NO_PAIR};
  return within_range(cpr_decode_surface(*pair, format, *reference), home);
}
