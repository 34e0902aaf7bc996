#include "app/stats_reporter.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "base/file_replace.h"
#include "base/log.h"
#include "base/stats.h"
#include "base/stats_text.h"

namespace {

// One report at a time: two writers would share the temporary file.
std::mutex report_lock;
bool file_failing = false;

void write_stats_file(const char* path, const stats_snapshot& snapshot) {
  if (replace_file(path, stats_prometheus(snapshot))) {
    file_failing = false;
    return;
  }
  if (!file_failing) log_printf(log_level::error, "Unable to write statistics file %s", path);
  file_failing = true;
}

void report_locked(const std::optional<std::string>& stats_file) {
  const stats_snapshot snapshot = stats_read();
  log_write(log_level::info, stats_line(snapshot).c_str());
  if (stats_file) write_stats_file(stats_file->c_str(), snapshot);
}

}  // namespace

std::chrono::milliseconds stats_interval() {
  const char* text = std::getenv(kStatsIntervalVariable);
  if (text != nullptr) {
    char* end = nullptr;
    const long milliseconds = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && milliseconds > 0) {
      return std::chrono::milliseconds(milliseconds);
    }
  }
  return kStatsInterval;
}

void report_statistics(const std::optional<std::string>& stats_file) {
  std::lock_guard<std::mutex> hold(report_lock);
  report_locked(stats_file);
}

void report_final_statistics(const std::optional<std::string>& stats_file) {
  report_lock.lock();  // never released: the process ends next
  report_locked(stats_file);
}

void stats_reporter_thread(std::optional<std::string> stats_file) {
  const std::chrono::milliseconds interval = stats_interval();
  for (;;) {
    std::this_thread::sleep_for(interval);
    report_statistics(stats_file);
  }
}
