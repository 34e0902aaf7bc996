#include "upload/snapshot_lines.h"

#include <cstdio>
#include <cstring>

namespace {

// Squawks outside 1..9998 are unknown or not real codes and print as empty fields.
constexpr std::int32_t kLowestSquawk = 1;
constexpr std::int32_t kHighestSquawk = 9998;

// Room for the latitude or longitude text ("-179.999999" and its NUL).
constexpr std::size_t kCoordinateTextSize = 12;
// Room for the squawk text (four digits and the NUL).
constexpr std::size_t kSquawkTextSize = 5;

// The coordinate as stored (single precision, widened for printing), or empty at 0.
void format_coordinate(float degrees, char (&text)[kCoordinateTextSize]) {
  text[0] = '\0';
  if (degrees != 0.0f) std::snprintf(text, sizeof text, "%1.6f", static_cast<double>(degrees));
}

void format_squawk(std::int32_t squawk, char (&text)[kSquawkTextSize]) {
  text[0] = '\0';
  if (squawk >= kLowestSquawk && squawk <= kHighestSquawk) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(squawk));
  }
}

}  // namespace

std::size_t format_snapshot_line(const aircraft_state& state, char (&line)[kSnapshotLineSize]) {
  char lat[kCoordinateTextSize];
  char lon[kCoordinateTextSize];
  char squawk[kSquawkTextSize];
  // A coordinate not yet stored reads 0, which prints as an empty field.
  const geo_point where = state.position ? state.position->where : geo_point{};
  format_coordinate(where.lat, lat);
  format_coordinate(where.lon, lon);
  format_squawk(state.squawk.value_or(0), squawk);

  const int written = std::snprintf(
      line, sizeof line, "%06X,%s,%s,%s,%s,%d,%1.1f,%1.1f,$\n", static_cast<unsigned>(state.icao),
      state.callsign.data(), squawk, lat, lon, static_cast<int>(state.altitude.value_or(0)),
      state.track.value_or(0.0), state.speed.value_or(0.0));
  if (written < 0) {
    line[0] = '\0';
    return 0;
  }
  return std::strlen(line);
}

void collect_updated_lines(aircraft_table& table, byte_queue& queue) {
  char line[kSnapshotLineSize];
  table.take_updated([&](const aircraft_state& state) {
    const std::size_t length = format_snapshot_line(state, line);
    // A line that does not fit in the queue is lost; the others still go out.
    byte_queue_append(queue, line, static_cast<std::uint32_t>(length));
  });
}
