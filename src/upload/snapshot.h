#pragma once
// Every ten seconds: one line per aircraft updated since the last cycle, logged,
// compressed with bzip2 and handed to upload threads when credentials exist.

#include <chrono>
#include <optional>
#include <string>

#include "base/byte_queue.h"
#include "tracking/aircraft_table.h"
#include "upload/upload_client.h"

// The first cycle runs this many seconds after the thread starts...
inline constexpr std::chrono::seconds kFirstSnapshotDelay{9};
// ...and every later one this many seconds after the end of the previous one.
inline constexpr std::chrono::seconds kSnapshotInterval{10};

// Thread entry; never returns. The thread owns its copy of the identity uploads
// are made under; `table` and `queue` outlive it (they belong to the feeder, which
// lives until the process ends), and no other thread uses `queue`.
void snapshot_thread(aircraft_table& table, byte_queue& queue, upload_identity identity);

// One cycle: collects the updated records' lines from `table` into `queue`, logs
// the text at level 5 and, with credentials, starts one upload per compressed
// part. Takes the whole text out of `queue`, so nothing is carried over to the
// next cycle.
void snapshot_cycle(aircraft_table& table, byte_queue& queue, const upload_identity& identity);
