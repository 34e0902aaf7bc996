#include "app/frame_path.h"

#include <optional>
#include <string_view>

#include "base/stats.h"
#include "modes/frame.h"
#include "modes/frame_check.h"
#include "modes/frame_evidence.h"
#include "publish/detail_log.h"
#include "publish/publish.h"
#include "tracking/process_tracker.h"

namespace {

// What the check's verdict lets through: the tracking decides and takes the
// frame into the aircraft state, then the publishers write what it carries.
void accept(const mode_s_frame& frame, frame_verdict verdict) {
  const track_outcome outcome = process_tracker().track(frame, verdict);
  switch (outcome.acceptance) {
    case frame_acceptance::accepted:
      if (verdict == frame_verdict::repaired) {
        stats_count_repaired(frame.repaired_bits);
      } else {
        stats_count(stat_counter::frames_clean);
      }
      publish_frame(frame, outcome.decoded);
      return;
    case frame_acceptance::no_room:
      return;
    case frame_acceptance::unknown_address:
      stats_count(stat_counter::frames_refused_parity);
      log_unknown_repaired_frame(frame);
      return;
    case frame_acceptance::unrepairable:
      stats_count(stat_counter::frames_refused_parity);
      return;
  }
}

}  // namespace

bool handle_frame(mode_s_frame& frame) {
  const frame_verdict verdict =
      frame.is_long() ? check_long_frame(frame) : check_short_frame(frame);
  // Judged from the verdict on the frame as received, before accept() does
  // anything with it.
  const bool evidence = frame_is_evidence(frame, verdict);
  accept(frame, verdict);
  return evidence;
}

void handle_short_frame(const char* line, std::size_t length) {
  std::optional<mode_s_frame> frame = parse_frame_line({line, length}, kShortFrameBytes);
  if (frame) accept(*frame, check_short_frame(*frame));
}

void handle_long_frame(const char* line, std::size_t length) {
  std::optional<mode_s_frame> frame = parse_frame_line({line, length}, kLongFrameBytes);
  if (frame) accept(*frame, check_long_frame(*frame));
}
