#pragma once
// The 56-bit ME field of an extended squitter and the frame fields around it.
//
// ME bits are numbered from 1 at the most significant end (the top bit of frame
// byte 4) to 56 (the lowest bit of byte 10); a range names its most significant
// bit first.

#include <array>
#include <cstdint>

#include "modes/parity.h"

inline constexpr unsigned kMeFieldBits = 56;
inline constexpr std::size_t kMeFirstByte = 4;
inline constexpr std::size_t kMeLastByte = 10;

// The unsigned number formed by ME bits first..last.
constexpr std::uint64_t me_bits(std::uint64_t me, unsigned first, unsigned last) {
  return (me >> (kMeFieldBits - last)) & ((std::uint64_t{1} << (last - first + 1)) - 1);
}

constexpr unsigned me_bit(std::uint64_t me, unsigned bit) {
  return static_cast<unsigned>(me_bits(me, bit, bit));
}

// ME field: bytes 4 to 10, byte 4 most significant.
constexpr std::uint64_t frame_me(const std::array<std::uint8_t, kLongFrameBytes>& frame) {
  std::uint64_t me = 0;
  for (std::size_t i = kMeFirstByte; i <= kMeLastByte; ++i) me = (me << 8) | frame[i];
  return me;
}
