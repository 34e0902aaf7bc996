#pragma once
// A position message's raw CPR fields, as the frame carries them, and what the
// tracking made of them together with the aircraft's other half.

#include <cstdint>

// The CPR fields of a position message: format (0 even, 1 odd) and the 17-bit
// latitude and longitude, untouched.
struct cpr_fields {
  int format = 0;
  std::uint32_t lat = 0;
  std::uint32_t lon = 0;
};

enum class pos_status { POS_OK, POS_NO_PAIR, POS_ZONE_MISMATCH, POS_TOO_FAR };
using enum pos_status;

struct position_result {
  pos_status status = POS_NO_PAIR;
  float lat = 0;  // degrees, southern latitudes negative
  float lon = 0;  // degrees in 0..360: western longitudes lie above 180
  float distance = 0;  // nautical miles from home, for POS_TOO_FAR
};
