#include "upload/snapshot.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "base/byte_queue.h"
#include "base/log.h"
#include "base/stats.h"
#include "upload/snapshot_compress.h"
#include "upload/snapshot_lines.h"
#include "upload/upload_client.h"

namespace {

// The credentials text must have at least this many characters for anything to
// be sent.
constexpr std::size_t kShortestAuthText = 6;

bool have_credentials(const upload_identity& identity) {
  return identity.credentials.size() >= kShortestAuthText;
}

void upload_text(std::string_view text, const upload_identity& identity) {
  for (std::vector<std::uint8_t>& body : compress_snapshot_parts(text)) {
    if (start_upload(std::move(body), identity)) continue;
    log_printf(log_level::error, "Unable to start upload thread");
    stats_count(stat_counter::uploads_failed);
  }
}

}  // namespace

void snapshot_cycle(aircraft_table& table, byte_queue& queue, const upload_identity& identity) {
  collect_updated_lines(table, queue);
  const std::string_view text =
      queue.data() != nullptr ? std::string_view(queue.data(), queue.length) : std::string_view();
  log_printf(log_level::debug, "%s", queue.data() != nullptr ? queue.data() : "");
  if (have_credentials(identity)) upload_text(text, identity);
  byte_queue_consume(queue, nullptr, queue.length);
}

void snapshot_thread(aircraft_table& table, byte_queue& queue, upload_identity identity) {
  // One sleep per cycle: the interval runs from the end of a cycle to the start of
  // the next, and the thread wakes for nothing else.
  std::this_thread::sleep_for(kFirstSnapshotDelay);
  for (;;) {
    snapshot_cycle(table, queue, identity);
    std::this_thread::sleep_for(kSnapshotInterval);
  }
}
