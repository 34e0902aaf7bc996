#include "modes/position.h"

// Placeholder until position decoding is written.
namespace {
float home_latitude = 0, home_longitude = 0;
}
void set_home_location(float lat, float lon) {
  home_latitude = lat;
  home_longitude = lon;
}
float home_lat() { return home_latitude; }
float home_lon() { return home_longitude; }
position_result decode_position(std::uint32_t, int, std::uint32_t, std::uint32_t) {
  return {POS_NO_PAIR};
}
position_result decode_surface_position(std::uint32_t, int, std::uint32_t, std::uint32_t) {
  return {POS_NO_PAIR};
}
float cpr_nl(float) { return 59; }
float cpr_mod(float a, float) { return a; }
float distance_nm(float, float) { return 0; }
