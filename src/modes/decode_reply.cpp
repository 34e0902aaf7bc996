// Short replies whose parity field is overlaid with the address of the aircraft
// that answered.

#include "modes/altitude.h"
#include "modes/decode.h"

namespace {

// Downlink formats of the 56-bit replies decoded here.
constexpr unsigned kDfShortAirAir = 0;  // short air-air surveillance, with altitude
constexpr unsigned kDfAltitudeReply = 4;
constexpr unsigned kDfIdentityReply = 5;

// The 13-bit altitude (DF0, DF4) or identity (DF5) field, bits 19 to 31.
std::uint32_t reply_field(const mode_s_frame& frame) {
  return (std::uint32_t{frame.bytes[2]} & 0x1F) * 256 + frame.bytes[3];
}

}  // namespace

decoded_frame decode_overlaid_reply(const mode_s_frame& frame) {
  const unsigned df = frame.df();
  const bool altitude = df == kDfShortAirAir || df == kDfAltitudeReply;
  if (altitude) {
    return altitude_reply{frame.address, df,
                          decode_altitude(reply_field(frame), altitude_form::bits13)};
  }
  if (df == kDfIdentityReply) {
    return identity_reply{frame.address, static_cast<std::int32_t>(reply_field(frame))};
  }
  return other_format{df};
}
