/*
 * Turns latitude and longitude into the 17-bit CPR values of an even or odd message. The latitude
 * zone size comes from the span and the format. The longitude zone count comes from the latitude
 * the receiver will rebuild, not from the input latitude, so both sides use the same zones.
 * Airborne and surface encoding differ only in the span.
 */
#include "cpr_encode.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kLatitudeZonesPerQuadrant = 15;                  // NZ
constexpr double kScale = 131072.0;                            // 2^17
constexpr std::uint32_t kValueMask = 0x1FFFF;                  // 17 bits
constexpr double kPolarZoneLimit = 87.0;                       // one or two zones beyond
constexpr double kAirborneSpan = 360.0, kSurfaceSpan = 90.0;

// Non-negative remainder.
double positive_mod(double a, double b) { return a - b * std::floor(a / b); }

cpr_values encode(double lat, double lon, int format, double span) {
  // Example: airborne even gives 360/60 = 6 degrees, odd gives 360/59.
  const double lat_zone = span / (4 * kLatitudeZonesPerQuadrant - format);
  // Adding 0.5 before the floor rounds to the nearest step; a result of 131072 becomes 0 through
  // the mask below.
  const double yz = std::floor(kScale * positive_mod(lat, lat_zone) / lat_zone + 0.5);
  // The latitude the receiver will decode decides the longitude zone size.
  const double r_lat = lat_zone * (yz / kScale + std::floor(lat / lat_zone));
  const int zones = cpr_longitude_zones(r_lat) - format;
  // Guards against a zone count of 0 when the odd format subtracts one from a single zone.
  const double lon_zone = span / (zones > 0 ? zones : 1);
  const double xz = std::floor(kScale * positive_mod(lon, lon_zone) / lon_zone + 0.5);
  return {static_cast<std::uint32_t>(yz) & kValueMask, static_cast<std::uint32_t>(xz) & kValueMask};
}

}  // namespace

int cpr_longitude_zones(double lat_deg) {
  const double lat = std::fabs(lat_deg);
  if (lat == 0) return 4 * kLatitudeZonesPerQuadrant - 1;
  // Exactly 87 degrees gives 2 zones; anything beyond gives 1.
  if (lat == kPolarZoneLimit) return 2;
  if (lat > kPolarZoneLimit) return 1;
  const double c = std::cos(kPi / 180.0 * lat);
  const double a = 1.0 - (1.0 - std::cos(kPi / (2.0 * kLatitudeZonesPerQuadrant))) / (c * c);
  return static_cast<int>(std::floor(2.0 * kPi / std::acos(a)));
}

cpr_values cpr_encode_airborne(double lat_deg, double lon_deg, int format) {
  return encode(lat_deg, lon_deg, format, kAirborneSpan);
}

cpr_values cpr_encode_surface(double lat_deg, double lon_deg, int format) {
  return encode(lat_deg, lon_deg, format, kSurfaceSpan);
}
