#include "publish/detail_log.h"

#include "base/log.h"

namespace {

void log_unrecognised(const squitter_message& s) {
  log_printf(LOG_DETAIL, "ICAO:%06X TC:%u LONG: %llX sub: %d", s.address, s.type_code,
             static_cast<unsigned long long>(s.me), static_cast<int>(s.subtype));
}

void log_distance(const position_result& fix) {
  log_printf(LOG_DETAIL, "Distance %f ", static_cast<double>(fix.distance));
}

// Formats up to this one are not named in the log.
constexpr unsigned kLastUnnamedDf = 11;

struct detail_message {
  void operator()(const altitude_reply& r) const {
    log_printf(LOG_DETAIL, "ICAO: %06X ALT: %d DF: %d", r.address, r.altitude,
               static_cast<int>(r.df));
  }
  void operator()(const identity_reply& r) const {
    constexpr int kIdentityReplyDf = 5;
    log_printf(LOG_DETAIL, "ICAO: %06X SQUAWK: %d DF: %d", r.address, r.squawk,
               kIdentityReplyDf);
  }
  void operator()(const all_call_reply&) const {}
  void operator()(const identification& m) const {
    log_printf(LOG_DETAIL, "icao %06X Callsign %s", m.address, m.callsign.data());
  }
  void operator()(const airborne_position& p) const {
    switch (p.fix.status) {
      case POS_NO_PAIR:
        log_printf(LOG_DETAIL, "No second frame within reasonable timeframe");
        return;
      case POS_ZONE_MISMATCH:
        log_printf(LOG_DETAIL, "NL not same");
        return;
      case POS_TOO_FAR:
        log_distance(p.fix);
        return;
      case POS_OK:
        log_printf(LOG_DETAIL, "icao %06X alt %d lat %1.5f lon %1.5f", p.address, p.altitude,
                   static_cast<double>(p.fix.lat), static_cast<double>(p.fix.lon));
        return;
    }
  }
  void operator()(const surface_position& p) const {
    switch (p.fix.status) {
      case POS_NO_PAIR:
      case POS_ZONE_MISMATCH:
        log_unrecognised(p.message);
        return;
      case POS_TOO_FAR:
        log_distance(p.fix);
        return;
      case POS_OK:
        log_printf(LOG_DETAIL, "icao %06X Ground alt %d lat %1.5f lon %1.5f", p.message.address,
                   0, static_cast<double>(p.fix.lat), static_cast<double>(p.fix.lon));
        return;
    }
  }
  void operator()(const velocity_report& r) const {
    const velocity& v = r.value;
    switch (r.kind) {
      case velocity_kind::subtype0:
        log_printf(LOG_DETAIL, "TYPE0 icao %06X gnd_spd %1.1f track %1.1f", r.address, v.speed,
                   v.track);
        return;
      case velocity_kind::ground_speed:
        log_printf(LOG_DETAIL, "icao %06X gnd_spd %1.1f vert_spd %1.1f heading %1.1f", r.address,
                   v.speed, v.vertical_rate, v.track);
        return;
      case velocity_kind::airspeed:
        log_printf(LOG_DETAIL,
                   "icao %06X gnd_spd %1.1f vert_spd %1.1f heading %1.1f NEW SubType", r.address,
                   v.speed, v.vertical_rate, v.track);
        return;
    }
  }
  void operator()(const motionless_velocity&) const {}
  void operator()(const unrecognised_squitter& u) const { log_unrecognised(u.message); }
  void operator()(const other_format& f) const {
    if (f.df > kLastUnnamedDf) log_printf(LOG_DETAIL, "DF: %d", static_cast<int>(f.df));
  }
};

}  // namespace

void publish_detail_log(const decoded_frame& decoded) {
  if (!log_enabled(LOG_DETAIL)) return;
  std::visit(detail_message{}, decoded);
}

void log_unknown_repaired_frame(const mode_s_frame& frame) {
  if (!log_enabled(LOG_DEBUG)) return;
  // The line as received, up to a stray NUL as printing it whole would.
  log_printf(LOG_DEBUG, "CRC correction successful but ICAO not known: %.*s",
             static_cast<int>(frame.line.size()), frame.line.data());
}
