// The wait between connection attempts to a network feed.

#include "intake/reconnect_backoff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using std::chrono::seconds;

TEST(reconnect_backoff, doubles_to_thirty_seconds_and_starts_over_after_a_lasting_connection) {
  reconnect_backoff backoff;
  std::vector<long long> waits;
  for (int i = 0; i < 7; ++i) waits.push_back(backoff.next_delay().count());
  EXPECT_EQ(waits, (std::vector<long long>{1, 2, 4, 8, 16, 30, 30}));

  backoff.connection_ended(seconds(59));
  EXPECT_EQ(backoff.next_delay(), seconds(30));
  backoff.connection_ended(seconds(60));
  EXPECT_EQ(backoff.next_delay(), seconds(1));
  EXPECT_EQ(backoff.next_delay(), seconds(2));
}

// One pass of the watch: seconds since the start, bytes read, frame accepted.

}  // namespace
