/*
 * Repairs the frame held in the shared frame_bytes buffer through steps of error-table entries. It
 * then relays a repaired frame only when its address is already known, rebuilding the text from
 * the line's own prefix and the repaired bytes. relay_repaired_frame reads the buffer as
 * repair_frame left it, so the repair must come first.
 */
#include "modes/frame_repair.h"

#include <cstring>

#include "base/stats.h"
#include "modes/frame_text.h"
#include "modes/frames.h"
#include "modes/parity.h"

namespace {

// Applies one entry of a step, if the step allows it. True when bits were flipped.
bool apply_entry(const repair_step& step, const error_entry& entry) {
  // Both refusals come before any flip, so an entry flips either all of its bits or none of them.
  if (entry.syndrome == step.skipped_syndrome) return false;
  for (std::size_t i = 0; i < step.bit_count; ++i) {
    if (entry.bits[i] < step.bit_offset) return false;
  }
  auto& frame = frame_bytes();
  const auto& masks = bit_mask();
  for (std::size_t i = 0; i < step.bit_count; ++i) {
    const unsigned bit = entry.bits[i] - step.bit_offset;
    // bit / 8 selects the byte and masks[bit] the bit within it.
    frame[bit / 8] ^= masks[bit];
  }
  return true;
}

}  // namespace

std::size_t repair_frame(std::span<const repair_step> steps, std::uint32_t syndrome,
                         std::uint32_t mask, std::size_t frame_byte_count) {
  std::uint32_t key = syndrome & mask;
  std::size_t flipped = 0;
  for (const repair_step& step : steps) {
    const auto found = find_error_entry(step.table, key, mask);
    if (!found || !apply_entry(step, step.table[*found])) continue;
    // A 1-bit step that leaves a residue, followed by a 2-bit step that reaches 0, returns 3.
    flipped += step.bit_count;
    const std::uint32_t residue = frame_syndrome(frame_bytes().data(), frame_byte_count);
    if (residue == 0) return flipped;
    key = residue & mask;
  }
  // A return of 0 means failure; flips made by earlier steps stay in the buffer.
  return 0;
}

void relay_repaired_frame(const char* line, std::size_t frame_byte_count,
                          std::size_t repaired_bits) {
  const std::uint8_t* frame = frame_bytes().data();
  if (icao_known(frame_address(frame), 0, line) == 0) {
    stats_count(stat_counter::frames_refused_parity);
    return;
  }
  stats_count_repaired(repaired_bits);
  // A stamped long frame needs 13 + 28 = 41 characters plus the terminator, which fits
  // kMaxFrameText + 1.
  char text[kMaxFrameText + 1];
  const std::size_t prefix = frame_prefix_length(line);
  std::memcpy(text, line, prefix);
  write_frame_hex(text + prefix, frame, frame_byte_count);
  const std::size_t length = prefix + 2 * frame_byte_count;
  text[length] = '\0';
  relay_frame(text, length);
}
