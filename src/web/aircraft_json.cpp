#include "web/aircraft_json.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "base/clock.h"
#include "web/json_writer.h"
#include "web/message_rate.h"

namespace {

// Decimals: positions to about a metre, speeds and tracks to a tenth.
constexpr int kPositionDecimals = 6;
constexpr int kMotionDecimals = 1;
// Room for a busy sky before the copy under the lock has to grow.
constexpr std::size_t kExpectedAircraft = 512;
// Bytes per aircraft entry, a little above the longest, to size the text once.
constexpr std::size_t kEntryBytes = 300;
// A signal byte is an amplitude: 255 is full scale, 0 dBFS.
constexpr double kFullScaleSignal = 255.0;
constexpr double kDecibelsPerAmplitudeDecade = 20.0;

std::string hex_address(std::uint32_t icao) {
  char text[8];
  std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(icao & 0xFFFFFF));
  return text;
}

// How long ago `then` was; never negative.
std::chrono::duration<double> time_since(std::time_t now, std::time_t then) {
  return std::chrono::seconds(then > now ? 0 : now - then);
}

// One octal digit from three bits of the identity field (weights 4, 2, 1).
unsigned octal_digit(std::int32_t identity, int bit4, int bit2, int bit1) {
  const auto bit = [identity](int position) { return (identity >> position) & 1; };
  return static_cast<unsigned>(bit(bit4) * 4 + bit(bit2) * 2 + bit(bit1));
}

void write_aircraft(json_writer& json, const aircraft_state& plane, std::time_t now) {
  json.begin_object();
  json.key("hex");
  json.string(hex_address(plane.icao));
  json.key("type");
  json.string(plane.adsb ? "adsb_icao" : "mode_s");
  if (plane.callsign[0] != '\0') {
    json.key("flight");
    json.string(plane.callsign.data());
  }
  if (plane.altitude) {
    json.key("alt_baro");
    json.integer(*plane.altitude);
  }
  if (plane.speed) {
    json.key("gs");
    json.number(*plane.speed, kMotionDecimals);
  }
  if (plane.track) {
    json.key("track");
    json.number(*plane.track, kMotionDecimals);
  }
  if (plane.baro_rate) {
    json.key("baro_rate");
    json.integer(*plane.baro_rate);
  }
  if (plane.squawk) {
    json.key("squawk");
    json.string(squawk_digits(*plane.squawk));
  }
  if (plane.category != 0) {
    json.key("category");
    json.string(category_text(plane.category));
  }
  if (const std::optional<geo_point> where = plane.known_position()) {
    json.key("lat");
    json.number(static_cast<double>(where->lat), kPositionDecimals);
    json.key("lon");
    json.number(where->signed_lon(), kPositionDecimals);
  }
  if (plane.position) {
    json.key("seen_pos");
    json.number(time_since(now, plane.position->time).count(), kMotionDecimals);
  }
  json.key("seen");
  json.number(time_since(now, plane.last_seen).count(), kMotionDecimals);
  json.key("messages");
  json.unsigned_integer(plane.messages);
  if (const std::optional<double> level = mean_signal_dbfs(plane)) {
    json.key("rssi");
    json.number(*level, kMotionDecimals);
  }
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
  for (const aircraft_state& plane : table.aircraft) write_aircraft(json, plane, table.now);
  json.end_array();
  json.end_object();
  return text;
}

table_view copy_aircraft_table(const aircraft_table& table) {
  table_view view;
  view.aircraft.reserve(kExpectedAircraft);
  view.messages = frames_heard();
  table.for_each([&view](const aircraft_state& record) {
    // Taken with the table locked, so the time matches the records exactly.
    if (view.aircraft.empty()) view.now = clock_now();
    view.aircraft.push_back(record);
  });
  if (view.aircraft.empty()) view.now = clock_now();
  return view;
}

std::string category_text(std::uint8_t category) {
  constexpr unsigned kNibble = 4;
  const unsigned set = category >> kNibble;
  const unsigned number = category & kCategoryNumberMask;
  std::string text;
  text += static_cast<char>('A' + (set - kCategorySetA / (1u << kNibble)));
  text += static_cast<char>('0' + number);
  return text;
}

std::optional<double> mean_signal_dbfs(const aircraft_state& plane) {
  if (plane.signal_count == 0) return std::nullopt;
  double sum = 0;
  for (std::size_t i = 0; i < plane.signal_count; ++i) sum += plane.signals[i];
  const double mean = sum / plane.signal_count;
  return kDecibelsPerAmplitudeDecade * std::log10(mean / kFullScaleSignal);
}

std::string squawk_digits(std::int32_t identity) {
  // Bits from the top of the 13-bit field: C1 A1 C2 A2 C4 A4 X B1 D1 B2 D2 B4 D4.
  const unsigned a = octal_digit(identity, 7, 9, 11);
  const unsigned b = octal_digit(identity, 1, 3, 5);
  const unsigned c = octal_digit(identity, 8, 10, 12);
  const unsigned d = octal_digit(identity, 0, 2, 4);
  std::string digits;
  for (const unsigned digit : {a, b, c, d}) digits += static_cast<char>('0' + digit);
  return digits;
}
