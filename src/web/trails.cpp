#include "web/trails.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "base/test_hook.h"

namespace {

// Altitudes are kept in steps of this many feet (Mode C reports 25 or 100 ft)...
constexpr std::int32_t kAltitudeStep = 25;
// ...and this marks an unknown one.
constexpr std::int16_t kNoAltitude = std::numeric_limits<std::int16_t>::min();

std::int16_t packed_altitude(const std::optional<std::int32_t>& altitude) {
  if (!altitude) return kNoAltitude;
  constexpr std::int32_t kLowest = std::numeric_limits<std::int16_t>::min() + 1;
  constexpr std::int32_t kHighest = std::numeric_limits<std::int16_t>::max();
  return static_cast<std::int16_t>(std::clamp(*altitude / kAltitudeStep, kLowest, kHighest));
}

// Seconds from a stored time to `now`.
std::int64_t age_of(std::uint16_t stored, std::time_t now) {
  const auto now_bits = static_cast<std::uint16_t>(now);
  return static_cast<std::uint16_t>(now_bits - stored);
}

}  // namespace

std::chrono::seconds trail_interval() {
  if (const std::optional<long> seconds = test_hook_number(kTrailIntervalVariable)) {
    return std::chrono::seconds(*seconds);
  }
  return kTrailInterval;
}

trail_store::stored_point trail_store::pack(const trail_sighting& sighting) {
  return {sighting.where->lat, static_cast<float>(sighting.where->signed_lon()),
          packed_altitude(sighting.altitude), static_cast<std::uint16_t>(sighting.time)};
}

trail_point trail_store::unpack(const stored_point& point, std::time_t now) {
  trail_point out;
  out.lat = point.lat;
  out.lon = point.lon;
  if (point.altitude != kNoAltitude) out.altitude = point.altitude * kAltitudeStep;
  out.time = now - age_of(point.time, now);
  return out;
}

void trail_store::extend(trail& points, trail_sighting sighting, std::time_t now) const {
  const auto age = [now](const stored_point& point) {
    return std::chrono::seconds(age_of(point.time, now));
  };
  // A position stamped ahead of the clock counts as heard now.
  sighting.time = std::min(sighting.time, now);
  if (sighting.where) {
    const std::chrono::seconds sighting_age(now - sighting.time);
    const bool is_new = points.empty() || sighting_age < age(points.back());
    if (is_new && sighting_age < kTrailWindow) {
      // The last point stays as a kept one once it lies an interval past the one
      // before it; until then, the latest position takes its place.
      const bool last_is_kept =
          points.size() < 2 || age(points[points.size() - 2]) - age(points.back()) >= interval_;
      if (last_is_kept) {
        // Grown by doubling up to exactly what an hour holds, not past it.
        if (points.size() == points.capacity()) {
          points.reserve(std::min(std::max<std::size_t>(1, points.capacity() * 2), most_points()));
        }
        points.push_back(pack(sighting));
      } else {
        points.back() = pack(sighting);
      }
    }
  }
  const auto expired = std::find_if(points.begin(), points.end(), [&](const stored_point& point) {
    return age(point) < kTrailWindow;
  });
  points.erase(points.begin(), expired);
}

std::size_t trail_store::most_points() const {
  // One point per interval over the window, one more at its start, and the latest.
  return static_cast<std::size_t>(kTrailWindow / interval_) + 2;
}

void trail_store::sample(const std::vector<trail_sighting>& table, std::time_t now) {
  std::unordered_set<std::uint32_t> present;
  present.reserve(table.size());
  for (const trail_sighting& sighting : table) {
    present.insert(sighting.icao);
    if (!sighting.where && trails_.find(sighting.icao) == trails_.end()) continue;
    extend(trails_[sighting.icao], sighting, now);
  }
  std::erase_if(trails_, [&present](const auto& entry) {
    return entry.second.empty() || present.find(entry.first) == present.end();
  });
}
