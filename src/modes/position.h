#pragma once
// CPR global position decoding of even/odd pairs and the distance from home.
//
// Every position message stores its raw pair in the aircraft record (the slot of
// its format) and then tries a global decode of the record's even and odd pairs.

#include <chrono>
#include <cstdint>

// The two formats' store times may differ by at most this much, either way.
inline constexpr std::chrono::seconds kCprPairWindow{10};
// Positions farther than this from home (nautical miles) are refused.
inline constexpr float kMaxRangeNm = 350.0f;

enum class pos_status { POS_OK, POS_NO_PAIR, POS_ZONE_MISMATCH, POS_TOO_FAR };
using enum pos_status;

struct position_result {
  pos_status status;
  float lat = 0;  // degrees, southern latitudes negative
  float lon = 0;  // degrees in 0..360: western longitudes lie above 180
  float distance = 0;  // nautical miles from home, for POS_TOO_FAR
};

// Home location in degrees (0 in either disables the distance test).
void set_home_location(float lat, float lon);
float home_lat();
float home_lon();
// True when neither home coordinate is 0.
bool home_location_set();

// Airborne position message: stores the pair and tries a global decode.
position_result decode_position(std::uint32_t icao, int parity, std::uint32_t cpr_lat,
                                std::uint32_t cpr_lon);
// Surface position message: the same store, pair, zone and distance tests, decoded
// with the surface grid (90-degree zones). Of the candidate positions the one
// nearest the home location is taken, or, without a home location, the one nearest
// the aircraft's last decoded position; with neither, POS_NO_PAIR.
position_result decode_surface_position(std::uint32_t icao, int parity, std::uint32_t cpr_lat,
                                        std::uint32_t cpr_lon);

// Number of longitude zones at a latitude (59 at the equator, 1 from 87 degrees on).
float cpr_nl(float lat);
// Non-negative remainder a - b * floor(a / b).
float cpr_mod(float a, float b);
// Great-circle distance from the home location in nautical miles.
float distance_nm(float lat, float lon);

// Counts a position message's outcome in the statistics.
void count_position(pos_status status);
