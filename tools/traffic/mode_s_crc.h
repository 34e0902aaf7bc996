#pragma once
// The Mode S parity: a CRC-24 over the data bits with the generator polynomial
// 0x1FFF409 of the ICAO Mode S standard. Computed bit by bit (the generator does
// not need speed, and a second, independent form of the arithmetic is what makes
// the recording a fair test of the decoder).

#include <cstddef>
#include <cstdint>

// Generator polynomial x^24 + x^23 + ... + x^12 + x^10 + x^3 + 1, x^24 term included.
inline constexpr std::uint32_t kModeSGenerator = 0x1FFF409;

// CRC-24 of the first `bit_count` bits of `data`, most significant bit first.
std::uint32_t mode_s_crc(const std::uint8_t* data, std::size_t bit_count);
