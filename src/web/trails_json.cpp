#include "web/trails_json.h"

#include <cmath>
#include <cstdio>

#include "web/json_writer.h"

namespace {

// Five decimals place a point to about a metre, plenty for a line on a map.
constexpr int kPositionDecimals = 5;
// Bytes of one point's text, to size the text once.
constexpr std::size_t kPointBytes = 40;
constexpr std::size_t kPointsPerTrail = 16;

void write_point(json_writer& json, const trail_point& point) {
  json.begin_array();
  json.number(point.lat, kPositionDecimals);
  json.number(point.lon, kPositionDecimals);
  if (point.altitude) {
    json.integer(*point.altitude);
  } else {
    json.number(std::nan(""), 0);  // null
  }
  json.integer(point.time);
  json.end_array();
}

}  // namespace

std::string render_trails_json(const trail_store& trails, std::time_t now) {
  std::string text;
  text.reserve(64 + trails.aircraft() * kPointsPerTrail * kPointBytes);
  json_writer json(text);
  json.begin_object();
  json.key("now");
  json.integer(now);
  json.key("interval");
  json.integer(trails.interval().count());
  json.key("trails");
  json.begin_array();
  trails.for_each(now, [&json](std::uint32_t icao, const std::vector<trail_point>& points) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06x", static_cast<unsigned>(icao & 0xFFFFFF));
    json.begin_object();
    json.key("hex");
    json.string(hex);
    json.key("points");
    json.begin_array();
    for (const trail_point& point : points) write_point(json, point);
    json.end_array();
    json.end_object();
  });
  json.end_array();
  json.end_object();
  return text;
}
