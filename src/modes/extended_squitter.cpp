// All-call replies and extended squitters: SBS-1 lines, log lines and table updates.

#include "modes/extended_squitter.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "base/log.h"
#include "modes/aircraft_table.h"
#include "modes/altitude.h"
#include "modes/callsign.h"
#include "modes/me_field.h"
#include "modes/parity.h"
#include "modes/position.h"
#include "modes/sbs_lines.h"
#include "modes/sbs_time.h"
#include "modes/velocity.h"

namespace {

// These are the raw downlink format numbers as frame_df returns them, compared as plain integers
// rather than as downlink_format values.
constexpr unsigned kAllCallDf = 11;
constexpr unsigned kSquitterDf = 17;
constexpr unsigned kNonTransponderSquitterDf = 18;

constexpr unsigned kIdentificationType = 4;
constexpr unsigned kFirstSurfaceType = 5;
constexpr unsigned kLastSurfaceType = 8;
constexpr unsigned kFirstAirborneType = 9;
constexpr unsigned kLastAirborneType = 18;
constexpr unsigned kNotAPositionType = 15;
constexpr unsigned kVelocityType = 19;

// Room for an altitude in decimal with its sign.
constexpr std::size_t kAltitudeTextSize = 16;

// What every step needs of the frame being decoded.
struct squitter {
  // This is filled once in decode_extended_squitter and passed by reference through every step
  // below. time_text is the same string for every SBS line of one frame.
  std::uint32_t address;
  const char* time_text;
  std::uint64_t me;
  unsigned type_code;
  unsigned subtype;
};

// Logs the raw ME field and still returns 1. Across this file, each step returns 0 in the same
// cases where forwarding_rule in decoded.h refuses the frame: an unresolved airborne position, a
// position too far away, and a velocity with no usable components.
int unrecognised(const squitter& s) {
  log_printf(LOG_DETAIL, "ICAO:%06X TC:%u LONG: %llX sub: %d", s.address, s.type_code,
             static_cast<unsigned long long>(s.me), static_cast<int>(s.subtype));
  return 1;
}

// Only the callsign goes to aircraft_update; every numeric argument is passed as 0.
int identification(const squitter& s) {
  char callsign[kCallsignLength + 1];
  decode_callsign(s.me, callsign);
  log_printf(LOG_DETAIL, "icao %06X Callsign %s", s.address, callsign);
  sbs_append_identification(s.address, s.time_text, callsign);
  aircraft_update(s.address, callsign, 0, 0, 0, 0, 0, 0);
  return 1;
}

struct cpr_fields {
  int parity;
  std::uint32_t lat;
  std::uint32_t lon;
};

// Same bit layout as cpr_of in decode_squitter.cpp: parity at ME bit 22, then 17 bits each of
// latitude and longitude.
cpr_fields cpr_of(std::uint64_t me) {
  return {static_cast<int>(me_bit(me, 22)), static_cast<std::uint32_t>(me_bits(me, 23, 39)),
          static_cast<std::uint32_t>(me_bits(me, 40, 56))};
}

// The altitude is decoded before the pair is resolved but is used only when the fix is POS_OK.
// count_position runs before the switch, so unresolved and distant positions are tallied too.
int airborne_position(const squitter& s) {
  const std::int32_t altitude =
      decode_altitude(static_cast<std::uint32_t>(me_bits(s.me, 9, 20)), altitude_form::bits12);
  const cpr_fields cpr = cpr_of(s.me);
  const position_result fix = decode_position(s.address, cpr.parity, cpr.lat, cpr.lon);
  count_position(fix.status);
  switch (fix.status) {
    case POS_NO_PAIR:
      log_printf(LOG_DETAIL, "No second frame within reasonable timeframe");
      return 0;
    case POS_ZONE_MISMATCH:
      log_printf(LOG_DETAIL, "NL not same");
      return 0;
    case POS_TOO_FAR:
      return 0;
    case POS_OK:
      break;
  }
  log_printf(LOG_DETAIL, "icao %06X alt %d lat %1.5f lon %1.5f", s.address, altitude,
             static_cast<double>(fix.lat), static_cast<double>(fix.lon));
  aircraft_update(s.address, nullptr, fix.lat, fix.lon, 0, altitude, 0, 0);
  // An invalid or negative altitude leaves the field empty.
  char altitude_text[kAltitudeTextSize] = "";
  // For example, -1 for an invalid code leaves the text empty, whereas 0 from a metric code is
  // printed as "0".
  if (altitude >= 0) std::snprintf(altitude_text, sizeof altitude_text, "%d", altitude);
  sbs_append_position(s.address, s.time_text, altitude_text, fix.lat, fix.lon);
  return 1;
}

// Unlike an airborne position, a surface position with no pair or a zone mismatch is logged as
// unrecognised and kept (returns 1); only POS_TOO_FAR drops it. The altitude is logged, stored and
// written to the SBS line as 0.
int surface_position(const squitter& s) {
  const cpr_fields cpr = cpr_of(s.me);
  const position_result fix = decode_surface_position(s.address, cpr.parity, cpr.lat, cpr.lon);
  count_position(fix.status);
  switch (fix.status) {
    case POS_NO_PAIR:
    case POS_ZONE_MISMATCH:
      return unrecognised(s);
    case POS_TOO_FAR:
      return 0;
    case POS_OK:
      break;
  }
  log_printf(LOG_DETAIL, "icao %06X Ground alt %d lat %1.5f lon %1.5f", s.address, 0,
             static_cast<double>(fix.lat), static_cast<double>(fix.lon));
  aircraft_update(s.address, nullptr, fix.lat, fix.lon, 0, 0, 0, 0);
  sbs_append_position(s.address, s.time_text, "0", fix.lat, fix.lon);
  return 1;
}

// The aircraft table gets only track and speed. The SBS line also gets the vertical rate,
// truncated to an int.
void publish_velocity(const squitter& s, const velocity& v) {
  aircraft_update(s.address, nullptr, 0, 0, 0, 0, v.track, v.speed);
  sbs_append_velocity(s.address, s.time_text, v.speed, v.track,
                      static_cast<int>(v.vertical_rate));
}

// When the subtype 0 to 2 decoders return nothing, the step returns 0 without logging or writing a
// line. Subtypes 3 and 4 always publish.
int velocity_message(const squitter& s) {
  switch (s.subtype) {
    case 0: {
      const std::optional<velocity> v = decode_velocity_subtype0(s.me);
      if (!v) return 0;
      // The subtype 0 log line leaves out the vertical rate, even though publish_velocity still
      // sends it to the SBS line.
      log_printf(LOG_DETAIL, "TYPE0 icao %06X gnd_spd %1.1f track %1.1f", s.address, v->speed,
                 v->track);
      publish_velocity(s, *v);
      return 1;
    }
    case 1:
    case 2: {
      const std::optional<velocity> v = decode_ground_velocity(s.me, s.subtype);
      if (!v) return 0;
      log_printf(LOG_DETAIL, "icao %06X gnd_spd %1.1f vert_spd %1.1f heading %1.1f", s.address,
                 v->speed, v->vertical_rate, v->track);
      publish_velocity(s, *v);
      return 1;
    }
    case 3:
    case 4: {
      const velocity v = decode_air_velocity(s.me, s.subtype);
      log_printf(LOG_DETAIL, "icao %06X gnd_spd %1.1f vert_spd %1.1f heading %1.1f NEW SubType",
                 s.address, v.speed, v.vertical_rate, v.track);
      publish_velocity(s, v);
      return 1;
    }
    default:
      return unrecognised(s);
  }
}

// The same dispatch order and ranges as extended_squitter_of in decode_squitter.cpp.
int extended_squitter(const squitter& s) {
  const unsigned tc = s.type_code;
  if (tc == kIdentificationType) return identification(s);
  if (tc >= kFirstSurfaceType && tc <= kLastSurfaceType) return surface_position(s);
  if (tc >= kFirstAirborneType && tc <= kLastAirborneType && tc != kNotAPositionType) {
    return airborne_position(s);
  }
  if (tc == kVelocityType) return velocity_message(s);
  return unrecognised(s);
}

}  // namespace

// Works on the current frame from frame_bytes(). Address and DF are read before the format is
// known, because the all-call line needs only the address.
int decode_extended_squitter() {
  const char* time_text = sbs_time_text();
  const auto& frame = frame_bytes();
  const unsigned df = frame_df(frame.data());
  const std::uint32_t address = frame_address(frame.data());
  if (df == kAllCallDf) {
    sbs_append_all_call(address, time_text);
    return 1;
  }
  if (df == kSquitterDf || df == kNonTransponderSquitterDf) {
    const std::uint64_t me = frame_me(frame);
    // The type code is ME bits 1 to 5 and the subtype ME bits 6 to 8.
    return extended_squitter({address, time_text, me, static_cast<unsigned>(me_bits(me, 1, 5)),
                              static_cast<unsigned>(me_bits(me, 6, 8))});
  }
  // Other formats are logged only above 11: for example, DF 20 is logged but DF 4 is not. Both
  // return 1.
  if (df > kAllCallDf) log_printf(LOG_DETAIL, "DF: %d", static_cast<int>(df));
  return 1;
}
