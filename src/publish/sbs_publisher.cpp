#include "publish/sbs_publisher.h"

#include "base/number_text.h"
#include "publish/sbs_lines.h"
#include "publish/sbs_time.h"

namespace {

// Room for an altitude in decimal with its sign, and its terminator.
constexpr std::size_t kAltitudeTextSize = kNumberTextRoom + 1;

struct sbs_line {
  byte_queue& out;  // the SBS-1 server's queue

  void operator()(const altitude_reply& r) const {
    // Metric (0) and invalid (-1) altitudes are sent as they are.
    sbs_append_altitude(out, r.address, sbs_time_text(), r.altitude);
  }
  void operator()(const all_call_reply& r) const {
    sbs_append_all_call(out, r.address, sbs_time_text());
  }
  void operator()(const identification& m) const {
    sbs_append_identification(out, m.address, sbs_time_text(), m.callsign.data());
  }
  void operator()(const airborne_position& p) const {
    if (p.fix.status != POS_OK) return;
    // An invalid or negative altitude leaves the field empty.
    char altitude_text[kAltitudeTextSize] = "";
    if (p.altitude >= 0) *put_int(altitude_text, p.altitude) = '\0';
    sbs_append_position(out, p.address, sbs_time_text(), altitude_text, p.fix.lat, p.fix.lon);
  }
  void operator()(const surface_position& p) const {
    if (p.fix.status != POS_OK) return;
    sbs_append_position(out, p.message.address, sbs_time_text(), "0", p.fix.lat, p.fix.lon);
  }
  void operator()(const velocity_report& r) const {
    sbs_append_velocity(out, r.address, sbs_time_text(), r.value.speed, r.value.track,
                        static_cast<int>(r.value.vertical_rate));
  }
  // Kinds that make no SBS-1 line. Each is named, so that a new kind is not
  // compiled until it is decided here whether it makes one.
  void operator()(const identity_reply&) const {}
  void operator()(const motionless_velocity&) const {}
  void operator()(const unrecognised_squitter&) const {}
  void operator()(const other_format&) const {}
};

}  // namespace

void publish_sbs_line(const decoded_frame& decoded, byte_queue& out) {
  std::visit(sbs_line{out}, decoded);
}
