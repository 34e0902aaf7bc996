/*
 * Maps a request path to its reply, trying in turn the built-in page files, the live data routes,
 * the JSON folder's files under /data/, and the Leaflet files, and answering 404 when none of
 * these matches. Page and Leaflet replies come from fixed bytes and are marked cacheable. Data
 * replies carry a body rendered anew for each request through the callbacks in web_content.
 */
#include "web/web_routes.h"

#include <array>

#include "web/aircraft_json.h"
#include "base/stats.h"
#include "base/stats_text.h"
#include "web/health_json.h"
#include "web/page_assets.h"

namespace {

constexpr std::string_view kJsonType = "application/json";
// The Prometheus text exposition format.
constexpr std::string_view kMetricsType = "text/plain; version=0.0.4; charset=utf-8";
constexpr unsigned kStatusNotFound = 404;

struct page_route {
  std::string_view path;
  std::string_view asset;
  std::string_view content_type;
};

constexpr std::array kPageRoutes{
    page_route{"/", "index.html", "text/html; charset=utf-8"},
    page_route{"/map.js", "map.js", "text/javascript; charset=utf-8"},
    page_route{"/map.css", "map.css", "text/css; charset=utf-8"},
};

// Only replies built from fixed bytes are marked cacheable; replies from data() are not.
http_reply fixed(std::string_view content_type, std::string_view bytes) {
  http_reply reply;
  reply.content_type = content_type;
  reply.fixed_body = bytes;
  reply.use_fixed_body = true;
  reply.cacheable = true;
  return reply;
}

http_reply data(std::string_view content_type, std::string body) {
  http_reply reply;
  reply.content_type = content_type;
  reply.body = std::move(body);
  return reply;
}

http_reply not_found() {
  http_reply reply;
  reply.status = kStatusNotFound;
  reply.content_type = "text/plain; charset=utf-8";
  reply.body = "Not found\n";
  return reply;
}

// A listed path whose asset is missing from page_assets() returns false, so the path goes on to
// the later routes.
bool page_file(std::string_view path, http_reply& reply) {
  for (const page_route& route : kPageRoutes) {
    if (route.path != path) continue;
    for (const page_asset& asset : page_assets()) {
      if (asset.name == route.asset) {
        reply = fixed(route.content_type, asset.bytes);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

http_reply route_request(std::string_view path, const web_content& content) {
  // Paths are matched whole against fixed names: nothing in a request names a
  // file on disk, so "..", encoded or not, finds nothing.
  http_reply reply;
  if (page_file(path, reply)) return reply;
  if (path == "/data/aircraft.json") {
    return data(kJsonType, render_aircraft_json(copy_aircraft_table(*content.aircraft)));
  }
  // The page's own statistics from the receiver view, not the folder's stats.json with its time
  // windows.
  if (path == "/data/stats.json") return data(kJsonType, render_stats_json(content.receiver()));
  if (path == "/data/trails.json") return data(kJsonType, content.trails());
  if (path == "/data/map.json") return data(kJsonType, render_map_json(content.map));
  if (path == "/metrics") {
    const stats_snapshot counters = stats_read();
    std::string text = stats_prometheus(counters);
    // The health lines are added only when a health callback is given.
    if (content.health) text += health_prometheus(content.health());
    return data(kMetricsType, std::move(text));
  }
  // Without a health callback, /health falls through to the later routes and ends in 404.
  if (path == "/health" && content.health) {
    const health_report health = content.health();
    http_reply reply = data(kJsonType, render_health_json(health));
    reply.status = health.healthy ? kStatusHealthy : kStatusUnhealthy;
    return reply;
  }
  constexpr std::string_view kDataFolder = "/data/";
  // The name after the folder is passed on, so "/data/history_3.json" asks for "history_3.json";
  // unknown names fall through to the Leaflet files.
  if (path.starts_with(kDataFolder) && content.data_file) {
    if (std::optional<std::string> text = content.data_file(path.substr(kDataFolder.size()))) {
      return data(kJsonType, std::move(*text));
    }
  }
  const auto found = content.leaflet->find(path);
  if (found != content.leaflet->end()) {
    return fixed(found->second.content_type, found->second.bytes);
  }
  return not_found();
}
