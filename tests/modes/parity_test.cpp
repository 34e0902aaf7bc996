/*
 * Checks the 24-bit Mode S parity code from the bottom up: the CRC byte table, the CRC over data
 * bytes, the syndrome of a whole frame including its three parity bytes, and the MSB-first bit
 * mask table. Most syndromes are measured on an all-zero frame with chosen bits flipped, so each
 * expected value is the syndrome of that error alone.
 */
#include "modes/parity.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using long_frame = std::array<std::uint8_t, kLongFrameBytes>;

// Entry 1 is the syndrome of the last data bit checked below; the loop at the end holds every
// entry to 24 bits.
TEST(Crc24, TableEntries) {
  const std::pair<std::size_t, std::uint32_t> entries[] = {
      {0, 0x000000}, {1, 0xFFF409}, {2, 0x001C1B}, {3, 0xFFE812}, {128, 0x0706C0}, {255, 0xFA0480},
  };
  for (const auto& [index, value] : entries) EXPECT_EQ(crc24_table[index], value) << index;
  for (std::uint32_t entry : crc24_table) EXPECT_EQ(entry & ~0xFFFFFFu, 0u);
}

// An all-zero message, and an empty one, has CRC 0, and an all-zero frame of either length has
// syndrome 0.
TEST(Crc24, ZeroBytesGiveZero) {
  const std::vector<std::uint8_t> zeros(11, 0);
  EXPECT_EQ(crc24(zeros.data(), zeros.size()), 0u);
  EXPECT_EQ(crc24(zeros.data(), 0), 0u);
  const long_frame frame{};
  EXPECT_EQ(frame_syndrome(frame.data(), kLongFrameBytes), 0u);
  EXPECT_EQ(frame_syndrome(frame.data(), kShortFrameBytes), 0u);
}

// The CRC of the single byte n equals table entry n, tying crc24 to its table.
TEST(Crc24, SingleByteMatchesTable) {
  for (unsigned n = 0; n < 256; ++n) {
    const auto byte = static_cast<std::uint8_t>(n);
    EXPECT_EQ(crc24(&byte, 1), crc24_table[n]);
  }
}

// The syndrome of a frame that is all zero but for one flipped bit: the syndrome of an error at
// that bit alone.
std::uint32_t syndrome_of_bit(unsigned bit, std::size_t total_bytes) {
  long_frame frame{};
  flip_frame_bit(frame, bit);
  return frame_syndrome(frame.data(), total_bytes);
}

// Bit 111 is the last parity bit, giving 1; bit 87 gives table entry 1, the CRC of a last data
// byte of 0x01. A short frame is a long one's last 56 bits, hence the shift by 56.
TEST(FrameSyndrome, SingleBitErrors) {
  EXPECT_EQ(syndrome_of_bit(111, kLongFrameBytes), 0x000001u);
  EXPECT_EQ(syndrome_of_bit(88, kLongFrameBytes), 0x800000u);   // first parity bit
  EXPECT_EQ(syndrome_of_bit(87, kLongFrameBytes), 0xFFF409u);   // last data bit
  EXPECT_EQ(syndrome_of_bit(0, kShortFrameBytes), 0x018567u);
  // A short frame's bit q has the syndrome of a long frame's bit q + 56.
  for (unsigned q = 0; q < kShortFrameBits; ++q) {
    EXPECT_EQ(syndrome_of_bit(q, kShortFrameBytes), syndrome_of_bit(q + 56, kLongFrameBytes)) << q;
  }
}

// Reads two hex digits a byte until the NUL or fourteen bytes; the rest of the frame stays zero.
long_frame parse_hex(const char* hex) {
  long_frame frame{};
  for (std::size_t i = 0; hex[2 * i] != '\0' && i < frame.size(); ++i) {
    frame[i] = static_cast<std::uint8_t>(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
  }
  return frame;
}

TEST(FrameSyndrome, UndamagedSquittersHaveSyndromeZero) {
  for (const char* hex : {"8D4840D6202CC371C32CE0576098", "8D40621D58C382D690C8AC2863A7"}) {
    EXPECT_EQ(frame_syndrome(parse_hex(hex).data(), kLongFrameBytes), 0u) << hex;
  }
}

// XOR-ing an address into the three parity bytes of an undamaged squitter makes the syndrome that
// address, which is how address-overlaid replies give up their address.
TEST(FrameSyndrome, AddressOverlaidOnParityIsTheSyndrome) {
  long_frame frame = parse_hex("8D4840D6202CC371C32CE0576098");
  frame[11] ^= 0x48;
  frame[12] ^= 0x40;
  frame[13] ^= 0xD6;
  EXPECT_EQ(frame_syndrome(frame.data(), kLongFrameBytes), 0x4840D6u);
}

// Bits count from the most significant bit of byte 0: bit i is 0x80 shifted right by i mod 8.
TEST(BitMask, EntryIsTheBitWithinItsByte) {
  fill_bit_mask();
  for (std::size_t i = 0; i < kLongFrameBits; ++i) {
    EXPECT_EQ(bit_mask()[i], 0x80u >> (i % 8)) << i;
  }
  EXPECT_EQ(bit_mask()[0], 0x80);
  EXPECT_EQ(bit_mask()[111], 0x01);
}

}  // namespace
