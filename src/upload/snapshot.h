#pragma once
// Every ten seconds: one line per aircraft updated since the last cycle, logged,
// compressed with bzip2 and handed to upload threads when credentials exist.

#include <chrono>
#include <optional>
#include <string>

#include "tracking/aircraft_table.h"

// The first cycle runs this many seconds after the thread starts...
inline constexpr std::chrono::seconds kFirstSnapshotDelay{9};
// ...and every later one this many seconds after the end of the previous one.
inline constexpr std::chrono::seconds kSnapshotInterval{10};

// Thread entry; never returns. The thread owns its copy of the station name that
// uploads are made under; `table` outlives it.
void snapshot_thread(aircraft_table& table, std::optional<std::string> station);

// One cycle: collects the updated records' lines from `table`, logs the text at level 5 and,
// with credentials, starts one upload per compressed part. Takes the whole text
// out of snapshot_queue, so nothing is carried over to the next cycle.
void snapshot_cycle(aircraft_table& table, const std::optional<std::string>& station);
