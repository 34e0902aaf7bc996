/*
 * Computes the Mode S CRC-24 from a byte table built at compile time, and a frame's syndrome: the
 * CRC of every byte but the last three, XORed with those three bytes. A frame whose parity field
 * matches its data gives a syndrome of 0. The per-bit mask table stays all zero until
 * fill_bit_mask runs, so fill_bit_mask must be called before bit_mask is read.
 */
#include "modes/parity.h"

namespace {

// Bit 24 of the CRC register: set after a shift when the generator must be applied.
constexpr std::uint32_t kCrcOverflowBit = 0x1000000;
constexpr std::uint32_t kCrc24Bits = 0xFFFFFF;

constexpr std::uint32_t crc24_of_byte(std::uint32_t byte) {
  std::uint32_t r = byte << 16;
  for (int step = 0; step < 8; ++step) {
    r <<= 1;
    if (r & kCrcOverflowBit) r ^= kCrc24Generator;
  }
  return r & kCrc24Bits;
}

constexpr std::array<std::uint32_t, 256> make_crc24_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < table.size(); ++n) table[n] = crc24_of_byte(n);
  return table;
}

std::array<std::uint8_t, kLongFrameBits> masks{};

}  // namespace

constinit const std::array<std::uint32_t, 256> crc24_table = make_crc24_table();

std::uint32_t crc24(const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t r = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Each step feeds the register's top byte XOR the next data byte through the table, taking the
    // most significant byte first.
    r = (crc24_table[(bytes[i] ^ (r >> 16)) & 0xFF] ^ (r << 8)) & kCrc24Bits;
  }
  return r;
}

std::uint32_t frame_syndrome(const std::uint8_t* frame_data, std::size_t total_bytes) {
  const std::size_t data_bytes = total_bytes - 3;
  const std::uint32_t parity_field = (std::uint32_t{frame_data[data_bytes]} << 16) |
                                     (std::uint32_t{frame_data[data_bytes + 1]} << 8) |
                                     frame_data[data_bytes + 2];
  return crc24(frame_data, data_bytes) ^ parity_field;
}

const std::array<std::uint8_t, kLongFrameBits>& bit_mask() { return masks; }

void fill_bit_mask() {
  for (std::size_t i = 0; i < masks.size(); ++i) {
    masks[i] = static_cast<std::uint8_t>(0x80u >> (i % 8));
  }
}
