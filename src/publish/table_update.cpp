#include "publish/table_update.h"

#include "modes/aircraft_table.h"

namespace {

struct table_update {
  void operator()(const altitude_reply& r) const {
    // The table ignores 0 (metric) and -1 (invalid).
    aircraft_update(r.address, nullptr, 0.0f, 0.0f, 0, r.altitude, 0.0, 0.0);
  }
  void operator()(const identity_reply& r) const {
    aircraft_update(r.address, nullptr, 0.0f, 0.0f, r.squawk, 0, 0.0, 0.0);
  }
  void operator()(const identification& m) const {
    auto callsign = m.callsign;
    aircraft_update(m.address, callsign.data(), 0, 0, 0, 0, 0, 0);
  }
  void operator()(const airborne_position& p) const {
    if (p.fix.status != POS_OK) return;
    aircraft_update(p.address, nullptr, p.fix.lat, p.fix.lon, 0, p.altitude, 0, 0);
  }
  void operator()(const surface_position& p) const {
    if (p.fix.status != POS_OK) return;
    aircraft_update(p.message.address, nullptr, p.fix.lat, p.fix.lon, 0, 0, 0, 0);
  }
  void operator()(const velocity_report& r) const {
    aircraft_update(r.address, nullptr, 0, 0, 0, 0, r.value.track, r.value.speed);
  }
  // All-call replies, refused velocities, unrecognised messages and other formats.
  template <typename other>
  void operator()(const other&) const {}
};

}  // namespace

void publish_table_update(const decoded_frame& decoded) { std::visit(table_update{}, decoded); }
