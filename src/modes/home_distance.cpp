// The receiver's home location and the great-circle distance from it.

#include <algorithm>
#include <cmath>

#include "modes/position.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegreesToRadians = kPi / 180.0;
// Mean Earth radius in nautical miles.
constexpr double kEarthRadiusNm = 3440.07;

// Set once at start-up, read-only afterwards.
float home_latitude = 0;
float home_longitude = 0;
// The home latitude's sine and cosine, which every distance needs.
double home_sine = 0;
double home_cosine = 1;

}  // namespace

void set_home_location(float lat, float lon) {
  home_latitude = lat;
  home_longitude = lon;
  const double home_rad = home_latitude * kDegreesToRadians;
  home_sine = std::sin(home_rad);
  home_cosine = std::cos(home_rad);
}

float home_lat() { return home_latitude; }
float home_lon() { return home_longitude; }
bool home_location_set() { return home_latitude != 0.0f && home_longitude != 0.0f; }

float distance_nm(float lat, float lon) {
  const float lon_gap = lon - home_longitude;  // single precision, as the grid gives it
  const double lat_rad = lat * kDegreesToRadians;
  const double cosine = std::sin(lat_rad) * home_sine +
                        std::cos(lat_rad) * home_cosine * std::cos(lon_gap * kDegreesToRadians);
  // Rounding can push the cosine of a tiny angle just past 1.
  return static_cast<float>(kEarthRadiusNm * std::acos(std::clamp(cosine, -1.0, 1.0)));
}
