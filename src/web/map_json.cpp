#include "web/map_json.h"

#include "web/json_writer.h"

namespace {

constexpr int kPositionDecimals = 6;

}  // namespace

std::string render_map_json(const map_view& map) {
  std::string text;
  json_writer json(text);
  json.begin_object();
  json.key("tiles");
  json.string(map.tiles);
  if (map.home) {
    json.key("home");
    json.begin_object();
    json.key("lat");
    json.number(map.home->lat, kPositionDecimals);
    json.key("lon");
    json.number(map.home->signed_lon(), kPositionDecimals);
    json.end_object();
  }
  json.end_object();
  return text;
}
