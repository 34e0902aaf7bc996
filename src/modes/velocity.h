#pragma once
// Airborne velocity messages (type code 19): speed, direction and vertical rate.

#include <cstdint>
#include <optional>

struct velocity {
  double speed = 0;          // knots: ground speed, or airspeed for subtypes 3 and 4
  double track = 0;          // degrees: track, or heading for subtypes 3 and 4
  double vertical_rate = 0;  // feet per minute, negative when descending
  // Whether the message carries a vertical rate (subtypes 1 to 4 send a field of
  // 0 when the rate is not known).
  bool vertical_rate_known = true;
};

// Direction in degrees (0..360) of an east-west and a north-south magnitude whose
// sign bits say west (se = 1) and south (sn = 1).
double quadrant_direction(double e, unsigned se, double n, unsigned sn);

// Subtype 0. Empty when a component carries no information (its field is 0) or
// both components are zero.
std::optional<velocity> decode_velocity_subtype0(std::uint64_t me);
// Subtypes 1 and 2 (ground speed; subtype 2 counts in fours). Empty as for subtype 0.
std::optional<velocity> decode_ground_velocity(std::uint64_t me, unsigned subtype);
// Subtypes 3 and 4 (airspeed and heading; subtype 4 counts in fours).
velocity decode_air_velocity(std::uint64_t me, unsigned subtype);
