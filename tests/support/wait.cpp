#include "support/wait.h"

#include <thread>

namespace support {

namespace {
// Short enough to keep tests quick, long enough not to spin.
constexpr std::chrono::milliseconds kPollInterval{5};
}  // namespace

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(kPollInterval);
  }
  return condition();
}

}  // namespace support
