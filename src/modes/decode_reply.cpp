// Short replies whose parity field is overlaid with the address of the aircraft
// that answered.

#include "modes/altitude.h"
#include "modes/decode.h"

namespace {

// The 13-bit altitude (DF0, DF4) or identity (DF5) field, bits 19 to 31.
std::uint32_t reply_field(const mode_s_frame& frame) {
  return (std::uint32_t{frame.bytes[2]} & 0x1F) * 256 + frame.bytes[3];
}

}  // namespace

decoded_frame decode_overlaid_reply(const mode_s_frame& frame) {
  switch (frame.format()) {
    case downlink_format::short_air_air:
    case downlink_format::altitude_reply:
      return altitude_reply{frame.address, frame.df(),
                            decode_altitude(reply_field(frame), altitude_form::bits13)};
    case downlink_format::identity_reply:
      return identity_reply{frame.address, static_cast<std::int32_t>(reply_field(frame))};
    default:
      return other_format{frame.df()};
  }
}
