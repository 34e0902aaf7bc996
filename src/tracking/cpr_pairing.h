#pragma once
// Position messages against the aircraft's state: each stores its CPR half in
// the slot of its format, then the even and odd halves are paired and decoded
// globally, and the result checked against the range from home.

#include <chrono>
#include <optional>

#include "modes/position_fix.h"
#include "tracking/aircraft_state.h"
#include "tracking/frame_clock.h"
#include "tracking/home_location.h"

// The two formats' store times may differ by at most this much, either way.
inline constexpr std::chrono::seconds kCprPairWindow{10};
// Positions farther than this from home (nautical miles) are refused.
inline constexpr float kMaxRangeNm = 350.0f;

// Keeps the message's half in the slot of its format, stored now.
void store_cpr_half(aircraft_state& state, const cpr_fields& cpr, frame_clock& clock);

// Airborne grid: the state's pair decoded in the format of the message just stored.
position_result airborne_fix(const aircraft_state& state, int format,
                             const std::optional<home_location>& home);
// Surface grid (90-degree zones): of the candidate positions the one nearest the
// home location is taken, or, without a home location, the one nearest the
// aircraft's last decoded position; with neither, POS_NO_PAIR.
position_result surface_fix(const aircraft_state& state, int format,
                            const std::optional<home_location>& home);
