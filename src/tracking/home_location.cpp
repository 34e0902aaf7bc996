#include "tracking/home_location.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegreesToRadians = kPi / 180.0;
// Mean Earth radius in nautical miles.
constexpr double kEarthRadiusNm = 3440.07;

}  // namespace

std::optional<home_location> home_location::at(geo_point where) {
  if (where.lat == 0.0f || where.lon == 0.0f) return std::nullopt;
  return home_location(where);
}

home_location::home_location(geo_point where) : where_(where) {
  const double home_rad = where_.lat * kDegreesToRadians;
  sine_ = std::sin(home_rad);
  cosine_ = std::cos(home_rad);
}

float home_location::distance_nm(geo_point to) const {
  const float lon_gap = to.lon - where_.lon;  // single precision, as the grid gives it
  const double lat_rad = to.lat * kDegreesToRadians;
  const double cosine = std::sin(lat_rad) * sine_ +
                        std::cos(lat_rad) * cosine_ * std::cos(lon_gap * kDegreesToRadians);
  // Rounding can push the cosine of a tiny angle just past 1.
  return static_cast<float>(kEarthRadiusNm * std::acos(std::clamp(cosine, -1.0, 1.0)));
}
