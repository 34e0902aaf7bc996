/*
 * Keeps the frames-heard total at most once per kRateInterval, up to kRateIntervals + 1 totals,
 * and turns neighbouring totals into rates per second. sample() must be called regularly for the
 * history to fill. per_second() adds a last, partial interval from the live total.
 */
#include "web/message_rate.h"

#include "base/stats.h"

namespace {

std::chrono::seconds time_between(std::time_t earlier, std::time_t later) {
  return std::chrono::seconds(later - earlier);
}

double rate_between(const std::pair<std::time_t, std::uint64_t>& earlier,
                    const std::pair<std::time_t, std::uint64_t>& later) {
  const std::chrono::duration<double> span = time_between(earlier.first, later.first);
  // A total lower than the earlier one counts as no frames rather than wrapping round.
  const double frames =
      later.second >= earlier.second ? static_cast<double>(later.second - earlier.second) : 0.0;
  // For example, 1000 frames at t=0 and 1250 at t=10 give 25.0 per second; a zero span gives 0.
  return span.count() > 0 ? frames / span.count() : 0.0;
}

}  // namespace

void message_rate::sample(std::time_t now, std::uint64_t total) {
  // A total arriving within 10 seconds of the last kept one is dropped, not averaged in.
  if (!totals_.empty() && time_between(totals_.back().first, now) < kRateInterval) return;
  // 31 totals bound 30 intervals, the 5 minutes.
  totals_.emplace_back(now, total);
  while (totals_.size() > kRateIntervals + 1) totals_.pop_front();
}

std::vector<double> message_rate::per_second(std::time_t now, std::uint64_t total) const {
  std::vector<double> rates;
  for (std::size_t i = 1; i < totals_.size(); ++i) {
    rates.push_back(rate_between(totals_[i - 1], totals_[i]));
  }
  // The running interval is added only once time has moved on since the last kept total.
  if (!totals_.empty() && now > totals_.back().first) {
    rates.push_back(rate_between(totals_.back(), {now, total}));
  }
  return rates;
}

std::uint64_t frames_heard() {
  const stats_snapshot stats = stats_read();
  return stats[stat_counter::frames_clean] + stats[stat_counter::frames_repaired_1] +
         stats[stat_counter::frames_repaired_2] + stats[stat_counter::frames_repaired_3];
}
