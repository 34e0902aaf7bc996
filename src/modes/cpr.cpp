// CPR global decode of an even/odd pair, airborne and surface grids.
//
// The mix of single- and double-precision steps is deliberate: it fixes the last
// printed digit of every latitude and longitude.

#include "modes/cpr.h"

#include <algorithm>
#include <cmath>


namespace {

// Scale of a raw 17-bit CPR value (2^-17).
constexpr double kCprScale = 7.62939453125e-6;
constexpr float kCprScaleSingle = 7.62939453125e-6f;
// Latitude zones per band: 60 in the even format, 59 in the odd one.
constexpr float kEvenLatZones = 60.0f;
constexpr float kOddLatZones = 59.0f;
// Airborne latitudes decode into 0..360; from here on they are southern ones.
constexpr double kSouthernWrap = 270.0;
constexpr double kFullCircle = 360.0;
// Surface latitudes decode into 0..90; the southern candidate lies a band lower.
constexpr double kQuarterCircle = 90.0;
constexpr int kSurfaceLongitudeCandidates = 4;

// The grid of one form of CPR: zone sizes in degrees.
struct cpr_grid {
  double even_lat_zone;  // band / 60
  double odd_lat_zone;   // band / 59
  double lon_band;       // divided by the longitude zone count
};
constexpr cpr_grid kAirborneGrid = {6.0, 6.101694915254237, 360.0};
constexpr cpr_grid kSurfaceGrid = {1.5, 1.5254237288135593, 90.0};

float round_to_index(double value) {
  return static_cast<float>(static_cast<int>(std::floor(value + 0.5)));
}

struct latitude_pair {
  float even;
  float odd;
};

latitude_pair candidate_latitudes(const cpr_pair& pair, const cpr_grid& grid) {
  const float j =
      round_to_index((59.0 * pair.even_lat - 60.0 * pair.odd_lat) * kCprScale);
  const double even_sum = static_cast<double>(cpr_mod(j, kEvenLatZones)) +
                          static_cast<double>(pair.even_lat) * kCprScale;
  const float odd_sum = cpr_mod(j, kOddLatZones) + pair.odd_lat * kCprScaleSingle;
  return {static_cast<float>(grid.even_lat_zone * even_sum),
          static_cast<float>(grid.odd_lat_zone * static_cast<double>(odd_sum))};
}

float shifted(float value, double by) {
  return static_cast<float>(static_cast<double>(value) - by);
}

float wrap_southern(float lat) { return lat >= kSouthernWrap ? shifted(lat, kFullCircle) : lat; }

// Longitude within the first zone band (0..lon_band) for the chosen format, given
// the common zone count.
float zone_longitude(const cpr_pair& pair, int parity, float nl, const cpr_grid& grid) {
  const float ni = parity != 0 ? std::max(nl - 1.0f, 1.0f) : std::max(nl, 1.0f);
  const float format_lon = parity != 0 ? pair.odd_lon : pair.even_lon;
  const float spread = (nl - 1.0f) * pair.even_lon - nl * pair.odd_lon;
  const float m = round_to_index(static_cast<double>(spread) * kCprScale);
  const auto zone_size = static_cast<float>(grid.lon_band / ni);
  return static_cast<float>(
      static_cast<double>(zone_size) *
      (static_cast<double>(cpr_mod(m, ni)) + static_cast<double>(format_lon) * kCprScale));
}

// Angle between two longitudes, 0..180 degrees.
double longitude_gap(double a, double b) {
  const double gap = std::fmod(std::fabs(a - b), kFullCircle);
  return gap > kFullCircle / 2 ? kFullCircle - gap : gap;
}

// Of lon, lon + 90, lon + 180 and lon + 270, the one nearest the reference.
float nearest_quadrant(float lon, float reference) {
  float best = lon;
  for (int k = 1; k < kSurfaceLongitudeCandidates; ++k) {
    const float candidate = shifted(lon, -kQuarterCircle * k);
    if (longitude_gap(candidate, reference) < longitude_gap(best, reference)) best = candidate;
  }
  return best;
}

}  // namespace

std::optional<geo_point> cpr_decode_airborne(const cpr_pair& pair, int parity) {
  latitude_pair lat = candidate_latitudes(pair, kAirborneGrid);
  lat.even = wrap_southern(lat.even);
  lat.odd = wrap_southern(lat.odd);
  const float nl = cpr_nl(lat.even);
  if (nl != cpr_nl(lat.odd)) return std::nullopt;
  return geo_point{parity != 0 ? lat.odd : lat.even,
                   zone_longitude(pair, parity, nl, kAirborneGrid)};
}

std::optional<geo_point> cpr_decode_surface(const cpr_pair& pair, int parity,
                                            geo_point reference) {
  latitude_pair lat = candidate_latitudes(pair, kSurfaceGrid);
  // The grid repeats every 90 degrees of latitude: the northern candidate lies in
  // 0..90, the southern one a band lower. Both formats take the hemisphere that
  // puts the message's own latitude nearer the reference.
  const float own = parity != 0 ? lat.odd : lat.even;
  const float southern = shifted(own, kQuarterCircle);
  if (std::fabs(southern - reference.lat) < std::fabs(own - reference.lat)) {
    lat.even = shifted(lat.even, kQuarterCircle);
    lat.odd = shifted(lat.odd, kQuarterCircle);
  }
  const float nl = cpr_nl(lat.even);
  if (nl != cpr_nl(lat.odd)) return std::nullopt;
  const float lon = zone_longitude(pair, parity, nl, kSurfaceGrid);
  return geo_point{parity != 0 ? lat.odd : lat.even, nearest_quadrant(lon, reference.lon)};
}
