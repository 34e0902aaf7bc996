#include "web/map_json.h"

#include "web/json_writer.h"

namespace {

// Home is kept as a float: five decimals (about a metre) are all it holds for
// sure, where a sixth would show 52.3 as 52.299999.
constexpr int kPositionDecimals = 5;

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
