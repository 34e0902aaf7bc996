#pragma once
// Noticing a receiver whose bytes hold no frames (wrong line speed, an output
// format the intake does not know) and noticing when frames come back.

#include <chrono>
#include <cstdint>

// Bytes must have kept arriving without an accepted frame for this long before
// the system says so.
inline constexpr std::chrono::seconds kNoFramesWindow{10};
// While it lasts, the message is repeated at most this often.
inline constexpr std::chrono::seconds kNoFramesRepeat{300};

enum class frames_news {
  none,
  missing,  // bytes arrived for kNoFramesWindow and no frame was accepted
  back      // a frame was accepted again after `missing` was reported
};

struct frames_report {
  frames_news news = frames_news::none;
  std::uint64_t bytes = 0;             // with `missing`: bytes that arrived in `span`
  std::chrono::seconds span{0};        // with `missing`: how long they kept arriving
};

class no_frames_watch {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  // One reader pass at `now`: the bytes it read and whether a frame was accepted.
  frames_report pass(time_point now, std::uint64_t bytes, bool frame_accepted);

 private:
  bool counting_ = false;  // bytes arrived since the last accepted frame or report
  time_point since_{};
  std::uint64_t bytes_ = 0;
  bool reported_ = false;
  time_point reported_at_{};
};
