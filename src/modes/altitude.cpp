#include "modes/altitude.h"

#include <initializer_list>

namespace {

// Bits of the 13-bit layout C1 A1 C2 A2 C4 A4 M B1 Q B2 D2 B4 D4.
constexpr std::uint32_t kC1 = 0x1000, kA1 = 0x0800, kC2 = 0x0400, kA2 = 0x0200;
constexpr std::uint32_t kC4 = 0x0100, kA4 = 0x0080, kM = 0x0040, kB1 = 0x0020;
constexpr std::uint32_t kQ = 0x0010, kB2 = 0x0008, kD2 = 0x0004, kB4 = 0x0002, kD4 = 0x0001;

// Altitude of N = 0 in the 25-foot encoding, and of the Gillham origin.
constexpr std::int32_t kQ25Offset = -1000;
constexpr std::int32_t kGillhamOffset = -1300;
constexpr std::int32_t kInvalidAltitude = -1;

// The 12-bit field lacks M: open a zero M bit between A4 and B1.
std::uint32_t widen_to_13_bits(std::uint32_t code) {
  return ((code & 0xFC0) << 1) | (code & 0x3F);
}

std::uint32_t gray_to_binary(std::uint32_t v) {
  std::uint32_t result = v;
  for (std::uint32_t shifted = v >> 1; shifted != 0; shifted >>= 1) result ^= shifted;
  return result;
}

// The number formed by the given bits of code, the first one most significant.
std::uint32_t gather(std::uint32_t code, std::initializer_list<std::uint32_t> bits) {
  std::uint32_t value = 0;
  for (std::uint32_t bit : bits) value = (value << 1) | ((code & bit) ? 1u : 0u);
  return value;
}

std::int32_t decode_25_foot(std::uint32_t code) {
  const std::uint32_t n = ((code & 0x1F80) >> 2) | ((code & 0x20) >> 1) | (code & 0x0F);
  return static_cast<std::int32_t>(n) * 25 + kQ25Offset;
}

std::int32_t decode_gillham(std::uint32_t code) {
  // D1 is never transmitted in Mode S altitude codes.
  const std::uint32_t five_hundreds =
      gray_to_binary(gather(code, {kD2, kD4, kA1, kA2, kA4, kB1, kB2, kB4}));
  std::uint32_t hundreds = gray_to_binary(gather(code, {kC1, kC2, kC4}));
  if (hundreds == 0) return kInvalidAltitude;
  if (hundreds == 7) hundreds = 5;
  if (five_hundreds % 2 != 0) hundreds = 6 - hundreds;
  return static_cast<std::int32_t>(five_hundreds * 500 + hundreds * 100) + kGillhamOffset;
}

}  // namespace

std::int32_t decode_altitude(std::uint32_t code, altitude_form form) {
  if (form == altitude_form::bits12) code = widen_to_13_bits(code);
  if (code & kM) return 0;  // metric altitudes are not decoded
  if (code & kQ) return decode_25_foot(code);
  return decode_gillham(code);
}
