#include "web/web.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "base/settings.h"
#include "base/log.h"
#include "base/stats.h"
#include "tracking/aircraft_tracker.h"
#include "web/history_ring.h"
#include "web/http_server.h"
#include "web/json_directory.h"
#include "web/leaflet_files.h"
#include "web/message_rate.h"
#include "web/range_file.h"
#include "web/range_outline.h"
#include "web/outline_json.h"
#include "web/receiver_json.h"
#include "web/stats_windows.h"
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
  // Told the counters every tick, asked by /health; none: no /health.
  health_monitor* health = nullptr;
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

  // The JSON folder, when json_dir is set; written by the housekeeping thread alone.
  std::optional<json_directory> files;
  std::time_t last_aircraft_file = 0;
  // receiver.json announces this many history files.
  std::size_t history_announced = 0;
  std::chrono::milliseconds history_every{kHistoryInterval};
  std::chrono::steady_clock::time_point next_history;
  // The copies of the last hour, under history_lock: added by the housekeeping
  // thread, read by the server's thread.
  std::mutex history_lock;
  history_ring history;

  // stats.json of the folder (housekeeping thread only): the counters sampled at
  // a steady pace, and the tracks counted from the aircraft data of each second.
  std::optional<stats_windows> windows;
  std::chrono::milliseconds stats_every{kStatsFileInterval};
  std::chrono::milliseconds sample_every{kStatsSampleInterval};
  std::chrono::steady_clock::time_point next_sample;
  std::chrono::steady_clock::time_point next_stats_file;
  std::unordered_map<std::uint32_t, std::uint32_t> messages_by_track;
  track_totals tracks;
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

std::optional<geo_point> home_of(const web_service_state& web) {
  if (const std::optional<home_location>& home = web.tracker->home()) return home->where();
  return std::nullopt;
}

std::size_t history_count(web_service_state& web) {
  std::lock_guard hold(web.history_lock);
  return web.history.count();
}

// receiver.json once at start and whenever the number of history files grows,
// written after the history file it announces.
void write_receiver_file(web_service_state& web) {
  const std::size_t count = history_count(web);
  if (web.files) web.files->write("receiver.json", render_receiver_json(count, home_of(web)));
  web.history_announced = count;
}

std::string outline_text(web_service_state& web, std::time_t now) {
  std::array<range_point, kRangeSectors> outline;
  {
    std::lock_guard hold(web.receiver_lock);
    outline = web.range.outline(now);
  }
  return render_outline_json(outline);
}

// Records new since the last second count as tracks; records gone with one
// message heard as single-message tracks.
void count_tracks(web_service_state& web, const table_view& view) {
  std::unordered_map<std::uint32_t, std::uint32_t> now_known;
  now_known.reserve(view.aircraft.size());
  for (const aircraft_state& plane : view.aircraft) {
    now_known.emplace(plane.icao, plane.messages);
    if (!web.messages_by_track.contains(plane.icao)) ++web.tracks.all;
  }
  for (const auto& [icao, messages] : web.messages_by_track) {
    if (messages == 1 && !now_known.contains(icao)) ++web.tracks.single_message;
  }
  web.messages_by_track = std::move(now_known);
}

// The counters sampled for stats.json, and the file written when due.
void stats_round(web_service_state& web, std::time_t now,
                 std::chrono::steady_clock::time_point steady) {
  if (!web.windows || steady < web.next_sample) return;
  web.windows->add({now, stats_read(), stats_signal_read(), stats_signal_take_peak(), web.tracks,
                    stats_cpu_read()});
  web.next_sample = std::max(web.next_sample + web.sample_every, steady);
  if (steady < web.next_stats_file) return;
  web.files->write("stats.json", web.windows->render());
  web.files->write("outline.json", outline_text(web, now));
  web.next_stats_file = std::max(web.next_stats_file + web.stats_every, steady);
}

// A copy of the aircraft data into the history ring, and its file.
void take_history(web_service_state& web, const table_view& view) {
  std::size_t slot = 0;
  std::optional<std::string> text;
  {
    std::lock_guard hold(web.history_lock);
    slot = web.history.add(view);
    if (web.files) text = web.history.render(slot);
  }
  if (text) web.files->write("history_" + std::to_string(slot) + ".json", *text);
  if (history_count(web) != web.history_announced) write_receiver_file(web);
}

// The aircraft data once a second into aircraft.json, and every history interval
// into the history ring.
void json_round(web_service_state& web, std::time_t now,
                std::chrono::steady_clock::time_point steady) {
  const bool aircraft_due = web.files && now != web.last_aircraft_file;
  const bool history_due = steady >= web.next_history;
  if (!aircraft_due && !history_due) return;
  const table_view view = copy_aircraft_table(web.tracker->table());
  if (aircraft_due) {
    count_tracks(web, view);
    web.files->write("aircraft.json", render_aircraft_json(view));
    web.last_aircraft_file = now;
  }
  if (history_due) {
    take_history(web, view);
    // A late round does not bring the next copy forward.
    web.next_history = std::max(web.next_history + web.history_every, steady);
  }
}

void housekeeping(web_service_state& web) {
  // Short test intervals of the history are kept to within a tick.
  const auto tick = std::min({std::chrono::milliseconds(kHousekeepingTick), web.history_every,
                              web.sample_every});
  std::unique_lock wait(web.wake_lock);
  while (!web.stopping) {
    web.wake.wait_for(wait, tick, [&web] { return web.stopping; });
    if (web.stopping) break;
    wait.unlock();
    try {
      const auto steady = std::chrono::steady_clock::now();
      if (web.server.running()) web.server.enforce_deadlines(steady);
      const std::time_t now = clock_now();
      if (web.health) web.health->observe(stats_read(), steady);
      json_round(web, now, steady);
      stats_round(web, now, steady);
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

// The slot number of "history_N.json"; none for any other name.
std::optional<std::size_t> history_slot(std::string_view name) {
  constexpr std::string_view kPrefix = "history_";
  constexpr std::string_view kSuffix = ".json";
  if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix)) {
    return std::nullopt;
  }
  const std::string_view digits =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  // One way to write each number: "history_01.json" names no file.
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  std::size_t slot = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), slot);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return slot;
}

// The files of the JSON folder, from memory: the same texts the folder holds
// (or would hold), whether json_dir is set or not.
std::optional<std::string> data_file(web_service_state& web, std::string_view name) {
  if (name == "receiver.json") return render_receiver_json(history_count(web), home_of(web));
  if (name == "outline.json") return outline_text(web, clock_now());
  if (const std::optional<std::size_t> slot = history_slot(name)) {
    std::lock_guard hold(web.history_lock);
    return web.history.render(*slot);
  }
  return std::nullopt;
}

}  // namespace

web_service::web_service() = default;

web_service::~web_service() { stop(); }

void web_service::start_server(const feeder_settings& settings, const aircraft_tracker& tracker,
                               bool network_feed, health_monitor* health) {
  state_ = std::make_unique<web_service_state>();
  web_service_state& web = *state_;
  web.tracker = &tracker;
  web.health = health;
  web.leaflet = load_leaflet_files(kLeafletDirectory);
  load_range_file(kRangeFileName, web.range);
  web.last_sample = clock_now();
  web.last_save = web.last_sample;
  web.history_every = history_interval();
  web.next_history = std::chrono::steady_clock::now() + web.history_every;
  if (settings.json_dir) {
    web.files.emplace(*settings.json_dir);
    web.stats_every = stats_file_interval();
    web.sample_every = std::min<std::chrono::milliseconds>(kStatsSampleInterval, web.stats_every);
    web.next_sample = std::chrono::steady_clock::now() + web.sample_every;
    web.next_stats_file = std::chrono::steady_clock::now() + web.stats_every;
    web.windows.emplace(network_feed, web.last_sample, stats_cpu_read());
    write_receiver_file(web);
    web.files->write("outline.json", outline_text(web, web.last_sample));
  }

  const char* bind = settings.http_bind ? settings.http_bind->c_str() : "0.0.0.0";
  web_content content;
  content.leaflet = &web.leaflet;
  content.aircraft = &web.tracker->table();
  content.receiver = [&web] { return receiver_now(web); };
  content.trails = [&web] { return trails_now(web); };
  content.map.tiles = settings.map_tiles.value_or("");
  if (const std::optional<home_location>& home = tracker.home()) content.map.home = home->where();
  content.data_file = [&web](std::string_view name) { return data_file(web, name); };
  if (web.health) {
    content.health = [&web] { return web.health->report(stats_read(), health_clock::now()); };
  }
  std::string reason;
  const auto router = [content](std::string_view path) { return route_request(path, content); };
  if (settings.http_port != 0) {
    if (web.server.start(bind, settings.http_port, router, reason)) {
      log_printf(log_level::info, "HTTP server on %s:%d", bind,
                 static_cast<int>(settings.http_port));
    } else {
      log_printf(log_level::error, "Unable to start HTTP server on %s:%d: %s", bind,
                 static_cast<int>(settings.http_port), reason.c_str());
      if (reason == std::strerror(EADDRINUSE)) {
        log_printf(log_level::error, "HTTP port %d: %s: set another http_port in beast.cfg",
                   static_cast<int>(settings.http_port), reason.c_str());
      }
      // The JSON folder is still kept without the server.
      if (!web.files) {
        state_.reset();
        return;
      }
    }
  }
  web.housekeeping = std::thread(housekeeping, std::ref(web));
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

void web_service::start(const feeder_settings& settings, const aircraft_tracker& tracker,
                        bool network_feed, health_monitor* health) {
  if (settings.http_port == 0 && !settings.json_dir) return;
  std::lock_guard hold(lock_);
  stop_server();
  try {
    start_server(settings, tracker, network_feed, health);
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
