#pragma once
// What the web data show of the aircraft table: a copy taken quickly under the
// table's lock, so that formatting and sending happen without it.

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// One aircraft as the table holds it; 0 means unknown, as in the table.
struct aircraft_view {
  std::uint32_t icao = 0;
  std::array<char, 9> callsign{};
  // The identity field as received: C1 A1 C2 A2 C4 A4 X B1 D1 B2 D2 B4 D4.
  std::int32_t squawk = 0;
  float lat = 0, lon = 0;   // lon in 0..360, as decoded
  std::int32_t altitude = 0;
  double track = 0, speed = 0;
  std::time_t last_seen = 0;
  std::time_t position_time = 0;
  std::uint32_t messages = 0;
};

struct table_view {
  std::time_t now = 0;
  std::uint64_t messages = 0;  // frames accepted in all since start
  std::vector<aircraft_view> aircraft;
};

// Copies every record under the table's lock (newest record first).
table_view copy_aircraft_table();

// The four octal digits of an identity field ("7700"), as pilots set them.
std::string squawk_digits(std::int32_t identity);

// A longitude in 0..360 (western longitudes above 180) as -180..180.
double signed_longitude(float lon);
