#pragma once
// /data/map.json: what the page needs once to set up its map: where its tiles
// come from (map_tiles) and the home location its range rings circle.

#include <optional>
#include <string>

#include "base/geo_point.h"

struct map_view {
  std::string tiles;  // URL template; empty: no tiles, rings and grid only
  std::optional<geo_point> home;
};

// {"tiles":"https://…/{z}/{x}/{y}.png","home":{"lat":…,"lon":…}}; "home" is left
// out when no home location is set.
std::string render_map_json(const map_view& map);
