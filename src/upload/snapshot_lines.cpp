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

std::size_t format_snapshot_line(const aircraft_rec& record, char (&line)[kSnapshotLineSize]) {
  char lat[kCoordinateTextSize];
  char lon[kCoordinateTextSize];
  char squawk[kSquawkTextSize];
  format_coordinate(record.lat, lat);
  format_coordinate(record.lon, lon);
  format_squawk(record.squawk, squawk);
  // The callsign field is not trusted to be terminated.
  char callsign[sizeof record.callsign + 1] = {};
  std::memcpy(callsign, record.callsign, sizeof record.callsign);

  const int written = std::snprintf(line, sizeof line, "%06X,%s,%s,%s,%s,%d,%1.1f,%1.1f,$\n",
                                    static_cast<unsigned>(record.icao), callsign, squawk, lat,
                                    lon, static_cast<int>(record.altitude), record.track,
                                    record.speed);
  if (written < 0) {
    line[0] = '\0';
    return 0;
  }
  return std::strlen(line);
}

void collect_updated_lines(byte_queue& queue) {
  char line[kSnapshotLineSize];
  aircraft_take_updated([&](const aircraft_rec& record) {
    const std::size_t length = format_snapshot_line(record, line);
    // A line that does not fit in the queue is lost; the others still go out.
    byte_queue_append(queue, line, static_cast<std::uint32_t>(length));
  });
}
