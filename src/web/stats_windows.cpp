/*
 * Keeps a short history of stats samples and renders the stats file from them. The file has
 * windows of latest, 1, 5 and 15 minutes plus a total since start. add() appends a sample and
 * trims the history by age and by count. back_by() picks the sample each window starts from.
 * render() subtracts that sample's counters from the newest. start_ holds the figures at process
 * start and serves as the base for "total", and for every window until two samples exist.
 */
#include "web/stats_windows.h"

#include <algorithm>
#include <cmath>

#include "base/test_hook.h"
#include "web/json_writer.h"

namespace {

using std::chrono::seconds;

// The longest window; samples older than it are dropped.
constexpr seconds kLongestWindow{15 * 60};
// A window of 0 reaches back one sample: "latest".
constexpr seconds kLatest{0};
// Signal levels are amplitudes: 255 is full scale, 0 dBFS.
constexpr double kFullScale = 255.0;
constexpr double kDecibelsPerDecade = 10.0;
constexpr int kDecibelDecimals = 1;
constexpr int kTimeDecimals = 1;

// The same four counters as frames_heard(): clean frames plus frames repaired with one, two or
// three fixes.
std::uint64_t accepted(const stats_snapshot& s) {
  return s[stat_counter::frames_clean] + s[stat_counter::frames_repaired_1] +
         s[stat_counter::frames_repaired_2] + s[stat_counter::frames_repaired_3];
}

// Mode S frames taken in: lines and records, less the Mode A/C records.
std::uint64_t mode_s_taken(const stats_snapshot& s) {
  return s[stat_counter::lines_read] + s[stat_counter::binary_records] -
         s[stat_counter::mode_ac_records];
}

// Writes one name/value member; every use here is a count or a difference of counts.
void count(json_writer& json, const char* name, std::uint64_t value) {
  json.key(name);
  json.unsigned_integer(value);
}

void write_receiver(json_writer& json, const stats_sample& from, const stats_sample& to,
                    std::uint8_t peak) {
  const stats_snapshot& a = from.counters;
  const stats_snapshot& b = to.counters;
  // Each counter is the difference between the window's end and its start.
  const auto diff = [&](stat_counter c) { return b[c] - a[c]; };
  json.key("accepted");
  json.begin_array();
  for (const stat_counter c : {stat_counter::frames_clean, stat_counter::frames_repaired_1,
                               stat_counter::frames_repaired_2, stat_counter::frames_repaired_3}) {
    json.unsigned_integer(diff(c));
  }
  json.end_array();
  count(json, "modes", mode_s_taken(b) - mode_s_taken(a));
  count(json, "bad", diff(stat_counter::frames_refused_parity));
  const std::uint64_t levels = to.signal.levels - from.signal.levels;
  // With no new levels in the window, "signal" is left out rather than dividing by zero.
  if (levels > 0) {
    // Mean squared amplitude over full scale squared, as a power ratio. For example, a power sum
    // of 650250 over 20 levels gives 32512.5/65025 = 0.5, which prints as -3.0 dB. A zero sum
    // gives log10(0), which is not finite and is written as null.
    const double power = static_cast<double>(to.signal.power - from.signal.power) /
                         static_cast<double>(levels) / (kFullScale * kFullScale);
    json.key("signal");
    json.number(kDecibelsPerDecade * std::log10(power), kDecibelDecimals);
  }
  if (peak > 0) {
    json.key("peak_signal");
    // The peak is an amplitude, hence 20 dB per decade: 128 gives 20*log10(128/255), which prints
    // as -6.0.
    json.number(2 * kDecibelsPerDecade * std::log10(peak / kFullScale), kDecibelDecimals);
  }
  count(json, "strong_signals", to.signal.strong - from.signal.strong);
}

}  // namespace

std::chrono::milliseconds stats_file_interval() {
  // When the test hook's variable is set, its number of milliseconds replaces kStatsFileInterval.
  if (const std::optional<long> milliseconds = test_hook_number(kStatsFileIntervalVariable)) {
    return std::chrono::milliseconds(*milliseconds);
  }
  return kStatsFileInterval;
}

stats_windows::stats_windows(bool network_feed, std::time_t start, const cpu_times& cpu_at_start)
    : network_feed_(network_feed) {
  // start_ stands for the process start; its counters and other fields are as stats_sample's
  // defaults leave them.
  start_.time = start;
  start_.cpu = cpu_at_start;
}

void stats_windows::add(const stats_sample& sample) {
  samples_.push_back(sample);
  // total_peak_ keeps the highest peak ever seen, including from samples trimmed away later.
  total_peak_ = std::max(total_peak_, sample.peak);
  // Samples more than 15 minutes older than the newest are dropped, but the newest is always kept.
  while (samples_.size() > 1 && sample.time - samples_.front().time > kLongestWindow.count()) {
    samples_.pop_front();
  }
  // Test intervals sample far more often: the count stays bounded either way.
  constexpr std::size_t kMostSamples = kLongestWindow / kStatsSampleInterval + 1;
  while (samples_.size() > kMostSamples) samples_.pop_front();
}

// Returns the oldest kept sample no more than `length` before the newest. With samples at 930, 945
// and 1000, a 60-second window gives 945, because 1000-930 is 70. Fewer than two samples give
// start_.
const stats_sample& stats_windows::back_by(seconds length) const {
  if (samples_.size() < 2) return start_;
  // "latest" runs from the sample before the newest to the newest.
  if (length == kLatest) return samples_[samples_.size() - 2];
  const std::time_t end = samples_.back().time;
  for (const stats_sample& sample : samples_) {
    if (end - sample.time <= length.count()) return sample;
  }
  return samples_.front();
}

std::string stats_windows::render() const {
  std::string text;
  json_writer json(text);
  // With no samples yet, every window runs from start_ to start_, so all differences are zero.
  const stats_sample& last = samples_.empty() ? start_ : samples_.back();
  const auto window = [&](const char* name, const stats_sample& from) {
    json.key(name);
    json.begin_object();
    json.key("start");
    json.number(static_cast<double>(from.time), kTimeDecimals);
    json.key("end");
    json.number(static_cast<double>(last.time), kTimeDecimals);
    count(json, "messages", accepted(last.counters) - accepted(from.counters));
    json.key(network_feed_ ? "remote" : "local");
    json.begin_object();
    // The peak of the samples after `from`.
    std::uint8_t peak = &from == &start_ ? total_peak_ : 0;
    for (const stats_sample& sample : samples_) {
      if (sample.time > from.time) peak = std::max(peak, sample.peak);
    }
    write_receiver(json, from, last, peak);
    json.end_object();
    const auto diff = [&](stat_counter c) { return last.counters[c] - from.counters[c]; };
    json.key("cpr");
    json.begin_object();
    count(json, "global_ok", diff(stat_counter::positions_decoded));
    count(json, "global_bad", diff(stat_counter::positions_zones_differ));
    count(json, "global_range", diff(stat_counter::positions_too_far));
    count(json, "global_skipped", diff(stat_counter::positions_no_pair));
    // Positions are only decoded from pairs: none locally, counted all the same,
    // as tools expect the name.
    count(json, "local_ok", 0);
    json.end_object();
    if (last.cpu.reader_ms) {
      // The reader's time, and the rest of the process's (every other thread).
      // Its clock starts with the thread: before it named itself, it had none.
      const std::uint64_t reader = *last.cpu.reader_ms - from.cpu.reader_ms.value_or(0);
      const std::uint64_t process = last.cpu.process_ms - from.cpu.process_ms;
      json.key("cpu");
      json.begin_object();
      count(json, "reader", reader);
      // Background time is what the process spent outside the reader thread, floored at 0 so the
      // unsigned subtraction cannot wrap.
      count(json, "background", process > reader ? process - reader : 0);
      json.end_object();
    }
    json.key("tracks");
    json.begin_object();
    count(json, "all", last.tracks.all - from.tracks.all);
    count(json, "single_message", last.tracks.single_message - from.tracks.single_message);
    json.end_object();
    json.end_object();
  };
  json.begin_object();
  window("latest", back_by(kLatest));
  window("last1min", back_by(seconds(60)));
  window("last5min", back_by(seconds(5 * 60)));
  window("last15min", back_by(kLongestWindow));
  window("total", start_);
  // The top-level "messages" is the total accepted since start, not a difference.
  count(json, "messages", accepted(last.counters));
  json.end_object();
  return text;
}
