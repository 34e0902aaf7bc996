#pragma once
// The periodic statistics report: the statistics line in the system log and, when
// stats_file is set, the same values in the Prometheus text format in that file,
// replaced whole so that a collector never reads it half-written.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/health.h"
#include "base/stats.h"

// Time between two reports.
inline constexpr std::chrono::seconds kStatsInterval{60};
// Environment variable that sets a shorter interval in milliseconds. For tests
// only; read once, when the reporter starts.
inline constexpr char kStatsIntervalVariable[] = "BEASTFEED_TEST_STATS_INTERVAL_MS";

// Between two reports the health monitor is told the counters this often, so that
// its times are this close.
inline constexpr std::chrono::milliseconds kHealthObserveInterval{1000};

// kStatsInterval, or the test interval when the variable holds a positive number.
std::chrono::milliseconds stats_interval();

// The reports of one process, kept by the feeder: the periodic thread and the
// clean stop (from the main or the signal thread) report through the same one.
class stats_reporter {
 public:
  // `stats_file`: the Prometheus file (none: the log line only).
  // `health`: judged at every report, its verdict appended to the line and the
  // file; told the counters every second.
  stats_reporter(std::optional<std::string> stats_file, health_monitor& health)
      : stats_file_(std::move(stats_file)), health_(health) {}
  stats_reporter(const stats_reporter&) = delete;
  stats_reporter& operator=(const stats_reporter&) = delete;

  // One report now. A statistics file that cannot be written is reported at the
  // error level once, and again only after it has been written in between.
  void report();
  // One report, after which no other report starts (the process is ending).
  void report_final();
  // Thread entry: a report every interval, forever; the counters to the health
  // monitor every second in between.
  void run();

 private:
  void report_locked();
  void write_file(const char* path, const std::string& text);

  const std::optional<std::string> stats_file_;
  health_monitor& health_;
  // One report at a time: two writers would share the temporary file.
  std::mutex lock_;
  bool file_failing_ = false;  // the last write of the file failed (guarded by lock_)
};
