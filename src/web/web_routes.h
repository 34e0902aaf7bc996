#pragma once
// What the HTTP server serves: the page's files, Leaflet's files and the data.
// Every other path is 404.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "web/http_server.h"
#include "web/leaflet_files.h"
#include "web/map_json.h"
#include "tracking/aircraft_table.h"
#include "base/health.h"
#include "web/stats_json.h"

struct web_content {
  const served_files* leaflet = nullptr;
  // The aircraft the data show.
  const aircraft_table* aircraft = nullptr;
  // The statistics, home, message rate and range outline at this moment.
  std::function<receiver_view()> receiver;
  // The aircraft trails of the last hour, as /data/trails.json.
  std::function<std::string()> trails;
  // The page's tiles and home, fixed at start.
  map_view map;
  // The other files of the JSON folder by name ("receiver.json",
  // "history_0.json", ...); none for a name that is no such file.
  std::function<std::optional<std::string>(std::string_view)> data_file;
  // The health report at this moment; none: no /health.
  std::function<health_report()> health;
};

http_reply route_request(std::string_view path, const web_content& content);
