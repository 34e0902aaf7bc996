#include "modes/parity.h"

// Placeholder until the parity module is written.
const std::array<std::uint32_t, 256> crc24_table{};
std::uint32_t crc24(const std::uint8_t*, std::size_t) { return 0; }
std::uint32_t frame_syndrome(const std::uint8_t*, std::size_t) { return 0; }
namespace {
std::array<std::uint8_t, kLongFrameBits> masks{};
std::array<std::uint8_t, kLongFrameBytes> frame{};
}  // namespace
const std::array<std::uint8_t, kLongFrameBits>& bit_mask() { return masks; }
void fill_bit_mask() {}
std::array<std::uint8_t, kLongFrameBytes>& frame_bytes() { return frame; }
