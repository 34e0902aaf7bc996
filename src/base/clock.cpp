#include "base/clock.h"

#include <atomic>

namespace {
// 0 means "use the wall clock"; tests pin a non-zero time. Process-wide on
// purpose, like the wall clock it stands in for: every room reads the same time.
std::atomic<std::time_t> pinned_time{0};
}  // namespace

std::time_t clock_now() {
  const std::time_t pinned = pinned_time.load(std::memory_order_relaxed);
  return pinned != 0 ? pinned : std::time(nullptr);
}

void clock_pin(std::time_t fixed) { pinned_time.store(fixed, std::memory_order_relaxed); }

void clock_release() { pinned_time.store(0, std::memory_order_relaxed); }
