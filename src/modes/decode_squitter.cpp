// All-call replies and extended squitters: what each message carries.

#include <algorithm>
#include <cstdint>
#include <optional>

#include "modes/altitude.h"
#include "modes/callsign.h"
#include "modes/decode.h"
#include "modes/me_field.h"
#include "modes/velocity.h"

namespace {

// The type code ranges as extended_squitter_of tests them, in this order: 4 is an identification,
// 5 to 8 a surface position, 9 to 18 an airborne position except 15, and 19 a velocity.
constexpr unsigned kIdentificationType = 4;
constexpr unsigned kFirstSurfaceType = 5;
constexpr unsigned kLastSurfaceType = 8;
constexpr unsigned kFirstAirborneType = 9;
constexpr unsigned kLastAirborneType = 18;
constexpr unsigned kNotAPositionType = 15;
constexpr unsigned kVelocityType = 19;

// The callsign is decoded into a local buffer of kCallsignLength + 1 characters and then copied
// whole, terminator included, into the array of the same size. The emitter category is the
// subtype, meaning ME bits 6 to 8.
decoded_frame identification_of(const squitter_message& s) {
  identification decoded{s.address, {}, s.subtype};
  char callsign[kCallsignLength + 1];
  decode_callsign(s.me, callsign);
  std::copy(std::begin(callsign), std::end(callsign), decoded.callsign.begin());
  return decoded;
}

// Takes the CPR parity from ME bit 22, and the 17-bit latitude and longitude from bits 23 to 39
// and 40 to 56.
cpr_fields cpr_of(std::uint64_t me) {
  return {static_cast<int>(me_bit(me, 22)), static_cast<std::uint32_t>(me_bits(me, 23, 39)),
          static_cast<std::uint32_t>(me_bits(me, 40, 56))};
}

// The fix is left default-constructed; the tracking fills it once it holds the other frame of the
// CPR pair.
decoded_frame airborne_position_of(const squitter_message& s) {
  const std::int32_t altitude =
      decode_altitude(static_cast<std::uint32_t>(me_bits(s.me, 9, 20)), altitude_form::bits12);
  return airborne_position{s.address, altitude, cpr_of(s.me), {}};
}

// Keeps the whole message, since the tracking may later have to report it as unrecognised.
decoded_frame surface_position_of(const squitter_message& s) {
  return surface_position{s, cpr_of(s.me), {}};
}

// An empty optional from the decoders means neither component could be used, and the result is a
// motionless_velocity rather than a report.
decoded_frame velocity_of(const std::optional<velocity>& v, velocity_kind kind,
                          std::uint32_t address) {
  if (!v) return motionless_velocity{address};
  return velocity_report{address, kind, *v};
}

// Subtypes 3 and 4 bypass velocity_of because decode_air_velocity returns a value, not an
// optional, so they are never motionless. Subtypes 5 to 7 are unrecognised.
decoded_frame velocity_message_of(const squitter_message& s) {
  switch (s.subtype) {
    case 0:
      return velocity_of(decode_velocity_subtype0(s.me), velocity_kind::subtype0, s.address);
    case 1:
    case 2:
      return velocity_of(decode_ground_velocity(s.me, s.subtype), velocity_kind::ground_speed,
                         s.address);
    case 3:
    case 4:
      return velocity_report{s.address, velocity_kind::airspeed,
                             decode_air_velocity(s.me, s.subtype)};
    default:
      return unrecognised_squitter{s};
  }
}

// For example, type code 15 falls in the airborne range but is excluded, is not 19, and so ends as
// unrecognised_squitter; so do 0 to 3 and 20 and above.
decoded_frame extended_squitter_of(const squitter_message& s) {
  const unsigned tc = s.type_code;
  if (tc == kIdentificationType) return identification_of(s);
  if (tc >= kFirstSurfaceType && tc <= kLastSurfaceType) return surface_position_of(s);
  if (tc >= kFirstAirborneType && tc <= kLastAirborneType && tc != kNotAPositionType) {
    return airborne_position_of(s);
  }
  if (tc == kVelocityType) return velocity_message_of(s);
  return unrecognised_squitter{s};
}

}  // namespace

// The all-call test comes first and ignores the frame length.
decoded_frame decode_checked_frame(const mode_s_frame& frame) {
  const downlink_format format = frame.format();
  if (format == downlink_format::all_call) return all_call_reply{frame.address};
  // A 56-bit frame has no ME field: a short frame of a squitter format is left
  // undecoded like any other format.
  if (is_extended_squitter(format) && frame.is_long()) {
    const std::uint64_t me = frame_me(frame.bytes);
    // The type code is ME bits 1 to 5 and the subtype ME bits 6 to 8.
    return extended_squitter_of({frame.address, static_cast<unsigned>(me_bits(me, 1, 5)),
                                 static_cast<unsigned>(me_bits(me, 6, 8)), me});
  }
  return other_format{frame.df()};
}
