#pragma once
// The text of a snapshot: one line per aircraft record updated since the previous
// snapshot, "%06X,%s,%s,%s,%s,%d,%1.1f,%1.1f,$\n" with address, callsign, squawk,
// latitude, longitude, altitude, track and speed.

#include <cstddef>

#include "base/byte_queue.h"
#include "tracking/aircraft_table.h"

// Room for one line and its NUL; a longer line is cut.
inline constexpr std::size_t kSnapshotLineSize = 1024;

// Formats the line of `state` into `line` and returns its length in characters.
// Unknown squawk, latitude and longitude give empty fields; unknown altitude,
// track and speed print as 0.
std::size_t format_snapshot_line(const aircraft_state& state, char (&line)[kSnapshotLineSize]);

// Appends the line of every updated record of `table` to `queue` and clears its
// `updated` flag, while the table is locked, so that no record changes or
// disappears half-way.
void collect_updated_lines(aircraft_table& table, byte_queue& queue);
