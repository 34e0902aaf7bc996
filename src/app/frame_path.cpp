#include "app/frame_path.h"

#include <optional>
#include <string_view>
#include <variant>

#include "base/stats.h"
#include "modes/frame.h"
#include "modes/frame_check.h"
#include "modes/frame_evidence.h"
#include "modes/parity.h"
#include "publish/detail_log.h"
#include "publish/publish.h"
#include "publish/shared_frame.h"

namespace {

// What the check's verdict lets through: the tracking decides and takes the
// frame into the aircraft state, then the publishers write what it carries.
// Returns what the tracking made of it.
track_outcome accept(const mode_s_frame& frame, frame_verdict verdict, aircraft_tracker& tracker,
                     publish_outputs& outputs) {
  track_outcome outcome = tracker.track(frame, verdict);
  switch (outcome.acceptance) {
    case frame_acceptance::accepted:
      if (verdict == frame_verdict::repaired) {
        stats_count_repaired(frame.repaired_bits);
      } else {
        stats_count(stat_counter::frames_clean);
      }
      publish_frame(frame, outcome.decoded, outputs);
      break;
    case frame_acceptance::no_room:
      break;
    case frame_acceptance::unknown_address:
      stats_count(stat_counter::frames_refused_parity);
      log_unknown_repaired_frame(frame);
      break;
    case frame_acceptance::unrepairable:
      stats_count(stat_counter::frames_refused_parity);
      break;
  }
  return outcome;
}

bool shares_wanted(const publish_outputs& outputs) {
  return outputs.beast_records_wanted || outputs.avr_lines_wanted;
}

// Frames that name their sender in bytes 1 to 3: shared when their parity is
// sound (or an all-call reply's holds an interrogator code) or was repaired.
bool is_addressed_share(const mode_s_frame& frame) {
  const downlink_format format = frame.format();
  if (!frame.is_long()) return format == downlink_format::all_call;
  return is_extended_squitter(format);
}

// Short replies whose parity is the address: shared when it is an aircraft's in
// the table.
bool is_overlaid_short_share(const mode_s_frame& frame) {
  const downlink_format format = frame.format();
  return !frame.is_long() && (format == downlink_format::short_air_air ||
                              format == downlink_format::altitude_reply ||
                              format == downlink_format::identity_reply);
}

// Long replies whose parity is the address. The check knows nothing of them and
// takes them for damaged frames; they are shared as received when their syndrome
// is the address of an aircraft in the table.
bool is_overlaid_long_share(const mode_s_frame& frame) {
  const downlink_format format = frame.format();
  return frame.is_long() &&
         (format == downlink_format::long_air_air || format == downlink_format::comm_b_altitude ||
          format == downlink_format::comm_b_identity);
}

// Whether a frame the check and the tracking judged is shared, corrected as it
// now stands. Frames refused or dropped never are, nor repairs of more bits than
// `repaired_limit`: a missing frame does less harm downstream than a wrong one.
bool shared_after_tracking(const mode_s_frame& frame, frame_verdict verdict,
                           const track_outcome& outcome, unsigned repaired_limit) {
  if (outcome.acceptance != frame_acceptance::accepted) return false;
  switch (verdict) {
    case frame_verdict::undamaged:
    case frame_verdict::interrogator_code:
      return is_addressed_share(frame);
    case frame_verdict::repaired:
      return is_addressed_share(frame) && frame.repaired_bits <= repaired_limit;
    case frame_verdict::address_overlaid:
      // The tracking makes a reply from an address it never heard other_format.
      return is_overlaid_short_share(frame) &&
             !std::holds_alternative<other_format>(outcome.decoded);
    case frame_verdict::unrepairable:
      break;
  }
  return false;
}

// A long address-overlaid reply as received, kept aside before the check
// changes its bytes.
std::optional<mode_s_frame> overlaid_long_as_received(const mode_s_frame& frame,
                                                      const publish_outputs& outputs) {
  if (!shares_wanted(outputs) || !is_overlaid_long_share(frame)) return std::nullopt;
  mode_s_frame kept = frame;
  kept.address = frame_syndrome(frame.bytes.data(), frame.length);
  return kept;
}

bool is_known_address(aircraft_tracker& tracker, std::uint32_t address) {
  if (is_void_address(address)) return false;
  aircraft_table::frame_access access = tracker.table().lock();
  return access.find(address) != nullptr;
}

}  // namespace

bool frame_path::take_frame(mode_s_frame& frame) {
  const std::optional<mode_s_frame> overlaid_long = overlaid_long_as_received(frame, outputs_);
  const frame_verdict verdict =
      frame.is_long() ? check_long_frame(frame) : check_short_frame(frame);
  // Judged from the verdict on the frame as received, before accept() does
  // anything with it.
  const bool evidence = frame_is_evidence(frame, verdict);
  const track_outcome outcome = accept(frame, verdict, tracker_, outputs_);
  if (!shares_wanted(outputs_)) return evidence;
  if (overlaid_long) {
    if (is_known_address(tracker_, overlaid_long->address)) {
      publish_shared_frame(*overlaid_long, outputs_);
    }
  } else if (shared_after_tracking(frame, verdict, outcome, outputs_.shared_repaired_bits)) {
    publish_shared_frame(frame, outputs_);
  }
  return evidence;
}

void frame_path::take_mode_ac_record(const beast_record& record) {
  std::uint64_t stamp = 0;
  for (const std::uint8_t byte : record.stamp) stamp = stamp << 8 | byte;
  publish_mode_ac_record(stamp, record.signal, record.data.data(), outputs_);
}

void frame_path::take_short_line(std::string_view line) {
  std::optional<mode_s_frame> frame = parse_frame_line(line, kShortFrameBytes);
  if (frame) take_frame(*frame);
}

void frame_path::take_long_line(std::string_view line) {
  std::optional<mode_s_frame> frame = parse_frame_line(line, kLongFrameBytes);
  if (frame) take_frame(*frame);
}
