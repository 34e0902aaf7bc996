#pragma once
// Each aircraft's track over the last hour, for the page's trails: at most one
// point per sampling interval plus the latest position, sampled from the aircraft
// table by the web service's housekeeping thread. Kept small on purpose (a point
// is 12 bytes), since a busy sky keeps a few hundred aircraft for an hour.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/geo_point.h"

// Points of a trail are kept at least this far apart (the latest excepted)...
inline constexpr std::chrono::seconds kTrailInterval{30};
// ...and for this long.
inline constexpr std::chrono::seconds kTrailWindow{3600};
// Tests shorten the interval with this environment variable (whole seconds).
inline constexpr char kTrailIntervalVariable[] = "BEASTFEED_TEST_TRAIL_INTERVAL_S";

// The interval in effect: kTrailInterval unless the test variable sets another.
std::chrono::seconds trail_interval();

// What the table says of one aircraft at a sampling: its last decoded position
// (none while it has none) and when it was stored, and its altitude.
struct trail_sighting {
  std::uint32_t icao = 0;
  std::optional<geo_point> where;
  std::time_t time = 0;  // when `where` was stored
  std::optional<std::int32_t> altitude;
};

// One point of a trail as it is handed out.
struct trail_point {
  double lat = 0;
  double lon = 0;  // -180..180
  std::optional<std::int32_t> altitude;  // feet
  std::time_t time = 0;
};

class trail_store {
 public:
  explicit trail_store(std::chrono::seconds interval = kTrailInterval) : interval_(interval) {}

  // Takes every aircraft of the table at `now`: a new position joins its trail,
  // points older than the window drop out, and the trails of aircraft no longer
  // in the table are forgotten.
  void sample(const std::vector<trail_sighting>& table, std::time_t now);

  // Every trail with at least one point, oldest point first.
  template <typename Visit>
  void for_each(std::time_t now, Visit&& visit) const {
    std::vector<trail_point> points;
    for (const auto& [icao, trail] : trails_) {
      points.clear();
      for (const stored_point& point : trail) points.push_back(unpack(point, now));
      if (!points.empty()) visit(icao, points);
    }
  }

  std::size_t aircraft() const { return trails_.size(); }
  std::chrono::seconds interval() const { return interval_; }

 private:
  // Latitude and longitude as floats (about a metre), the altitude in 25 ft steps,
  // the time as the low 16 bits of its seconds: every point is younger than the
  // window, far less than the 18 hours these bits count.
  struct stored_point {
    float lat;
    float lon;
    std::int16_t altitude;  // kNoAltitude when unknown
    std::uint16_t time;
  };
  using trail = std::vector<stored_point>;

  static stored_point pack(const trail_sighting& sighting);
  static trail_point unpack(const stored_point& point, std::time_t now);
  void extend(trail& points, trail_sighting sighting, std::time_t now) const;
  std::size_t most_points() const;

  std::chrono::seconds interval_;
  std::unordered_map<std::uint32_t, trail> trails_;
};
