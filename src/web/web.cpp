#include "web/web.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/settings.h"
#include "base/log.h"
#include "tracking/aircraft_tracker.h"
#include "web/http_server.h"
#include "web/leaflet_files.h"
#include "web/message_rate.h"
#include "web/range_file.h"
#include "web/range_outline.h"
#include "web/trails.h"
#include "web/trails_json.h"
#include "web/web_routes.h"

namespace {

// How often the housekeeping thread wakes: connections past their deadline are
// cut within this time.
constexpr std::chrono::milliseconds kHousekeepingTick{250};
// The range file is rewritten this often (and at a clean stop).
constexpr std::chrono::seconds kRangeSaveInterval{300};

}  // namespace

struct web_service_state {
  // The aircraft shown and the home that ranges are measured from.
  const aircraft_tracker* tracker = nullptr;
  served_files leaflet;
  http_server server;

  // The range, the rate and the trails, written by the housekeeping thread, read
  // by the server's thread.
  std::mutex receiver_lock;
  range_outline range;
  message_rate rate;
  trail_store trails{trail_interval()};

  std::mutex wake_lock;
  std::condition_variable wake;
  bool stopping = false;
  std::thread housekeeping;
  std::time_t last_sample = 0;
  std::time_t last_save = 0;
};

namespace {

// What one sampling takes from the table: every aircraft for the trails, and the
// positions stored since the last sample for the range outline.
struct table_sample {
  std::vector<trail_sighting> aircraft;
  std::vector<geo_point> new_positions;
};

// Copied under the table's lock.
table_sample sample_table(const aircraft_table& table, std::time_t since) {
  table_sample taken;
  table.for_each([&taken, since](const aircraft_state& record) {
    trail_sighting sighting;
    sighting.icao = record.icao;
    sighting.altitude = record.altitude;
    if (const std::optional<geo_point> where = record.known_position()) {
      sighting.where = where;
      sighting.time = record.position->time;
    }
    taken.aircraft.push_back(sighting);
    if (record.position && record.position->time != 0 && record.position->time >= since) {
      taken.new_positions.push_back(record.position->where);
    }
  });
  return taken;
}

// Takes new positions into the range outline and the trails, and the frame count
// into the rate.
void sample(web_service_state& web, std::time_t now) {
  const std::optional<home_location>& home = web.tracker->home();
  table_sample taken = sample_table(web.tracker->table(), web.last_sample);
  if (!home) taken.new_positions.clear();
  web.last_sample = now;
  const std::uint64_t frames = frames_heard();
  std::lock_guard hold(web.receiver_lock);
  web.rate.sample(now, frames);
  web.trails.sample(taken.aircraft, now);
  const std::vector<geo_point>& positions = taken.new_positions;
  for (const geo_point& position : positions) {
    const double lon = position.signed_lon();
    const double bearing = bearing_degrees(home->where().lat, home->where().lon,
                                           static_cast<double>(position.lat), lon);
    web.range.note(bearing, static_cast<double>(home->distance_nm(position)),
                   static_cast<double>(position.lat), lon, now);
  }
}

void save_range(web_service_state& web) {
  range_outline copy;
  {
    std::lock_guard hold(web.receiver_lock);
    copy = web.range;
  }
  if (!save_range_file(kRangeFileName, copy)) {
    log_printf(log_level::error, "Unable to write range file %s", kRangeFileName);
  }
}

void housekeeping(web_service_state& web) {
  std::unique_lock wait(web.wake_lock);
  while (!web.stopping) {
    web.wake.wait_for(wait, kHousekeepingTick, [&web] { return web.stopping; });
    if (web.stopping) break;
    wait.unlock();
    try {
      web.server.enforce_deadlines(std::chrono::steady_clock::now());
      const std::time_t now = clock_now();
      if (now != web.last_sample) sample(web, now);
      if (std::chrono::seconds(now - web.last_save) >= kRangeSaveInterval) {
        save_range(web);
        web.last_save = now;
      }
    } catch (const std::exception&) {
      // Out of memory: this round's sample is lost, the next one tries again.
    }
    wait.lock();
  }
}

receiver_view receiver_now(web_service_state& web) {
  receiver_view view;
  view.now = clock_now();
  view.stats = stats_read();
  if (const std::optional<home_location>& home = web.tracker->home()) {
    view.home_set = true;
    view.home_lat = home->where().lat;
    view.home_lon = home->where().lon;
  }
  std::lock_guard hold(web.receiver_lock);
  view.rate = web.rate.per_second(view.now, frames_heard());
  view.range = web.range.outline(view.now);
  return view;
}

std::string trails_now(web_service_state& web) {
  const std::time_t now = clock_now();
  std::lock_guard hold(web.receiver_lock);
  return render_trails_json(web.trails, now);
}

}  // namespace

web_service::web_service() = default;

web_service::~web_service() { stop(); }

void web_service::start_server(const feeder_settings& settings, const aircraft_tracker& tracker) {
  state_ = std::make_unique<web_service_state>();
  web_service_state& web = *state_;
  web.tracker = &tracker;
  web.leaflet = load_leaflet_files(kLeafletDirectory);
  load_range_file(kRangeFileName, web.range);
  web.last_sample = clock_now();
  web.last_save = web.last_sample;

  const char* bind = settings.http_bind ? settings.http_bind->c_str() : "0.0.0.0";
  web_content content;
  content.leaflet = &web.leaflet;
  content.aircraft = &web.tracker->table();
  content.receiver = [&web] { return receiver_now(web); };
  content.trails = [&web] { return trails_now(web); };
  content.map.tiles = settings.map_tiles.value_or("");
  if (const std::optional<home_location>& home = tracker.home()) content.map.home = home->where();
  std::string reason;
  const auto router = [content](std::string_view path) { return route_request(path, content); };
  if (!web.server.start(bind, settings.http_port, router, reason)) {
    log_printf(log_level::error, "Unable to start HTTP server on %s:%d: %s", bind,
               static_cast<int>(settings.http_port), reason.c_str());
    if (reason == std::strerror(EADDRINUSE)) {
      log_printf(log_level::error, "HTTP port %d: %s: set another http_port in beast.cfg",
                 static_cast<int>(settings.http_port), reason.c_str());
    }
    state_.reset();
    return;
  }
  web.housekeeping = std::thread(housekeeping, std::ref(web));
  log_printf(log_level::info, "HTTP server on %s:%d", bind, static_cast<int>(settings.http_port));
}

void web_service::stop_server() {
  if (!state_) return;
  {
    std::lock_guard hold(state_->wake_lock);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  if (state_->housekeeping.joinable()) state_->housekeeping.join();
  state_->server.stop();
  save_range(*state_);
  state_.reset();
}

void web_service::start(const feeder_settings& settings, const aircraft_tracker& tracker) {
  if (settings.http_port == 0) return;
  std::lock_guard hold(lock_);
  stop_server();
  try {
    start_server(settings, tracker);
  } catch (const std::exception& failure) {
    // A bind address left empty in the file shows as "(null)", as the C library
    // prints a missing text.
    log_printf(log_level::error, "Unable to start HTTP server on %s:%d: %s",
               settings.http_bind ? settings.http_bind->c_str() : "(null)",
               static_cast<int>(settings.http_port), failure.what());
    if (state_) state_->server.stop();
    state_.reset();
  }
}

void web_service::stop() {
  std::lock_guard hold(lock_);
  stop_server();
}
