#pragma once
// The optional web face of the feeder: an HTTP server with a live map page and
// the data behind it, on when http_port is set, and the JSON folder for map
// front-ends, kept when json_dir is set (with or without the server). It runs on
// threads of its own and only ever reads the aircraft table under its lock.

#include <memory>
#include <mutex>

#include "base/health.h"
#include "base/settings.h"
#include "tracking/aircraft_tracker.h"

struct web_service_state;

// The server, its housekeeping thread and what they keep between requests (the
// range outline, the message rate). The feeder owns one; tests may make their own.
class web_service {
 public:
  web_service();
  ~web_service();  // stops the server
  web_service(const web_service&) = delete;
  web_service& operator=(const web_service&) = delete;

  // Starts the server when http_port is not 0, and the housekeeping that keeps
  // the JSON folder when json_dir is set; it shows the aircraft of `tracker`'s
  // table and measures ranges from its home. `tracker` outlives the server (until
  // stop). `network_feed`: the frames come from a network feed, not a serial line
  // (the folder's stats.json says so). A server that cannot start is reported
  // ("Unable to start HTTP server on %s:%d: %s") and the feeder goes on without
  // it, the JSON folder still kept.
  // `health`, when given, answers /health and outlives the server.
  void start(const feeder_settings& settings, const aircraft_tracker& tracker,
             bool network_feed = false, health_monitor* health = nullptr);

  // Stops the server and writes the range file (for a clean stop, and for tests).
  void stop();

 private:
  void start_server(const feeder_settings& settings, const aircraft_tracker& tracker,
                    bool network_feed, health_monitor* health);
  void stop_server();

  // Start and stop may come from different threads (a clean stop is finished by
  // whichever thread gets there first): the second waits, then finds nothing to do.
  std::mutex lock_;
  std::unique_ptr<web_service_state> state_;  // none while the server is off
};
