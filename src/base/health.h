#pragma once
// Whether the feeder is working, as an owner or a monitoring system asks it:
// frames still arrive and, with uploads configured, uploads are still accepted.
// The monitor watches the process-wide counters: whoever looks at it often (the
// statistics thread every second, the web housekeeping every tick) tells it what
// they read, and it remembers when each count last grew.

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/stats.h"

// No accepted frame, or with uploads configured no accepted upload, for this
// long makes the feeder unhealthy.
inline constexpr std::chrono::minutes kHealthQuietLimit{5};
// Environment variable that sets a shorter limit in milliseconds. For tests only;
// read once, at start-up.
inline constexpr char kHealthLimitVariable[] = "BEASTFEED_TEST_HEALTH_LIMIT_MS";
// The receiver's bytes and frames are counted over this window.
inline constexpr std::chrono::minutes kHealthRateWindow{1};

// kHealthQuietLimit, or the test limit when the variable holds a positive number.
std::chrono::milliseconds health_quiet_limit();

using health_clock = std::chrono::steady_clock;

// A network feed as the reader last found it.
struct feed_state {
  std::string address;
  bool connected = false;
  std::string reason;  // why it is not connected; empty while connected
};

struct health_report {
  bool healthy = true;
  std::vector<std::string> problems;  // why not healthy, one sentence each
  std::uint64_t bytes_last_minute = 0;
  std::uint64_t frames_last_minute = 0;
  // Since the last accepted frame; none when no frame was accepted yet.
  std::optional<double> seconds_since_frame;
  double seconds_running = 0;
  bool uploads_configured = false;
  std::uint64_t uploads_accepted = 0;
  std::uint64_t uploads_failed = 0;
  std::optional<double> seconds_since_upload_accepted;
  std::optional<double> seconds_since_upload_failed;
  std::string upload_failure;  // why the last failed upload failed; empty: none told
  bool sbs_enabled = false;
  std::int64_t sbs_clients = 0;
  bool beast_enabled = false;  // the binary-record output
  std::int64_t beast_clients = 0;
  bool avr_enabled = false;    // the AVR text output
  std::int64_t avr_clients = 0;
  std::vector<push_host_stats> push_hosts;  // in the order of beast_connect
  std::optional<feed_state> feed;  // none: a serial receiver, or no attempt yet
};

struct health_setup {
  bool uploads_configured = false;
  bool sbs_enabled = false;
  std::chrono::milliseconds quiet_limit = kHealthQuietLimit;
  bool beast_enabled = false;
  bool avr_enabled = false;
};

class health_monitor {
 public:
  explicit health_monitor(const health_setup& setup,
                          health_clock::time_point start = health_clock::now());
  health_monitor(const health_monitor&) = delete;
  health_monitor& operator=(const health_monitor&) = delete;

  // Takes in the counters as read at `now`.
  void observe(const stats_snapshot& counters, health_clock::time_point now);
  // An upload's outcome, told by its thread; the failure's reason is kept.
  void note_upload_accepted(health_clock::time_point now);
  void note_upload_failed(const std::string& reason, health_clock::time_point now);
  // A network feed's connection, told by the reader: made, or lost (or not made)
  // for `reason`.
  void note_feed(const std::string& address, bool connected, const std::string& reason);
  // Observes, then judges.
  health_report report(const stats_snapshot& counters, health_clock::time_point now);

 private:
  struct sample {
    health_clock::time_point time;
    std::uint64_t bytes = 0;
    std::uint64_t frames = 0;
  };
  void observe_locked(const stats_snapshot& counters, health_clock::time_point now);

  const health_setup setup_;
  const health_clock::time_point start_;
  std::mutex lock_;  // observations and reports come from several threads
  std::optional<health_clock::time_point> last_frame_;
  std::optional<health_clock::time_point> last_upload_accepted_;
  std::optional<health_clock::time_point> last_upload_failed_;
  std::string last_upload_failure_;
  std::optional<feed_state> feed_;
  stats_snapshot last_counters_{};
  std::deque<sample> samples_;  // one a second at most, over the rate window
};
