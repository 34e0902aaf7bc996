/*
 * Renders stats.json from one receiver_view in a fixed order: the time, every counter and gauge by
 * its described name, the optional home, the rate intervals, and the range sectors that hold a
 * position.
 */
#include "web/stats_json.h"

#include "web/json_writer.h"
#include "web/message_rate.h"

namespace {

constexpr int kPositionDecimals = 6;
constexpr int kRateDecimals = 1;

// Walks the counter and gauge enums by index from 0 up to their counts. Counters print as unsigned
// integers and gauges as signed ones, so a negative gauge keeps its sign.
void write_statistics(json_writer& json, const stats_snapshot& stats) {
  json.key("counters");
  json.begin_object();
  for (std::size_t i = 0; i < kStatCounters; ++i) {
    // The cast only names each enumerator when the enum values run from 0 with no gaps, matching
    // the index.
    const auto counter = static_cast<stat_counter>(i);
    json.key(describe(counter).name);
    json.unsigned_integer(stats[counter]);
  }
  json.end_object();
  json.key("gauges");
  json.begin_object();
  for (std::size_t i = 0; i < kStatGauges; ++i) {
    const auto gauge = static_cast<stat_gauge>(i);
    json.key(describe(gauge).name);
    json.integer(stats[gauge]);
  }
  json.end_object();
}

void write_range(json_writer& json, const std::array<range_point, kRangeSectors>& range) {
  json.key("range");
  json.begin_array();
  for (std::size_t sector = 0; sector < range.size(); ++sector) {
    const range_point& point = range[sector];
    // !(x > 0) also skips NaN distances, so the array lists only sectors with a position.
    if (!(point.distance_nm > 0)) continue;
    json.begin_object();
    json.key("bearing");
    // The bearing is the centre of the sector: sector 9 gives 90, and sector 0 gives 0, which
    // covers 355 to 5.
    const double bearing = static_cast<double>(sector) * kRangeSectorDegrees;
    json.integer(static_cast<std::int64_t>(bearing));
    json.key("distance_nm");
    // The distance is printed with one decimal; kRateDecimals is reused for that.
    json.number(point.distance_nm, kRateDecimals);
    json.key("lat");
    json.number(point.lat, kPositionDecimals);
    json.key("lon");
    json.number(point.lon, kPositionDecimals);
    json.end_object();
  }
  json.end_array();
}

}  // namespace

std::string render_stats_json(const receiver_view& view) {
  std::string text;
  json_writer json(text);
  json.begin_object();
  json.key("now");
  // The time is written as a number with one decimal: 12345 becomes 12345.0.
  json.number(static_cast<double>(view.now), kRateDecimals);
  write_statistics(json, view.stats);
  if (view.home_set) {
    json.key("home");
    json.begin_object();
    json.key("lat");
    json.number(view.home_lat, kPositionDecimals);
    json.key("lon");
    json.number(view.home_lon, kPositionDecimals);
    json.end_object();
  }
  json.key("rate");
  json.begin_object();
  json.key("interval");
  json.integer(kRateInterval.count());
  json.key("messages_per_second");
  json.begin_array();
  // Each rate gets one decimal; a rate that is not finite is written as null.
  for (const double rate : view.rate) json.number(rate, kRateDecimals);
  json.end_array();
  json.end_object();
  write_range(json, view.range);
  json.end_object();
  return text;
}
