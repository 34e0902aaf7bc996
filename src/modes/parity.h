#pragma once
// Mode S CRC-24 parity (generator 0x1FFF409) and the frame syndrome.

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t kCrc24Generator = 0x1FFF409;
inline constexpr std::size_t kLongFrameBytes = 14;   // 112-bit frame
inline constexpr std::size_t kShortFrameBytes = 7;   // 56-bit frame
inline constexpr std::size_t kLongFrameBits = 112;
inline constexpr std::size_t kShortFrameBits = 56;

// CRC-24 of every single byte value.
extern const std::array<std::uint32_t, 256> crc24_table;

std::uint32_t crc24(const std::uint8_t* bytes, std::size_t count);
// crc24 of the data bytes XOR the last three bytes read big-endian.
std::uint32_t frame_syndrome(const std::uint8_t* frame, std::size_t total_bytes);

// bit_mask()[i] = 0x80 >> (i mod 8): the mask of frame bit i within its byte.
const std::array<std::uint8_t, kLongFrameBits>& bit_mask();
void fill_bit_mask();

// Downlink format: the top five bits of the first byte.
constexpr unsigned frame_df(const std::uint8_t* frame) { return frame[0] >> 3; }

// The 24-bit number in bytes 1 to 3: the address field of DF11, DF17 and DF18.
constexpr std::uint32_t frame_address(const std::uint8_t* frame) {
  return (std::uint32_t{frame[1]} << 16) | (std::uint32_t{frame[2]} << 8) | frame[3];
}

// Flips frame bit `bit` in place.
inline void flip_frame_bit(std::array<std::uint8_t, kLongFrameBytes>& frame, unsigned bit) {
  frame[bit / 8] ^= static_cast<std::uint8_t>(0x80u >> (bit % 8));
}
