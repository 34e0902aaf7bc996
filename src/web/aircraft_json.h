#pragma once
// /data/aircraft.json: the aircraft table in the layout that web maps for these
// receivers read. Values the table does not know (0) are left out.

#include <string>

#include "web/aircraft_view.h"

// {"now":…,"messages":…,"aircraft":[{"hex":"4840d6","flight":"KLM1023",
// "alt_baro":38000,"gs":…,"track":…,"lat":…,"lon":…,"squawk":"1000","seen":…,
// "seen_pos":…,"messages":…},…]}
std::string render_aircraft_json(const table_view& table);
