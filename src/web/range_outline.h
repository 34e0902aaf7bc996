#pragma once
// The receiver's range: the farthest position decoded in each 10 degrees of
// bearing from home over the last 24 hours. Kept per sector and per hour, so that
// positions older than a day drop out hour by hour.

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// Sectors of bearing from home, 10 degrees each, the first centred on north.
inline constexpr int kRangeSectors = 36;
inline constexpr double kRangeSectorDegrees = 360.0 / kRangeSectors;
// The outline covers this window, the current hour included...
inline constexpr std::chrono::hours kRangeWindow{24};
// ...kept in this many cells of one hour per sector.
inline constexpr int kRangeHours = static_cast<int>(kRangeWindow / std::chrono::hours{1});

// A position and its distance from home; a distance of 0 means none.
struct range_point {
  double distance_nm = 0;
  double lat = 0;
  double lon = 0;  // -180..180
};

class range_outline {
 public:
  // Takes a position at `bearing` degrees (0..360) and `distance` from home, seen
  // at `now`, when it lies farther than what its sector holds for this hour.
  void note(double bearing, double distance_nm, double lat, double lon, std::time_t now);
  // The farthest position of each sector over the hours up to `now`.
  std::array<range_point, kRangeSectors> outline(std::time_t now) const;

  // The kept positions as text, one line per sector and hour; from_text reads it
  // back, skipping lines it cannot read. False when the text is no range file.
  std::string to_text() const;
  bool from_text(std::string_view text);

 private:
  struct hour_cell {
    std::int64_t hour = -1;  // hours since 1970; -1: empty
    range_point farthest;
  };
  std::array<std::array<hour_cell, kRangeHours>, kRangeSectors> cells_{};
};

// The sector of a bearing in degrees (any value; 355 to 5 is sector 0).
int range_sector(double bearing);

// Initial great-circle bearing in degrees (0..360) from one point to another.
double bearing_degrees(double from_lat, double from_lon, double to_lat, double to_lon);
