#include "app/frame_path.h"

#include <optional>
#include <string_view>

#include "base/stats.h"
#include "modes/aircraft_table.h"
#include "modes/decode.h"
#include "modes/frame.h"
#include "modes/frame_check.h"
#include "publish/detail_log.h"
#include "publish/publish.h"

namespace {

// What the check's verdict lets through, and how it is decoded.
void accept(const mode_s_frame& frame, frame_verdict verdict) {
  switch (verdict) {
    case frame_verdict::undamaged:
      // The confirmed address refreshes its record, which must exist before
      // decoding looks for it; without room for a new one the frame is dropped.
      if (!aircraft_touch(frame.address)) return;
      stats_count(stat_counter::frames_clean);
      break;
    case frame_verdict::address_overlaid:
      stats_count(stat_counter::frames_clean);
      publish_frame(frame, decode_overlaid_reply(frame));
      return;
    case frame_verdict::interrogator_code:
      stats_count(stat_counter::frames_clean);
      break;
    case frame_verdict::repaired:
      // Repair could invent an address: only aircraft already heard are believed.
      if (!aircraft_known(frame.address)) {
        stats_count(stat_counter::frames_refused_parity);
        log_unknown_repaired_frame(frame);
        return;
      }
      stats_count_repaired(frame.repaired_bits);
      break;
    case frame_verdict::unrepairable:
      stats_count(stat_counter::frames_refused_parity);
      return;
  }
  publish_frame(frame, decode_checked_frame(frame));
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

bool handle_frame(mode_s_frame& frame) {
  const frame_verdict verdict =
      frame.is_long() ? check_long_frame(frame) : check_short_frame(frame);
  const bool evidence = proves_real_output(frame, verdict);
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
