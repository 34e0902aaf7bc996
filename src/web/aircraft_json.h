#pragma once
// /data/aircraft.json: the aircraft table in the layout that web maps for these
// receivers read. Values the table does not know are left out.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "tracking/aircraft_table.h"

// The table as the data show it: a copy taken quickly under the table's lock, so
// that formatting and sending happen without it.
struct table_view {
  std::time_t now = 0;
  std::uint64_t messages = 0;  // frames accepted in all since start
  std::vector<aircraft_state> aircraft;  // newest record first
};

// Copies every record of `table` under its lock.
table_view copy_aircraft_table(const aircraft_table& table);

// {"now":…,"messages":…,"aircraft":[{"hex":"4840d6","type":"adsb_icao",
// "flight":"KLM1023","alt_baro":38000,"gs":…,"track":…,"baro_rate":…,
// "squawk":"1000","category":"A3","lat":…,"lon":…,"seen_pos":…,"seen":…,
// "messages":…,"rssi":…},…]}
std::string render_aircraft_json(const table_view& table);

// "A3" for the category byte 0xA3.
std::string category_text(std::uint8_t category);

// The mean of the aircraft's kept signal levels in dBFS (20 log10 of the mean
// level over full scale); none when no binary record carried one.
std::optional<double> mean_signal_dbfs(const aircraft_state& plane);

// The four octal digits of an identity field ("7700"), as pilots set them.
std::string squawk_digits(std::int32_t identity);
