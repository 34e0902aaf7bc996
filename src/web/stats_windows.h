#pragma once
// stats.json of the JSON folder, for graphing tools that read the statistics of
// map receivers under their usual names: the counts of the last moments
// ("latest"), of the last 1, 5 and 15 minutes and since start ("total").
// beastfeed's own statistics, under its own names, stay in /data/stats.json of
// the web page.
//
// Built from samples of the process-wide counters taken at a steady pace; a
// window reaches back to the sample nearest its length (or to the start of the
// process when it is younger). Not guarded: its owner keeps it on one thread.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
#include <string>

#include "base/stats.h"

// Counters are sampled this often ("latest" is the last such period)...
inline constexpr std::chrono::seconds kStatsSampleInterval{10};
// ...and stats.json written this often.
inline constexpr std::chrono::seconds kStatsFileInterval{60};
// Environment variable that sets a shorter file interval in milliseconds (the
// samples then follow it). For tests only; read once, when the web service starts.
inline constexpr char kStatsFileIntervalVariable[] = "BEASTFEED_TEST_JSON_STATS_INTERVAL_MS";

// kStatsFileInterval, or the test interval when the variable holds a positive number.
std::chrono::milliseconds stats_file_interval();

// Tracks as the aircraft data show them: records created, and records that left
// with a single message heard (most often a garbled address).
struct track_totals {
  std::uint64_t all = 0;
  std::uint64_t single_message = 0;
};

struct stats_sample {
  std::time_t time = 0;
  stats_snapshot counters;
  signal_totals signal;
  std::uint8_t peak = 0;  // the highest level since the sample before
  track_totals tracks;
  cpu_times cpu;
};

class stats_windows {
 public:
  // `network_feed`: the frames come from a network feed ("remote"), not a
  // receiver on a serial line ("local"). `start` is the first sample, at 0.
  stats_windows(bool network_feed, std::time_t start, const cpu_times& cpu_at_start);
  void add(const stats_sample& sample);
  // The windows at the last sample.
  std::string render() const;

 private:
  const stats_sample& back_by(std::chrono::seconds length) const;

  bool network_feed_;
  stats_sample start_;
  std::uint8_t total_peak_ = 0;  // the highest level since start
  std::deque<stats_sample> samples_;  // the last 15 minutes, oldest first
};
