#pragma once
// The time of one frame's tracking: read from the clock once, and only when
// something stores a time (a touch, a new record, a CPR half, a position), which
// many frames (replies, velocities, identifications) never do.

#include <ctime>

#include "base/clock.h"

class frame_clock {
 public:
  frame_clock() = default;
  // A clock that reads `fixed` (for tests of the store rules).
  explicit frame_clock(std::time_t fixed) : now_(fixed) {}

  std::time_t now() {
    if (now_ == kUnread) now_ = clock_now();
    return now_;
  }

 private:
  // The epoch itself is never a frame's time.
  static constexpr std::time_t kUnread = 0;
  std::time_t now_ = kUnread;
};
