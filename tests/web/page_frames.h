#pragma once
// Frames for the page's tests, built field by field with a correct parity: an
// aircraft's identification, velocity, airborne positions (as an even and odd
// pair) and identity reply.

#include <cstdint>
#include <string>
#include <vector>

#include "support/frame_lines.h"
#include "support/squitter_test_support.h"

namespace page_frames {

// The 56-bit ME field as the frame's last seven data bytes, after DF17 and the address.
inline std::string squitter_line(std::uint32_t address, std::uint64_t me) {
  constexpr std::uint8_t kExtendedSquitter = 0x8D;  // DF17, capability 5
  std::vector<std::uint8_t> data{kExtendedSquitter, static_cast<std::uint8_t>(address >> 16),
                                 static_cast<std::uint8_t>(address >> 8),
                                 static_cast<std::uint8_t>(address)};
  for (int shift = 48; shift >= 0; shift -= 8) data.push_back(static_cast<std::uint8_t>(me >> shift));
  return avr_line(data, 0) + ";\n";
}

// The 12-bit altitude field in 25 ft steps (Q bit set).
inline std::uint64_t altitude_code(int feet) {
  const auto steps = static_cast<std::uint64_t>((feet + 1000) / 25);
  return ((steps & 0x7F0) << 1) | 0x10 | (steps & 0x0F);
}

// An even and an odd airborne position of `address` at this place and altitude.
inline std::string position_pair(std::uint32_t address, double lat, double lon, int feet) {
  constexpr unsigned kAirbornePosition = 11;
  std::string lines;
  for (int parity = 0; parity <= 1; ++parity) {
    const squitter_test::cpr_raw raw = squitter_test::cpr_encode(lat, lon, parity, false);
    lines += squitter_line(address, squitter_test::me_builder()
                                        .type(kAirbornePosition)
                                        .bits(9, 20, altitude_code(feet))
                                        .bits(22, 22, static_cast<std::uint64_t>(parity))
                                        .bits(23, 39, raw.lat)
                                        .bits(40, 56, raw.lon)
                                        .value());
  }
  return lines;
}

// The identification message with an 8-character callsign (A-Z, 0-9, space).
inline std::string identification(std::uint32_t address, const std::string& callsign) {
  constexpr unsigned kIdentificationSetA = 4;
  squitter_test::me_builder me;
  me.type(kIdentificationSetA);
  for (unsigned i = 0; i < 8; ++i) {
    const char c = i < callsign.size() ? callsign[i] : ' ';
    const unsigned code = c >= 'A' && c <= 'Z' ? static_cast<unsigned>(c - 'A' + 1)
                                               : static_cast<unsigned>(c);  // digits, space
    me.bits(9 + 6 * i, 14 + 6 * i, code);
  }
  return squitter_line(address, me.value());
}

// A ground speed over the ground from its east and north parts, in knots (>= 0).
inline std::string velocity(std::uint32_t address, unsigned east_kt, unsigned north_kt) {
  constexpr unsigned kVelocity = 19, kGroundSpeed = 1;
  return squitter_line(address, squitter_test::me_builder()
                                    .type(kVelocity, kGroundSpeed)
                                    .bits(15, 24, east_kt + 1)
                                    .bits(26, 35, north_kt + 1)
                                    .value());
}

// A surveillance identity reply (DF5) with the 13-bit identity field, its parity
// carrying the address.
inline std::string identity_reply(std::uint32_t address, std::uint32_t identity) {
  return avr_line({0x28, 0x00, static_cast<std::uint8_t>(identity >> 8),
                   static_cast<std::uint8_t>(identity)},
                  address) +
         ";\n";
}

}  // namespace page_frames
