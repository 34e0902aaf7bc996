#pragma once
// Repair of damaged frames through the error tables, shared by the short and
// long frame handlers. Flips are kept when a step fails: each later step works
// on the frame as the earlier ones left it, and on its recomputed syndrome.

#include <cstddef>
#include <cstdint>
#include <span>

#include "modes/error_tables.h"

// Long frames compare full syndromes.
inline constexpr std::uint32_t kFullSyndromeMask = 0xFFFFFF;
// Short frames ignore the low 7 bits of every syndrome, where an all-call reply
// carries its interrogator code.
inline constexpr std::uint32_t correction_mask = 0xFFFF80;

// No table syndrome has bits above the 24th, so this one is never skipped.
inline constexpr std::uint32_t kNoSkippedSyndrome = 0xFFFFFFFF;

struct repair_step {
  error_table table;
  std::size_t bit_count;       // how many of an entry's positions are flipped
  unsigned bit_offset = 0;     // an entry's position p is frame bit p - bit_offset
  std::uint32_t skipped_syndrome = kNoSkippedSyndrome;  // entry never applied
};

// Runs the steps in order on frame_bytes. As soon as a step brings the syndrome of
// the first frame_byte_count bytes to 0, the number of bits flipped in all; 0 when
// no step does.
std::size_t repair_frame(std::span<const repair_step> steps, std::uint32_t syndrome,
                  std::uint32_t mask, std::size_t frame_byte_count);

// Accepts a frame repaired in repaired_bits bits: when its address is known,
// relays the line prefix followed by the repaired frame in upper-case digits;
// otherwise refuses it with the debug message naming the line as received.
void relay_repaired_frame(const char* line, std::size_t frame_byte_count,
                          std::size_t repaired_bits);
