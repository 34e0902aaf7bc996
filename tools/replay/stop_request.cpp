/*
 * Keeps a stop flag that SIGINT and SIGTERM set, and a sleep that wakes at least every 50 ms to
 * look at it, so a stop ends a long wait promptly.
 */
#include "stop_request.h"

#include <csignal>
#include <thread>

namespace {

// Only a volatile sig_atomic_t write is done in the handler, so the main flow sees it.
volatile std::sig_atomic_t stop_flag = 0;
// Longest sleep between two looks at the stop flag.
constexpr std::chrono::milliseconds kStopCheck{50};

void on_stop_signal(int) { stop_flag = 1; }

}  // namespace

void install_stop_handlers() {
  struct sigaction action = {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

bool stop_requested() { return stop_flag != 0; }

bool sleep_unless_stopped(std::chrono::steady_clock::duration duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  while (!stop_requested()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return true;
    // Example: a 120 ms wait sleeps 50, 50 and 20 ms, checking the flag before each.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, kStopCheck));
  }
  return false;
}
