#pragma once
// The text of a snapshot: one line per aircraft record updated since the previous
// snapshot, "%06X,%s,%s,%s,%s,%d,%1.1f,%1.1f,$\n" with address, callsign, squawk,
// latitude, longitude, altitude, track and speed.

#include <cstddef>

#include "base/byte_queue.h"
#include "modes/aircraft_table.h"

// Room for one line and its NUL; a longer line is cut.
inline constexpr std::size_t kSnapshotLineSize = 1024;

// Formats the line of `record` into `line` and returns its length in characters.
// Unknown squawk, latitude and longitude give empty fields.
std::size_t format_snapshot_line(const aircraft_rec& record, char (&line)[kSnapshotLineSize]);

// Appends the line of every updated record to `queue` and clears its `updated` flag,
// while the table is locked, so that no record changes or disappears half-way.
void collect_updated_lines(byte_queue& queue);
