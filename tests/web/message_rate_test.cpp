// The message rate the page shows: frames per second per 10-second interval over
// the last 5 minutes, and the interval still running.

#include <gtest/gtest.h>

#include <vector>

#include "web/message_rate.h"

namespace {

constexpr std::time_t kStart = 1'800'000'000;

TEST(message_rate, intervals_of_ten_seconds_and_the_running_one) {
  message_rate rate;
  EXPECT_TRUE(rate.per_second(kStart, 0).empty());
  rate.sample(kStart, 1000);
  rate.sample(kStart + 5, 1400);  // within the interval: not kept
  rate.sample(kStart + 10, 2000);
  rate.sample(kStart + 21, 2550);
  // 100/s, 50/s, then the running interval: 150 frames in 3 s.
  EXPECT_EQ(rate.per_second(kStart + 24, 2700), (std::vector<double>{100, 50, 50}));
  // No second of the running interval has passed yet: it is not shown.
  EXPECT_EQ(rate.per_second(kStart + 21, 2550), (std::vector<double>{100, 50}));
}

TEST(message_rate, five_minutes_are_kept) {
  message_rate rate;
  const std::time_t interval = kRateInterval.count();
  for (std::time_t t = 0; t <= 40 * interval; t += interval) {
    rate.sample(kStart + t, static_cast<std::uint64_t>(t) * 7);
  }
  const std::vector<double> rates = rate.per_second(kStart + 40 * interval, 280 * 10);
  EXPECT_EQ(rates, std::vector<double>(kRateIntervals, 7.0));
}

}  // namespace
