#include "web/aircraft_json.h"

#include <chrono>
#include <cstdio>

#include "web/json_writer.h"

namespace {

// Decimals: positions to about a metre, speeds and tracks to a tenth.
constexpr int kPositionDecimals = 6;
constexpr int kMotionDecimals = 1;
// Bytes per aircraft entry, a little above the longest, to size the text once.
constexpr std::size_t kEntryBytes = 240;

std::string hex_address(std::uint32_t icao) {
  char text[8];
  std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(icao & 0xFFFFFF));
  return text;
}

// How long ago `then` was; never negative.
std::chrono::duration<double> time_since(std::time_t now, std::time_t then) {
  return std::chrono::seconds(then > now ? 0 : now - then);
}

void write_aircraft(json_writer& json, const aircraft_view& plane, std::time_t now) {
  json.begin_object();
  json.key("hex");
  json.string(hex_address(plane.icao));
  if (plane.callsign[0] != '\0') {
    json.key("flight");
    json.string(plane.callsign.data());
  }
  if (plane.altitude > 0) {
    json.key("alt_baro");
    json.integer(plane.altitude);
  }
  if (plane.speed > 0) {
    json.key("gs");
    json.number(plane.speed, kMotionDecimals);
  }
  if (plane.track > 0) {
    json.key("track");
    json.number(plane.track, kMotionDecimals);
  }
  if (plane.position_time != 0 && plane.lat != 0 && plane.lon != 0) {
    json.key("lat");
    json.number(static_cast<double>(plane.lat), kPositionDecimals);
    json.key("lon");
    json.number(signed_longitude(plane.lon), kPositionDecimals);
  }
  if (plane.squawk > 0) {
    json.key("squawk");
    json.string(squawk_digits(plane.squawk));
  }
  json.key("seen");
  json.number(time_since(now, plane.last_seen).count(), kMotionDecimals);
  if (plane.position_time != 0) {
    json.key("seen_pos");
    json.number(time_since(now, plane.position_time).count(), kMotionDecimals);
  }
  json.key("messages");
  json.unsigned_integer(plane.messages);
  json.end_object();
}

}  // namespace

std::string render_aircraft_json(const table_view& table) {
  std::string text;
  text.reserve(64 + table.aircraft.size() * kEntryBytes);
  json_writer json(text);
  json.begin_object();
  json.key("now");
  json.number(static_cast<double>(table.now), kMotionDecimals);
  json.key("messages");
  json.unsigned_integer(table.messages);
  json.key("aircraft");
  json.begin_array();
  for (const aircraft_view& plane : table.aircraft) write_aircraft(json, plane, table.now);
  json.end_array();
  json.end_object();
  return text;
}
