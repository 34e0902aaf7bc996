#include "app/frame_path.h"

#include <optional>
#include <string_view>

#include "base/stats.h"
#include "modes/frame.h"
#include "modes/frame_check.h"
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

constexpr unsigned kDfAllCall = 11;
constexpr unsigned kDfSquitter = 17;
constexpr unsigned kDfNonTransponderSquitter = 18;

// Every aircraft sends all-call replies and extended squitters several times a
// second, while line noise passes the 24-bit parity about once in sixteen million
// frames. Only a frame taken as received counts (the verdict is judged before
// accept() does anything with it).
bool proves_real_output(const mode_s_frame& frame, frame_verdict verdict) {
  const unsigned df = frame.df();
  if (!frame.is_long()) {
    return df == kDfAllCall &&
           (verdict == frame_verdict::undamaged || verdict == frame_verdict::interrogator_code);
  }
  return verdict == frame_verdict::undamaged &&
         (df == kDfSquitter || df == kDfNonTransponderSquitter);
}

}  // namespace

bool frame_path::take_frame(mode_s_frame& frame) {
  const frame_verdict verdict =
      frame.is_long() ? check_long_frame(frame) : check_short_frame(frame);
  const bool evidence = proves_real_output(frame, verdict);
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
