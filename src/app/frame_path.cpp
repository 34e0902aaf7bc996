#include "app/frame_path.h"

#include <optional>
#include <string_view>

#include "base/stats.h"
#include "modes/frame.h"
#include "modes/frame_check.h"
#include "modes/frame_evidence.h"
#include "publish/detail_log.h"
#include "publish/publish.h"

namespace {

// What the check's verdict lets through: the tracking decides and takes the
// frame into the aircraft state, then the publishers write what it carries.
void accept(const mode_s_frame& frame, frame_verdict verdict, aircraft_tracker& tracker,
            publish_outputs& outputs) {
  const track_outcome outcome = tracker.track(frame, verdict);
  switch (outcome.acceptance) {
    case frame_acceptance::accepted:
      if (verdict == frame_verdict::repaired) {
        stats_count_repaired(frame.repaired_bits);
      } else {
        stats_count(stat_counter::frames_clean);
      }
      publish_frame(frame, outcome.decoded, outputs);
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

bool frame_path::take_frame(mode_s_frame& frame) {
  const frame_verdict verdict =
      frame.is_long() ? check_long_frame(frame) : check_short_frame(frame);
  // Judged from the verdict on the frame as received, before accept() does
  // anything with it.
  const bool evidence = frame_is_evidence(frame, verdict);
  accept(frame, verdict, tracker_, outputs_);
  return evidence;
}

void frame_path::take_short_line(std::string_view line) {
  std::optional<mode_s_frame> frame = parse_frame_line(line, kShortFrameBytes);
  if (frame) accept(*frame, check_short_frame(*frame), tracker_, outputs_);
}

void frame_path::take_long_line(std::string_view line) {
  std::optional<mode_s_frame> frame = parse_frame_line(line, kLongFrameBytes);
  if (frame) accept(*frame, check_long_frame(*frame), tracker_, outputs_);
}
