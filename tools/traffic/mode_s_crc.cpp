#include "mode_s_crc.h"

namespace {
constexpr std::uint32_t kTopBit = 1u << 23;
constexpr std::uint32_t kParityMask = 0xFFFFFF;
}  // namespace

std::uint32_t mode_s_crc(const std::uint8_t* data, std::size_t bit_count) {
  // Long division of the data bits, followed by 24 zero bits, by the generator:
  // the register holds the running remainder.
  std::uint32_t remainder = 0;
  for (std::size_t i = 0; i < bit_count; ++i) {
    const std::uint32_t in = (data[i / 8] >> (7 - i % 8)) & 1u;
    const bool carry = (remainder & kTopBit) != 0;
    remainder = ((remainder << 1) & kParityMask);
    if (carry != (in != 0)) remainder ^= (kModeSGenerator & kParityMask);
  }
  return remainder;
}
