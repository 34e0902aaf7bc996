// When the failures of one log are told: the first failure, then at most one a
// minute, and the first write that works again after failing ones.

#include "base/log_write.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;
using news = write_failure_watch::news;

struct write_step {
  std::chrono::seconds at;  // since the first write
  int error;
  news expected;
};

TEST(WriteFailureWatch, TellsTheFirstFailureOnceAMinuteAndTheRecovery) {
  const std::vector<write_step> steps{
      {0s, 0, news::none},
      {1s, ENOSPC, news::failing},
      {2s, ENOSPC, news::none},
      {30s, 0, news::written_again},
      {31s, 0, news::none},
      {40s, ENOSPC, news::none},  // within a minute of the last report
      {61s, ENOSPC, news::failing},
      {62s, ENOSPC, news::none},
      {70s, 0, news::written_again},
  };
  write_failure_watch watch;
  const auto start = std::chrono::steady_clock::time_point{};
  for (const write_step& step : steps) {
    EXPECT_EQ(watch.on_write(step.error, start + step.at), step.expected)
        << step.at.count() << " s";
  }
}

}  // namespace
