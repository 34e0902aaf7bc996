/*
 * Renders receiver.json: the build's version, the refresh interval, the history file count and,
 * only when a home position is set, its latitude and longitude.
 */
#include "web/receiver_json.h"

#include "web/json_writer.h"

#ifndef BEASTFEED_VERSION
#error "BEASTFEED_VERSION must come from the build"
#endif

namespace {

// The home position to about a metre.
constexpr int kHomeDecimals = 6;

}  // namespace

std::string render_receiver_json(std::size_t history_files, const std::optional<geo_point>& home) {
  std::string text;
  json_writer json(text);
  json.begin_object();
  json.key("version");
  // For example, a build with BEASTFEED_VERSION "1.0.0" writes "beastfeed 1.0.0".
  json.string(std::string("beastfeed ") + BEASTFEED_VERSION);
  json.key("refresh");
  json.integer(kAircraftRefreshMs);
  json.key("history");
  json.unsigned_integer(history_files);
  if (home) {
    json.key("lat");
    // lat is cast to double before printing; lon comes through signed_lon() in the -180..180 form.
    json.number(static_cast<double>(home->lat), kHomeDecimals);
    json.key("lon");
    json.number(home->signed_lon(), kHomeDecimals);
  }
  json.end_object();
  return text;
}
