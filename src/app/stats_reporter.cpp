/*
 * Reports the counters and the health verdict. run() passes the counters to the health monitor
 * between reports and calls report() once per interval. report() and report_final() both take
 * lock_ before report_locked() logs the line and rewrites the file. report_final() keeps the lock,
 * so nothing can report after it.
 */
#include "app/stats_reporter.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>

#include "base/file_replace.h"
#include "base/log.h"
#include "base/stats.h"
#include "base/stats_text.h"
#include "base/test_hook.h"

std::chrono::milliseconds stats_interval() {
  if (const std::optional<long> milliseconds = test_hook_number(kStatsIntervalVariable)) {
    return std::chrono::milliseconds(*milliseconds);
  }
  return kStatsInterval;
}

void stats_reporter::write_file(const char* path, const std::string& text) {
  if (replace_file(path, text)) {
    file_failing_ = false;
    return;
  }
  // Only the first failure after a success is logged, so a file that stays unwritable gives one
  // error rather than one per report.
  if (!file_failing_) log_printf(log_level::error, "Unable to write statistics file %s", path);
  file_failing_ = true;
}

void stats_reporter::report_locked() {
  const stats_snapshot snapshot = stats_read();
  const health_report health = health_.report(snapshot, health_clock::now());
  log_write(log_level::info, (stats_line(snapshot) + health_line_text(health)).c_str());
  if (stats_file_) {
    write_file(stats_file_->c_str(), stats_prometheus(snapshot) + health_prometheus(health));
  }
}

void stats_reporter::report() {
  std::lock_guard<std::mutex> hold(lock_);
  report_locked();
}

void stats_reporter::report_final() {
  lock_.lock();  // never released: the process ends next
  report_locked();
}

void stats_reporter::run() {
  const std::chrono::milliseconds interval = stats_interval();
  // The loop wakes at the shorter of the two times, so a test interval below one second is not
  // overslept.
  const std::chrono::milliseconds pause = std::min(interval, kHealthObserveInterval);
  auto next_report = std::chrono::steady_clock::now() + interval;
  for (;;) {
    std::this_thread::sleep_for(pause);
    const auto now = std::chrono::steady_clock::now();
    if (now < next_report) {
      health_.observe(stats_read(), now);
      continue;
    }
    report();
    // Advancing from the planned time, not from now, keeps reports on a fixed grid instead of
    // drifting by each pause's delay.
    next_report += interval;
  }
}
