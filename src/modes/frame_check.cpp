#include "modes/frame_check.h"

#include <cstddef>
#include <span>

#include "modes/downlink_format.h"
#include "modes/error_tables.h"
#include "modes/parity.h"

namespace {

// Long frames compare full syndromes.
constexpr std::uint32_t kFullSyndromeMask = 0xFFFFFF;
// Short frames ignore the low 7 bits of every syndrome, where an all-call reply
// carries its interrogator code.
constexpr std::uint32_t kShortSyndromeMask = 0xFFFF80;
// Bit q of a short frame has the syndrome of bit q + 56 of a long frame.
constexpr unsigned kShortBitOffset = kLongFrameBits - kShortFrameBits;
// A masked key of 0 (a syndrome below 0x80, where interrogator codes live)
// always lands on this one-bit entry, bit 49 of a short frame; it is never
// applied, since that would only trade one low residue for another.
constexpr std::uint32_t kAmbiguousLowSyndrome = 0x000040;
// No table syndrome has bits above the 24th, so this one is never skipped.
constexpr std::uint32_t kNoSkippedSyndrome = 0xFFFFFFFF;

struct repair_step {
  error_table table;
  std::size_t bit_count;       // how many of an entry's positions are flipped
  unsigned bit_offset = 0;     // an entry's position p is frame bit p - bit_offset
  std::uint32_t skipped_syndrome = kNoSkippedSyndrome;  // entry never applied
};

// Applies one entry of a step, if the step allows it. True when bits were flipped.
bool apply_entry(const repair_step& step, const error_entry& entry, mode_s_frame& frame) {
  if (entry.syndrome == step.skipped_syndrome) return false;
  for (std::size_t i = 0; i < step.bit_count; ++i) {
    if (entry.bits[i] < step.bit_offset) return false;
  }
  const auto& masks = bit_mask();
  for (std::size_t i = 0; i < step.bit_count; ++i) {
    const unsigned bit = entry.bits[i] - step.bit_offset;
    frame.bytes[bit / 8] ^= masks[bit];
  }
  frame.repaired_bits += static_cast<unsigned>(step.bit_count);
  return true;
}

// Runs the steps in order. True as soon as a step brings the syndrome to 0.
bool repair(std::span<const repair_step> steps, std::uint32_t syndrome, std::uint32_t mask,
            mode_s_frame& frame) {
  std::uint32_t key = syndrome & mask;
  for (const repair_step& step : steps) {
    const auto found = find_error_entry(step.table, key, mask);
    if (!found || !apply_entry(step, step.table[*found], frame)) continue;
    const std::uint32_t residue = frame_syndrome(frame.bytes.data(), frame.length);
    if (residue == 0) return true;
    key = residue & mask;
  }
  return false;
}

frame_verdict repaired_or_not(bool repaired, mode_s_frame& frame) {
  if (!repaired) return frame_verdict::unrepairable;
  frame.address = frame_address(frame.bytes.data());
  return frame_verdict::repaired;
}

// The verdict on a frame, unless the address it speaks for is void: the overlaid
// address of a reply that carries it in its parity, bytes 1 to 3 of any other.
frame_verdict unless_void(frame_verdict verdict, const mode_s_frame& frame) {
  if (verdict == frame_verdict::unrepairable) return verdict;
  const std::uint32_t address = verdict == frame_verdict::address_overlaid
                                    ? frame.address
                                    : frame_address(frame.bytes.data());
  return is_void_address(address) ? frame_verdict::unrepairable : verdict;
}

frame_verdict judge_short_frame(mode_s_frame& frame) {
  const std::uint32_t syndrome = frame_syndrome(frame.bytes.data(), kShortFrameBytes);
  if (frame.format() <= kLastOverlaidFormat) {
    frame.address = syndrome;
    return frame_verdict::address_overlaid;
  }
  if (syndrome == 0) return frame_verdict::undamaged;
  if (syndrome <= kLastInterrogatorCode) return frame_verdict::interrogator_code;
  const repair_step steps[] = {
      {error_table_1bit(), 1, kShortBitOffset, kAmbiguousLowSyndrome},
      {error_table_2bit_short(), 2},
      {error_table_3bit_short(), 3},
  };
  return repaired_or_not(repair(steps, syndrome, kShortSyndromeMask, frame), frame);
}

frame_verdict judge_long_frame(mode_s_frame& frame) {
  const std::uint32_t syndrome = frame_syndrome(frame.bytes.data(), kLongFrameBytes);
  if (syndrome == 0) return frame_verdict::undamaged;
  // A reply whose parity is overlaid with the address goes through the repair
  // like a damaged frame.
  const repair_step steps[] = {
      {error_table_1bit(), 1},
      {error_table_2bit(), 2},
      {error_table_3bit(), 3},
  };
  return repaired_or_not(repair(steps, syndrome, kFullSyndromeMask, frame), frame);
}

}  // namespace

frame_verdict check_short_frame(mode_s_frame& frame) {
  return unless_void(judge_short_frame(frame), frame);
}

frame_verdict check_long_frame(mode_s_frame& frame) {
  return unless_void(judge_long_frame(frame), frame);
}
