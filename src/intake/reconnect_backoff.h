#pragma once
// How long a network feed waits before it connects again.

#include <algorithm>
#include <chrono>

// Wait after the first failure or closed connection.
inline constexpr std::chrono::seconds kFirstReconnectDelay{1};
// The wait doubles after every failure up to this bound.
inline constexpr std::chrono::seconds kLongestReconnectDelay{30};
// A connection that lasted this long was a good one: the next wait starts again
// from kFirstReconnectDelay.
inline constexpr std::chrono::seconds kStableConnection{60};

class reconnect_backoff {
 public:
  // The wait before the next attempt, after a failed attempt or a closed connection.
  std::chrono::seconds next_delay() {
    const std::chrono::seconds delay = next_;
    next_ = std::min(next_ * 2, kLongestReconnectDelay);
    return delay;
  }
  // A connection has ended after lasting `lasted`.
  void connection_ended(std::chrono::steady_clock::duration lasted) {
    if (lasted >= kStableConnection) next_ = kFirstReconnectDelay;
  }

 private:
  std::chrono::seconds next_ = kFirstReconnectDelay;
};
