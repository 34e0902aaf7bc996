/*
 * Passes what each decoded frame says about its aircraft to the aircraft table through
 * aircraft_update, keyed by the frame's address. Each kind of message gives only the fields it
 * carries.
 */
#include "publish/table_update.h"

#include "modes/aircraft_table.h"

namespace {

struct table_update {
  void operator()(const altitude_reply& r) const {
    // The table ignores 0 (metric) and -1 (invalid).
    aircraft_update(r.address, {.altitude = r.altitude});
  }
  void operator()(const identity_reply& r) const {
    aircraft_update(r.address, {.squawk = r.squawk});
  }
  void operator()(const identification& m) const {
    aircraft_update(m.address, {.callsign = m.callsign.data()});
  }
  void operator()(const airborne_position& p) const {
    // Positions that could not be resolved (no pair, zones differ, too far) leave the table alone.
    if (p.fix.status != POS_OK) return;
    aircraft_update(p.address, {.lat = p.fix.lat, .lon = p.fix.lon, .altitude = p.altitude});
  }
  void operator()(const surface_position& p) const {
    if (p.fix.status != POS_OK) return;
    // A surface fix gives no altitude to the table.
    aircraft_update(p.message.address, {.lat = p.fix.lat, .lon = p.fix.lon});
  }
  void operator()(const velocity_report& r) const {
    aircraft_update(r.address, {.track = r.value.track, .speed = r.value.speed});
  }
  // All-call replies, refused velocities, unrecognised messages and other formats.
  template <typename other>
  void operator()(const other&) const {}
};

}  // namespace

void publish_table_update(const decoded_frame& decoded) { std::visit(table_update{}, decoded); }
