#include "modes/velocity.h"

#include <cmath>

#include "modes/me_field.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRightAngle = 90.0;
constexpr double kSouth = 180.0;
constexpr double kWest = 270.0;
// Subtype 0 vertical rate unit, feet per minute.
constexpr double kSubtype0RateStep = 32.0;
// Subtypes 1 to 4 vertical rate unit, feet per minute.
constexpr double kRateStep = 64.0;
// Supersonic subtypes (2 and 4) count speeds in units of 4 knots.
constexpr double kSupersonicFactor = 4.0;
constexpr unsigned kSupersonicGround = 2;
constexpr unsigned kSupersonicAir = 4;
// Heading: a 10-bit fraction of a full circle.
constexpr double kHeadingUnit = 360.0 / 1024.0;

// A signed velocity component as the message gives it: magnitude field + 1, so
// that a field of 0 means "no information".
struct component {
  std::uint64_t field;
  unsigned west_or_south;
  double magnitude() const { return static_cast<double>(field) - 1.0; }
};

struct components {
  component east_west;
  component north_south;
};

bool carries_motion(const components& c) {
  if (c.east_west.field == 0 || c.north_south.field == 0) return false;
  return c.east_west.magnitude() != 0.0 || c.north_south.magnitude() != 0.0;
}

velocity from_components(const components& c, double factor, double vertical_rate) {
  const double e = c.east_west.magnitude() * factor;
  const double n = c.north_south.magnitude() * factor;
  return {std::sqrt(e * e + n * n),
          quadrant_direction(e, c.east_west.west_or_south, n, c.north_south.west_or_south),
          vertical_rate};
}

// Subtypes 1 to 4: a rate field of 0 means "no information".
bool carries_vertical_rate(std::uint64_t me) { return me_bits(me, 38, 46) != 0; }

// Subtypes 1 to 4: (field - 1) x 64, sign in ME bit 37.
double vertical_rate(std::uint64_t me) {
  const double rate = (static_cast<double>(me_bits(me, 38, 46)) - 1.0) * kRateStep;
  return me_bit(me, 37) != 0 ? -rate : rate;
}

}  // namespace

double quadrant_direction(double e, unsigned se, double n, unsigned sn) {
  const bool west = se != 0;
  const bool south = sn != 0;
  if (e == 0.0) return south ? kSouth : 0.0;
  const double angle = std::atan(n / e) * kDegreesPerRadian;
  if (!west) return south ? kRightAngle + angle : kRightAngle - angle;
  return south ? kWest - angle : kWest + angle;
}

std::optional<velocity> decode_velocity_subtype0(std::uint64_t me) {
  const components c{{me_bits(me, 11, 21), me_bit(me, 10)}, {me_bits(me, 23, 33), me_bit(me, 22)}};
  if (!carries_motion(c)) return std::nullopt;
  const double rate = static_cast<double>(me_bits(me, 42, 50)) * kSubtype0RateStep;
  return from_components(c, 1.0, me_bit(me, 41) != 0 ? -rate : rate);
}

std::optional<velocity> decode_ground_velocity(std::uint64_t me, unsigned subtype) {
  const components c{{me_bits(me, 15, 24), me_bit(me, 14)}, {me_bits(me, 26, 35), me_bit(me, 25)}};
  if (!carries_motion(c)) return std::nullopt;
  const double factor = subtype == kSupersonicGround ? kSupersonicFactor : 1.0;
  velocity v = from_components(c, factor, vertical_rate(me));
  v.vertical_rate_known = carries_vertical_rate(me);
  return v;
}

velocity decode_air_velocity(std::uint64_t me, unsigned subtype) {
  // The airspeed field is taken as it stands whether it is indicated or true
  // airspeed (ME bit 25); 0 stays 0, the unknown value.
  const double factor = subtype == kSupersonicAir ? kSupersonicFactor : 1.0;
  const double airspeed = static_cast<double>(me_bits(me, 26, 35)) * factor;
  const double heading =
      me_bit(me, 14) != 0 ? static_cast<double>(me_bits(me, 15, 24)) * kHeadingUnit : 0.0;
  return {airspeed, heading, vertical_rate(me), carries_vertical_rate(me)};
}
