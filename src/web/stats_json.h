#pragma once
// /data/stats.json: the statistics counters, and what the page shows beside the
// aircraft: the home location, the message rate of the last minutes and the
// range outline.

#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "base/stats.h"
#include "web/range_outline.h"

struct receiver_view {
  std::time_t now = 0;
  stats_snapshot stats;
  bool home_set = false;
  double home_lat = 0, home_lon = 0;
  std::vector<double> rate;  // frames per second per interval, oldest first
  std::array<range_point, kRangeSectors> range{};
};

// {"now":…,"counters":{"bytes_read":…,…},"gauges":{"aircraft":…,…},
//  "home":{"lat":…,"lon":…},"rate":{"interval":10,"messages_per_second":[…]},
//  "range":[{"bearing":0,"distance_nm":…,"lat":…,"lon":…},…]}
// "home" is left out when no home location is set; "range" lists only the
// sectors where a position was decoded.
std::string render_stats_json(const receiver_view& view);
