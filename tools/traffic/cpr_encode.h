#pragma once
// Compact Position Reporting: a latitude and longitude as the two 17-bit values of
// an even (format 0) or odd (format 1) position message, airborne or surface.

#include <cstdint>

struct cpr_values {
  std::uint32_t lat = 0;
  std::uint32_t lon = 0;
};

// Longitude zones at a latitude in degrees: 59 at the equator down to 1 at the poles
// (15 latitude zones per quadrant).
int cpr_longitude_zones(double lat_deg);

// Airborne messages divide 360 degrees into zones, surface messages 90 degrees.
cpr_values cpr_encode_airborne(double lat_deg, double lon_deg, int format);
cpr_values cpr_encode_surface(double lat_deg, double lon_deg, int format);
