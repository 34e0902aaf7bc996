#pragma once
// /data/trails.json: every aircraft's trail over the last hour, for the page.

#include <ctime>
#include <string>

#include "web/trails.h"

// {"now":…,"interval":30,"trails":[{"hex":"40621d","points":[[lat,lon,alt,time],…]},…]}
// Points oldest first; alt in feet, null when unknown; time in seconds since 1970.
std::string render_trails_json(const trail_store& trails, std::time_t now);
