#include "mode_s_frames.h"

#include "mode_s_crc.h"

namespace {

constexpr std::size_t kParityBits = 24;
constexpr unsigned kDfShift = 3;  // the DF takes the top five bits of byte 0
// Reply-to-interrogation fields carried by the surveillance replies: no downlink
// request, no utility message.
constexpr unsigned kNoDownlinkRequest = 0;
constexpr unsigned kNoUtilityMessage = 0;
// ACAS reply fields: sensitivity level and reply information of an operating
// ACAS with resolution capability.
constexpr unsigned kAcasSensitivity = 7;
constexpr unsigned kAcasReplyInformation = 3;

void put_bits(mode_s_frame& frame, std::size_t first_bit, std::size_t width, std::uint64_t value) {
  for (std::size_t i = 0; i < width; ++i) {
    const bool set = ((value >> (width - 1 - i)) & 1u) != 0;
    const std::size_t bit = first_bit + i;
    if (set) frame.bytes[bit / 8] = static_cast<std::uint8_t>(frame.bytes[bit / 8] | (0x80u >> (bit % 8)));
  }
}

// Fills the parity field: CRC of the data bits XOR overlay.
void seal(mode_s_frame& frame, std::uint32_t overlay) {
  const std::size_t data_bits = frame.bit_count() - kParityBits;
  const std::uint32_t parity = mode_s_crc(frame.bytes.data(), data_bits) ^ overlay;
  put_bits(frame, data_bits, kParityBits, parity);
}

mode_s_frame with_format(unsigned df, std::size_t length, unsigned low_bits) {
  mode_s_frame frame;
  frame.length = length;
  frame.bytes[0] = static_cast<std::uint8_t>((df << kDfShift) | (low_bits & 7u));
  return frame;
}

// DF4, DF5, DF20, DF21: FS, DR, UM, then the 13-bit altitude or identity code.
mode_s_frame surveillance(unsigned df, std::size_t length, unsigned flight_status,
                          unsigned code13) {
  mode_s_frame frame = with_format(df, length, flight_status);
  put_bits(frame, 8, 5, kNoDownlinkRequest);
  put_bits(frame, 13, 6, kNoUtilityMessage);
  put_bits(frame, 19, 13, code13);
  return frame;
}

}  // namespace

std::string mode_s_frame::hex() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

mode_s_frame extended_squitter(unsigned capability, std::uint32_t icao, std::uint64_t me) {
  mode_s_frame frame = with_format(17, kLongFrameBytes, capability);
  put_bits(frame, 8, 24, icao);
  put_bits(frame, 32, 56, me);
  seal(frame, 0);
  return frame;
}

mode_s_frame all_call_reply(unsigned capability, std::uint32_t icao, unsigned interrogator) {
  mode_s_frame frame = with_format(11, kShortFrameBytes, capability);
  put_bits(frame, 8, 24, icao);
  seal(frame, interrogator);
  return frame;
}

mode_s_frame altitude_reply(unsigned flight_status, std::uint32_t icao, unsigned altitude_code) {
  mode_s_frame frame = surveillance(4, kShortFrameBytes, flight_status, altitude_code);
  seal(frame, icao);
  return frame;
}

mode_s_frame identity_reply(unsigned flight_status, std::uint32_t icao, unsigned identity_code) {
  mode_s_frame frame = surveillance(5, kShortFrameBytes, flight_status, identity_code);
  seal(frame, icao);
  return frame;
}

mode_s_frame acas_reply(bool on_ground, std::uint32_t icao, unsigned altitude_code) {
  // Bit 5 VS (vertical status, 1 on the ground), bit 6 CC (cross-link capable).
  mode_s_frame frame = with_format(0, kShortFrameBytes, (on_ground ? 4u : 0u) | 2u);
  put_bits(frame, 8, 3, kAcasSensitivity);
  put_bits(frame, 13, 4, kAcasReplyInformation);
  put_bits(frame, 19, 13, altitude_code);
  seal(frame, icao);
  return frame;
}

mode_s_frame comm_b_reply(unsigned df, unsigned flight_status, std::uint32_t icao,
                          unsigned code13, std::uint64_t mb) {
  mode_s_frame frame = surveillance(df, kLongFrameBytes, flight_status, code13);
  put_bits(frame, 32, 56, mb);
  seal(frame, icao);
  return frame;
}
