#pragma once
// Bounded waiting for something another process or thread will bring about.

#include <chrono>
#include <functional>

namespace support {

// Checks `condition` every few milliseconds until it holds (true) or `timeout`
// has passed (false). The condition is checked once more at the deadline.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace support
