/*
 * Tracks, across reader passes, how long bytes keep arriving with no accepted frame: it reports
 * `missing` once kNoFramesWindow has passed, then at most once per kNoFramesRepeat, and reports
 * `back` on the first accepted frame after a report.
 */
#include "intake/no_frames_watch.h"

frames_report no_frames_watch::pass(time_point now, std::uint64_t bytes, bool frame_accepted) {
  frames_report report;
  if (frame_accepted) {
    if (reported_) report.news = frames_news::back;
    counting_ = false;
    reported_ = false;
    bytes_ = 0;
    return report;
  }
  // A pass with no bytes leaves since_ running, so idle time still counts towards the window.
  if (bytes == 0) return report;
  if (!counting_) {
    counting_ = true;
    since_ = now;
    bytes_ = 0;
  }
  bytes_ += bytes;
  const bool window_full = now - since_ >= kNoFramesWindow;
  const bool may_repeat = !reported_ || now - reported_at_ >= kNoFramesRepeat;
  if (!window_full || !may_repeat) return report;
  report = {frames_news::missing, bytes_,
            std::chrono::duration_cast<std::chrono::seconds>(now - since_)};
  reported_ = true;
  reported_at_ = now;
  // The next report counts the bytes from here on.
  since_ = now;
  bytes_ = 0;
  return report;
}
