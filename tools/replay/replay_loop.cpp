/*
 * Replays timed chunks through a writer and sleeps until each stamped chunk is due. The pacer ties
 * the first stamp it sees to the current steady-clock time and places later stamps on that
 * timeline. It starts over whenever a stamp drops below the previous one, so a lap that begins
 * with a lower stamp is timed afresh. A stop request is checked during each wait and before each
 * write.
 */
#include "replay_loop.h"

#include <chrono>

#include "stop_request.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The wall-clock time at which each stamp is due.
class pacer {
 public:
  explicit pacer(double speed) : speed_(speed) {}

  // Example: first stamp 1,000,000, this stamp 13,000,000, speed 2: 12,000,000 / 12e6 / 2 = 0.5 s
  // after start_. An equal stamp does not restart the timing.
  clock_type::time_point due(std::uint64_t stamp) {
    if (!started_ || stamp < last_stamp_) {
      started_ = true;
      first_stamp_ = stamp;
      start_ = clock_type::now();
    }
    last_stamp_ = stamp;
    // Because a lower stamp restarts the timing, stamp is never below first_stamp_, so the
    // unsigned subtraction cannot wrap.
    const double seconds = static_cast<double>(stamp - first_stamp_) / kStampHz / speed_;
    return start_ + std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(seconds));
  }

 private:
  double speed_;
  bool started_ = false;
  std::uint64_t first_stamp_ = 0;
  std::uint64_t last_stamp_ = 0;
  clock_type::time_point start_;
};

}  // namespace

replay_end replay(const std::vector<timed_chunk>& chunks, const replay_options& options,
                  const chunk_writer& write) {
  // A speed of 0 or below skips pacing entirely; the pacer then gets 1.0 only so it never divides
  // by zero.
  pacer pace(options.speed > 0 ? options.speed : 1.0);
  do {
    for (const timed_chunk& chunk : chunks) {
      // Chunks without a stamp are written at once.
      if (options.speed > 0 && chunk.stamp) {
        const auto wait = pace.due(*chunk.stamp) - clock_type::now();
        if (wait > clock_type::duration::zero() && !sleep_unless_stopped(wait)) return replay_end::stopped;
      }
      if (stop_requested()) return replay_end::stopped;
      // A write that fails because a stop was requested counts as stopped, not as a lost output.
      if (!write(chunk.bytes)) return stop_requested() ? replay_end::stopped : replay_end::output_gone;
    }
  } while (options.loop && !chunks.empty());
  return replay_end::finished;
}
