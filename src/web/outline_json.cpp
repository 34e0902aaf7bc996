/*
 * Renders the 24-hour range outline as nested objects around one array of [lat, lon] pairs, in
 * sector order from north.
 */
#include "web/outline_json.h"

#include "web/json_writer.h"

namespace {

constexpr int kPositionDecimals = 6;

}  // namespace

std::string render_outline_json(const std::array<range_point, kRangeSectors>& outline) {
  std::string text;
  json_writer json(text);
  json.begin_object();
  json.key("actualRange");
  json.begin_object();
  json.key("last24h");
  json.begin_object();
  json.key("points");
  json.begin_array();
  for (const range_point& point : outline) {
    // Sectors with no position are skipped, so the array can hold fewer than kRangeSectors pairs.
    if (point.distance_nm <= 0) continue;
    json.begin_array();
    json.number(point.lat, kPositionDecimals);
    json.number(point.lon, kPositionDecimals);
    json.end_array();
  }
  json.end_array();
  // These three close last24h, actualRange and the outer object, in that order.
  json.end_object();
  json.end_object();
  json.end_object();
  return text;
}
