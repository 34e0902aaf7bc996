/*
 * Tracks whether frames and uploads keep arriving. Callers pass counter snapshots to observe or
 * report, which record when each count last grew and keep one-second samples spanning a one-minute
 * window. report then judges health by how long frames, and configured uploads, have been quiet
 * against the limit. Upload outcomes and the feed's connection may also be noted directly by the
 * threads involved. One mutex guards all state: observe, report and the note methods lock it, and
 * the shared work runs in observe_locked.
 */
#include "base/health.h"

#include "base/test_hook.h"

namespace {

using seconds_double = std::chrono::duration<double>;

// Samples for the rate window are kept at most this often.
constexpr std::chrono::seconds kSampleSpacing{1};

// Frames counted as accepted: clean ones plus those with one to three repaired bits.
std::uint64_t frames_accepted(const stats_snapshot& s) {
  return s[stat_counter::frames_clean] + s[stat_counter::frames_repaired_1] +
         s[stat_counter::frames_repaired_2] + s[stat_counter::frames_repaired_3];
}

std::optional<double> seconds_since(const std::optional<health_clock::time_point>& then,
                                    health_clock::time_point now) {
  if (!then) return std::nullopt;
  return seconds_double(now - *then).count();
}

// The quiet time is truncated to whole seconds, e.g. 301.8 s reads "no frame accepted for 301 s".
std::string quiet_problem(const char* what, health_clock::duration quiet) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(quiet).count();
  return std::string("no ") + what + " accepted for " + std::to_string(whole) + " s";
}

}  // namespace

std::chrono::milliseconds health_quiet_limit() {
  if (const std::optional<long> milliseconds = test_hook_number(kHealthLimitVariable)) {
    return std::chrono::milliseconds(*milliseconds);
  }
  return kHealthQuietLimit;
}

health_monitor::health_monitor(const health_setup& setup, health_clock::time_point start)
    : setup_(setup), start_(start) {
  // Nothing was counted before the start: the first minute counts from it.
  samples_.push_back({start, 0, 0});
}

void health_monitor::observe(const stats_snapshot& counters, health_clock::time_point now) {
  std::lock_guard hold(lock_);
  observe_locked(counters, now);
}

void health_monitor::observe_locked(const stats_snapshot& counters,
                                    health_clock::time_point now) {
  // Each count is compared with the previous snapshot; the first observation compares with the
  // empty snapshot the monitor starts from, so any frame counted since start marks now.
  if (frames_accepted(counters) > frames_accepted(last_counters_)) last_frame_ = now;
  if (counters[stat_counter::uploads_accepted] > last_counters_[stat_counter::uploads_accepted]) {
    last_upload_accepted_ = now;
  }
  if (counters[stat_counter::uploads_failed] > last_counters_[stat_counter::uploads_failed]) {
    last_upload_failed_ = now;
  }
  last_counters_ = counters;
  // A sample is added only when at least a second has passed since the last, e.g. observations 0.3
  // s and 0.9 s after the start sample add none.
  if (samples_.empty() || now - samples_.back().time >= kSampleSpacing) {
    samples_.push_back({now, counters[stat_counter::bytes_read], frames_accepted(counters)});
  }
  // Keep one sample at or before the start of the window.
  while (samples_.size() > 1 && now - samples_[1].time >= kHealthRateWindow) {
    samples_.pop_front();
  }
}

void health_monitor::note_upload_accepted(health_clock::time_point now) {
  std::lock_guard hold(lock_);
  last_upload_accepted_ = now;
}

void health_monitor::note_upload_failed(const std::string& reason, health_clock::time_point now) {
  std::lock_guard hold(lock_);
  last_upload_failed_ = now;
  last_upload_failure_ = reason;
}

void health_monitor::note_feed(const std::string& address, bool connected,
                               const std::string& reason) {
  std::lock_guard hold(lock_);
  feed_ = feed_state{address, connected, reason};
}

health_report health_monitor::report(const stats_snapshot& counters,
                                     health_clock::time_point now) {
  std::lock_guard hold(lock_);
  observe_locked(counters, now);
  health_report report;
  const sample& oldest = samples_.front();
  report.bytes_last_minute = counters[stat_counter::bytes_read] - oldest.bytes;
  report.frames_last_minute = frames_accepted(counters) - oldest.frames;
  report.seconds_since_frame = seconds_since(last_frame_, now);
  report.seconds_running = seconds_double(now - start_).count();
  report.uploads_configured = setup_.uploads_configured;
  report.uploads_accepted = counters[stat_counter::uploads_accepted];
  report.uploads_failed = counters[stat_counter::uploads_failed];
  report.seconds_since_upload_accepted = seconds_since(last_upload_accepted_, now);
  report.seconds_since_upload_failed = seconds_since(last_upload_failed_, now);
  report.upload_failure = last_upload_failure_;
  report.feed = feed_;
  report.sbs_enabled = setup_.sbs_enabled;
  report.sbs_clients = counters[stat_gauge::sbs_clients];
  report.beast_enabled = setup_.beast_enabled;
  report.beast_clients = counters[stat_gauge::beast_clients];
  report.avr_enabled = setup_.avr_enabled;
  report.avr_clients = counters[stat_gauge::avr_clients];
  report.push_hosts = counters.push_hosts;

  // Quiet since the last one, or since start when there was none.
  const health_clock::duration frames_quiet = now - last_frame_.value_or(start_);
  if (frames_quiet >= setup_.quiet_limit) {
    report.problems.push_back(quiet_problem("frame", frames_quiet));
  }
  if (setup_.uploads_configured) {
    const health_clock::duration uploads_quiet = now - last_upload_accepted_.value_or(start_);
    if (uploads_quiet >= setup_.quiet_limit) {
      report.problems.push_back(quiet_problem("upload", uploads_quiet));
    }
  }
  report.healthy = report.problems.empty();
  return report;
}
