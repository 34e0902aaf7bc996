#pragma once
// Pure CPR global decoding of an even/odd pair (no table, no lock, no log).

#include <optional>

#include "base/geo_point.h"

struct cpr_pair {
  float even_lat = 0, even_lon = 0;  // raw 17-bit values held as floats
  float odd_lat = 0, odd_lon = 0;
};

// Airborne grid (360-degree latitude band). `parity` is the format of the message
// just stored, which decides the format used. Empty when the even and odd
// latitudes fall in bands of different zone counts.
std::optional<geo_point> cpr_decode_airborne(const cpr_pair& pair, int parity);

// Surface grid (90-degree band): of the latitude's two hemisphere candidates and the
// longitude's four quadrant candidates, those nearest `reference` are taken.
std::optional<geo_point> cpr_decode_surface(const cpr_pair& pair, int parity,
                                            geo_point reference);

// Number of longitude zones at a latitude (59 at the equator, 1 from 87 degrees on).
float cpr_nl(float lat);
// Non-negative remainder a - b * floor(a / b).
float cpr_mod(float a, float b);
