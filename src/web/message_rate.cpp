#include "web/message_rate.h"

#include "base/stats.h"

void message_rate::sample(std::time_t now, std::uint64_t total) {
  if (!totals_.empty() && now < totals_.back().first + kRateIntervalSeconds) return;
  totals_.emplace_back(now, total);
  while (totals_.size() > kRateIntervals + 1) totals_.pop_front();
}

std::vector<double> message_rate::per_second() const {
  std::vector<double> rates;
  for (std::size_t i = 1; i < totals_.size(); ++i) {
    const auto& [earlier_time, earlier_total] = totals_[i - 1];
    const auto& [later_time, later_total] = totals_[i];
    const double seconds = static_cast<double>(later_time - earlier_time);
    const double frames =
        later_total >= earlier_total ? static_cast<double>(later_total - earlier_total) : 0.0;
    rates.push_back(seconds > 0 ? frames / seconds : 0.0);
  }
  return rates;
}

std::uint64_t frames_heard() {
  const stats_snapshot stats = stats_read();
  return stats[stat_counter::frames_clean] + stats[stat_counter::frames_repaired_1] +
         stats[stat_counter::frames_repaired_2] + stats[stat_counter::frames_repaired_3];
}
