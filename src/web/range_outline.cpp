/*
 * Holds, for each sector of bearing, a ring of kRangeHours cells. Each cell is indexed by hour
 * modulo kRangeHours and tagged with the full hour it belongs to. note() fills the current hour's
 * cell and clears any cell left from a day ago. outline() takes each sector's farthest position
 * from cells whose hour lies in the last day. to_text() and from_text() save and load the
 * non-empty cells as one line each under a header line.
 */
#include "web/range_outline.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// First line of the range file; names the layout of the lines after it.
constexpr char kRangeFileHeader[] = "beastfeed range 1";
constexpr double kPi = 3.141592653589793;

// Whole hours since 1970 (rounded towards zero, like the hours in the range file).
std::int64_t hour_of(std::time_t t) {
  // Seconds are cut to whole hours, so times from 0 to 3599 are hour 0.
  return std::chrono::duration_cast<std::chrono::hours>(std::chrono::seconds(t)).count();
}

// For example, hour 480001 goes in slot 480001 % 24 = 1, and the same slot is used again 24 hours
// later.
int slot_of(std::int64_t hour) { return static_cast<int>(hour % kRangeHours); }

bool within_day(std::int64_t hour, std::int64_t now_hour) {
  // With now_hour 1000, hours 977 to 1000 count, which is 24 cells including the current one;
  // empty cells (hour -1) and hours from the future are refused.
  return hour >= 0 && hour <= now_hour && now_hour - hour < kRangeHours;
}

double radians(double degrees) { return degrees * kPi / 180.0; }

}  // namespace

int range_sector(double bearing) {
  // Shifting by half a sector puts north in the middle of sector 0. For example, 355 becomes 360,
  // which fmod makes 0, so sector 0; 14.9 becomes 19.9, so sector 1.
  double shifted = std::fmod(bearing + kRangeSectorDegrees / 2, 360.0);
  // fmod keeps the sign of a negative bearing: -3 gives -8 from fmod, then 352 here, which is
  // sector 35.
  if (shifted < 0) shifted += 360.0;
  const int sector = static_cast<int>(shifted / kRangeSectorDegrees);
  // A value that rounds up to exactly 360 would give sector 36; it is sent back to sector 0.
  return sector < kRangeSectors ? sector : 0;
}

double bearing_degrees(double from_lat, double from_lon, double to_lat, double to_lon) {
  const double lat1 = radians(from_lat);
  const double lat2 = radians(to_lat);
  const double dlon = radians(to_lon - from_lon);
  const double y = std::sin(dlon) * std::cos(lat2);
  const double x =
      std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dlon);
  // atan2 returns -180..180 degrees; negative values are moved into 0..360 below.
  double degrees = std::atan2(y, x) * 180.0 / kPi;
  if (degrees < 0) degrees += 360.0;
  return degrees;
}

void range_outline::note(double bearing, double distance_nm, double lat, double lon,
                         std::time_t now) {
  // !(x > 0) also refuses NaN distances; positions with no distance never count.
  if (!(distance_nm > 0) || !std::isfinite(bearing)) return;
  const std::int64_t hour = hour_of(now);
  // Times before 1970 would give a negative slot from % and are dropped.
  if (hour < 0) return;
  hour_cell& cell = cells_[static_cast<std::size_t>(range_sector(bearing))]
                          [static_cast<std::size_t>(slot_of(hour))];
  // The slot still holds data from 24 hours earlier; that data is cleared before comparing
  // distances.
  if (cell.hour != hour) cell = hour_cell{hour, range_point{}};
  if (distance_nm > cell.farthest.distance_nm) cell.farthest = range_point{distance_nm, lat, lon};
}

std::array<range_point, kRangeSectors> range_outline::outline(std::time_t now) const {
  std::array<range_point, kRangeSectors> farthest{};
  const std::int64_t now_hour = hour_of(now);
  for (std::size_t sector = 0; sector < cells_.size(); ++sector) {
    for (const hour_cell& cell : cells_[sector]) {
      // Stale cells are skipped here rather than cleared, so outline() stays const.
      if (!within_day(cell.hour, now_hour)) continue;
      if (cell.farthest.distance_nm > farthest[sector].distance_nm) {
        farthest[sector] = cell.farthest;
      }
    }
  }
  return farthest;
}

std::string range_outline::to_text() const {
  std::string text = std::string(kRangeFileHeader) + "\n";
  char line[160];
  for (std::size_t sector = 0; sector < cells_.size(); ++sector) {
    for (const hour_cell& cell : cells_[sector]) {
      // Empty cells are skipped. A written line reads, for example, "3 480000 152.250 52.300000
      // 5.100000": sector, hour, distance, lat, lon.
      if (cell.hour < 0 || !(cell.farthest.distance_nm > 0)) continue;
      std::snprintf(line, sizeof line, "%zu %lld %.3f %.6f %.6f\n", sector,
                    static_cast<long long>(cell.hour), cell.farthest.distance_nm,
                    cell.farthest.lat, cell.farthest.lon);
      text += line;
    }
  }
  return text;
}

bool range_outline::from_text(std::string_view text) {
  std::string_view rest = text;
  // The next line without its line feed; the last one may lack it.
  const auto next_line = [&rest] {
    const std::size_t feed = rest.find('\n');
    const std::string line(rest.substr(0, feed));
    rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
    return line;
  };
  // Empty text or a first line other than the header is refused before cells_ is touched.
  if (rest.empty() || next_line() != kRangeFileHeader) return false;
  cells_ = {};
  while (!rest.empty()) {
    const std::string line = next_line();
    int sector = -1;
    long long hour = -1;
    range_point point;
    if (std::sscanf(line.c_str(), "%d %lld %lf %lf %lf", &sector, &hour, &point.distance_nm,
                    &point.lat, &point.lon) != 5) {
      // A line that does not read as five numbers is skipped; the file is still accepted.
      continue;
    }
    // Out-of-range sectors, negative hours and empty distances are dropped, so they cannot index
    // outside cells_.
    if (sector < 0 || sector >= kRangeSectors || hour < 0 || !(point.distance_nm > 0)) continue;
    hour_cell& cell = cells_[static_cast<std::size_t>(sector)][static_cast<std::size_t>(
        slot_of(hour))];
    // When two lines map to one slot, the later hour wins. Hours older than a day are kept, and
    // outline() filters them out later.
    if (hour > cell.hour) cell = hour_cell{hour, point};
  }
  return true;
}
