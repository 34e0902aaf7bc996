#pragma once
// The message rate of the last minutes, for the page: the count of frames heard
// taken every 10 seconds, kept for 5 minutes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <utility>
#include <vector>

// One count is kept per interval of this length (also shown on the page).
inline constexpr std::chrono::seconds kRateInterval{10};
// 5 minutes of intervals.
inline constexpr std::size_t kRateIntervals = 30;

class message_rate {
 public:
  // Takes the total count of frames heard at `now`; kept when an interval has
  // passed since the last one kept.
  void sample(std::time_t now, std::uint64_t total);
  // Frames per second in each interval, oldest first, and last the interval
  // still running up to `now` with `total` frames (once a second of it passed).
  std::vector<double> per_second(std::time_t now, std::uint64_t total) const;

 private:
  std::deque<std::pair<std::time_t, std::uint64_t>> totals_;
};

// Frames accepted in all (as received or repaired), from the statistics.
std::uint64_t frames_heard();
