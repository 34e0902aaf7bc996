#pragma once
// outline.json: the receiver's range over the last 24 hours as map front-ends
// draw it, the farthest position of each sector of bearing in turn from north.

#include <array>
#include <string>

#include "web/range_outline.h"

// {"actualRange":{"last24h":{"points":[[lat,lon],...]}}}: sectors without a
// position are left out. The outline keeps no altitude, so each point is the
// position alone (a third number would be a made-up one).
std::string render_outline_json(const std::array<range_point, kRangeSectors>& outline);
