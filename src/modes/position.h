#pragma once
// CPR global position decoding of even/odd pairs and the distance from home.

#include <cstdint>

// The two formats' store times may differ by at most this many seconds.
inline constexpr long kCprPairWindowSeconds = 10;
// Positions farther than this from home (nautical miles) are refused.
inline constexpr float kMaxRangeNm = 350.0f;

enum class pos_status { POS_OK, POS_NO_PAIR, POS_ZONE_MISMATCH, POS_TOO_FAR };
using enum pos_status;

struct position_result {
  pos_status status;
  float lat = 0;
  float lon = 0;
};

// Home location in degrees (0 in either disables the distance test).
void set_home_location(float lat, float lon);
float home_lat();
float home_lon();

// Airborne position message: stores the pair and tries a global decode.
position_result decode_position(std::uint32_t icao, int parity, std::uint32_t cpr_lat,
                                std::uint32_t cpr_lon);
// Surface position message: same pair store and tests, surface CPR (90-degree zones).
position_result decode_surface_position(std::uint32_t icao, int parity, std::uint32_t cpr_lat,
                                        std::uint32_t cpr_lon);

float cpr_nl(float lat);
float cpr_mod(float a, float b);
float distance_nm(float lat, float lon);
