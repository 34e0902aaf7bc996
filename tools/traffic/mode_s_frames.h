#pragma once
// Mode S downlink frames as a transponder sends them: field layout and parity.
//
// Bit 0 is the first transmitted bit (the top bit of byte 0). The parity field
// (the last 24 bits) is the CRC-24 of the data bits, overlaid with the aircraft
// address for the replies that carry no address field (DF0, DF4, DF5, DF20,
// DF21) and with the interrogator code for all-call replies (DF11).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t kShortFrameBytes = 7;
inline constexpr std::size_t kLongFrameBytes = 14;

struct mode_s_frame {
  std::array<std::uint8_t, kLongFrameBytes> bytes{};
  std::size_t length = kShortFrameBytes;  // 7 or 14 bytes

  std::size_t bit_count() const { return length * 8; }
  void flip_bit(std::size_t bit) {
    bytes[bit / 8] = static_cast<std::uint8_t>(bytes[bit / 8] ^ (0x80u >> (bit % 8)));
  }
  // Upper-case hexadecimal digits of the whole frame.
  std::string hex() const;
};

// Transponder capability (CA) of an aircraft on the ground / in the air (level 2+).
inline constexpr unsigned kCapabilityGround = 4;
inline constexpr unsigned kCapabilityAirborne = 5;
// Flight status (FS) of a reply: airborne or on the ground, no alert, no SPI.
inline constexpr unsigned kFlightStatusAirborne = 0;
inline constexpr unsigned kFlightStatusGround = 1;

// DF17 extended squitter carrying the 56-bit ME field.
mode_s_frame extended_squitter(unsigned capability, std::uint32_t icao, std::uint64_t me);
// DF11 all-call reply; `interrogator` (0 to 79) overlays the parity's low bits.
mode_s_frame all_call_reply(unsigned capability, std::uint32_t icao, unsigned interrogator);
// DF4 surveillance altitude reply with the 13-bit altitude code.
mode_s_frame altitude_reply(unsigned flight_status, std::uint32_t icao, unsigned altitude_code);
// DF5 surveillance identity reply with the 13-bit identity code.
mode_s_frame identity_reply(unsigned flight_status, std::uint32_t icao, unsigned identity_code);
// DF0 short air-air (ACAS) reply with the 13-bit altitude code.
mode_s_frame acas_reply(bool on_ground, std::uint32_t icao, unsigned altitude_code);
// DF20 (altitude) or DF21 (identity) Comm-B reply carrying the 56-bit MB field.
mode_s_frame comm_b_reply(unsigned df, unsigned flight_status, std::uint32_t icao,
                          unsigned code13, std::uint64_t mb);
