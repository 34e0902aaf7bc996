// The health verdict as a monitoring system reads it: frames and uploads that
// stop arriving for the quiet limit, counted from start when none ever came, and
// the receiver's bytes and frames of the last minute.

#include "base/health.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::seconds;

const health_clock::time_point kStart{};

stats_snapshot counters(std::uint64_t frames, std::uint64_t bytes = 0,
                        std::uint64_t uploads = 0) {
  stats_snapshot s;
  s.counters[static_cast<std::size_t>(stat_counter::frames_clean)] = frames;
  s.counters[static_cast<std::size_t>(stat_counter::bytes_read)] = bytes;
  s.counters[static_cast<std::size_t>(stat_counter::uploads_accepted)] = uploads;
  return s;
}

TEST(health_monitor, quiet_frames_and_uploads_make_it_unhealthy_until_they_come_back) {
  struct step {
    int at_second;
    std::uint64_t frames, uploads;
    bool healthy;
    std::vector<std::string> problems;
  };
  // Uploads configured, limit 300 s.
  const std::vector<step> steps{
      {0, 0, 0, true, {}},
      {299, 0, 0, true, {}},
      {300, 0, 0, false, {"no frame accepted for 300 s", "no upload accepted for 300 s"}},
      {310, 5, 1, true, {}},
      {609, 5, 1, true, {}},
      {610, 5, 2, false, {"no frame accepted for 300 s"}},
      {700, 6, 2, true, {}},
      {1000, 7, 2, false, {"no upload accepted for 390 s"}},
  };
  health_monitor monitor({true, true, seconds(300)}, kStart);
  for (const step& s : steps) {
    SCOPED_TRACE(s.at_second);
    const health_report report =
        monitor.report(counters(s.frames, 0, s.uploads), kStart + seconds(s.at_second));
    EXPECT_EQ(report.healthy, s.healthy);
    EXPECT_EQ(report.problems, s.problems);
  }
}

TEST(health_monitor, counts_the_last_minute_and_the_time_since_the_last_frame) {
  health_monitor monitor({false, false, seconds(300)}, kStart);
  health_report report = monitor.report(counters(0, 0), kStart);
  EXPECT_FALSE(report.seconds_since_frame);  // none yet
  for (int second = 1; second <= 120; ++second) {
    monitor.observe(counters(second * 10, second * 100), kStart + seconds(second));
  }
  report = monitor.report(counters(1200, 12000), kStart + seconds(125));
  // From 65 s (650 frames, 6500 bytes) to 125 s.
  EXPECT_EQ(report.frames_last_minute, 550u);
  EXPECT_EQ(report.bytes_last_minute, 5500u);
  ASSERT_TRUE(report.seconds_since_frame);
  EXPECT_DOUBLE_EQ(*report.seconds_since_frame, 5.0);
  EXPECT_DOUBLE_EQ(report.seconds_running, 125.0);
  EXPECT_TRUE(report.healthy);  // no uploads configured: frames alone decide
}

}  // namespace
