#include "publish/publish.h"

#include "publish/detail_log.h"
#include "publish/frame_relay.h"
#include "base/stats.h"
#include "publish/sbs_publisher.h"

namespace {

void count_position(pos_status status) {
  switch (status) {
    case POS_OK:
      return stats_count(stat_counter::positions_decoded);
    case POS_NO_PAIR:
      return stats_count(stat_counter::positions_no_pair);
    case POS_ZONE_MISMATCH:
      return stats_count(stat_counter::positions_zones_differ);
    case POS_TOO_FAR:
      return stats_count(stat_counter::positions_too_far);
  }
}

// Position outcomes are counted in the statistics; the other kinds count
// nothing here. Each kind is named, so that a new one is not compiled until it
// is decided here whether it counts.
struct position_counter {
  void operator()(const airborne_position& p) const { count_position(p.fix.status); }
  void operator()(const surface_position& p) const { count_position(p.fix.status); }
  void operator()(const altitude_reply&) const {}
  void operator()(const identity_reply&) const {}
  void operator()(const all_call_reply&) const {}
  void operator()(const identification&) const {}
  void operator()(const velocity_report&) const {}
  void operator()(const motionless_velocity&) const {}
  void operator()(const unrecognised_squitter&) const {}
  void operator()(const other_format&) const {}
};

void count_decoded(const decoded_frame& decoded) { std::visit(position_counter{}, decoded); }

}  // namespace

void publish_frame(const mode_s_frame& frame, const decoded_frame& decoded,
                   publish_outputs& outputs) {
  count_decoded(decoded);
  publish_detail_log(decoded);
  // Without an SBS-1 client nothing would read the lines.
  if (outputs.sbs_lines_wanted) publish_sbs_line(decoded, outputs.sbs);
  if (frame_is_forwarded(decoded)) {
    publish_frame_relay(frame, outputs.relay, outputs.relay_lines_wanted);
  }
}
