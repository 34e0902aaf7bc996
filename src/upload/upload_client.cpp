/*
 * Chooses the collection server and sends compressed snapshot parts to it, one detached thread per
 * part. The target comes from the compile-time host and port unless a test has set another under
 * target_lock, and post_snapshot reads it afresh for every exchange, so a change applies from the
 * next upload on. start_upload counts a thread before creating it. The thread runs upload_thread,
 * which builds the path, posts the body, updates the stats counters and the optional health
 * monitor, and then lowers the count.
 */
#include "upload/upload_client.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <exception>
#include <thread>
#include <utility>

#include "base/clock.h"
#include "base/log.h"
#include "base/stats.h"

#ifndef BEASTFEED_UPLOAD_HOST
#error "BEASTFEED_UPLOAD_HOST must name the collection server"
#endif
#ifndef BEASTFEED_UPLOAD_PORT
#error "BEASTFEED_UPLOAD_PORT must give the collection server's TCP port"
#endif

namespace {

// The path of one upload, station name and time included, fits in this many bytes.
constexpr std::size_t kUploadPathSize = 256;

// Process-wide on purpose: the collection server is built into the program; tests
// point every upload of the process at a server of their own.
std::mutex target_lock;
// chosen_target is read only while this flag is set, so the empty target stored by a reset is
// never returned.
bool target_overridden = false;
upload_target chosen_target;

// Upload threads started and not yet finished.
std::atomic<int> active_uploads{0};

}  // namespace

upload_target built_in_upload_target() {
  upload_target target;
  target.host = BEASTFEED_UPLOAD_HOST;
  target.port = static_cast<std::uint16_t>(BEASTFEED_UPLOAD_PORT);
  return target;
}

upload_target current_upload_target() {
  std::lock_guard<std::mutex> hold(target_lock);
  // Returns a copy made under the lock, so a concurrent test change is never seen half-written.
  return target_overridden ? chosen_target : built_in_upload_target();
}

void upload_target_set_for_tests(const upload_target& target) {
  std::lock_guard<std::mutex> hold(target_lock);
  chosen_target = target;
  target_overridden = true;
}

void upload_target_reset() {
  std::lock_guard<std::mutex> hold(target_lock);
  chosen_target = upload_target{};
  target_overridden = false;
}

upload_result post_snapshot(const char* path, const std::string& credentials,
                            const std::uint8_t* body, std::size_t length) {
  return post_snapshot_to(current_upload_target(), path, credentials, body, length);
}

const char* upload_failure_text(upload_result result) {
  switch (result) {
    case upload_result::accepted:
      return "accepted";
    case upload_result::auth_failed:
      return "authentication refused";
    case upload_result::no_socket:
      return "no socket";
    case upload_result::connect_failed:
      return "connection failed";
    case upload_result::bad_status:
      return "refused by the server";
    case upload_result::host_unknown:
      return "host not found";
    case upload_result::body_too_long:
      return "answer too long";
  }
  // Reached only for a value outside the listed enumerators, such as one produced by a cast.
  return "failed";
}

std::string upload_path(const char* station, std::time_t now) {
  char path[kUploadPathSize];
  // snprintf cuts a path longer than 255 characters instead of overrunning the buffer, and a null
  // station gives an empty name; the time is narrowed to int.
  std::snprintf(path, sizeof path, "/push.php?station=%s&format=bz2&now=%d&v=4l2:xo5",
                station != nullptr ? station : "", static_cast<int>(now));
  return path;
}

void upload_thread(std::vector<std::uint8_t> body, const upload_identity& identity) {
  const std::optional<std::string>& station = identity.station;
  // The time is read when this thread starts, not when the snapshot was collected.
  const std::string path = upload_path(station ? station->c_str() : nullptr, clock_now());
  log_printf(log_level::debug, "thread started");
  const upload_result result =
      post_snapshot(path.c_str(), identity.credentials, body.data(), body.size());
  // Every result but accepted counts as a failure, including a 200 whose body was too long.
  stats_count(result == upload_result::accepted ? stat_counter::uploads_accepted
                                                : stat_counter::uploads_failed);
  if (identity.health != nullptr) {
    if (result == upload_result::accepted) {
      identity.health->note_upload_accepted(health_clock::now());
    } else {
      identity.health->note_upload_failed(upload_failure_text(result), health_clock::now());
    }
  }
  log_printf(log_level::debug, "thread finished");
}

bool start_upload(std::vector<std::uint8_t> body, const upload_identity& identity) {
  // Counted before the thread exists, so that a waiter never sees zero while an
  // upload is about to begin.
  active_uploads.fetch_add(1);
  try {
    // The identity is captured by copy, so the reference upload_thread receives stays valid after
    // start_upload returns.
    std::thread([owned = std::move(body), identity]() mutable {
      upload_thread(std::move(owned), identity);
      active_uploads.fetch_sub(1);
    }).detach();
    return true;
  } catch (const std::exception&) {
    active_uploads.fetch_sub(1);
    return false;
  }
}

int upload_threads_active() { return active_uploads.load(); }
