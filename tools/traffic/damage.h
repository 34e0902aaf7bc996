#pragma once
// Damaged frames, as interference leaves them: a few inverted bits, and what a
// receiver that repairs up to three bits must then make of them.
//
// The Mode S parity detects every error of up to five bits and identifies most
// errors of up to three by their syndrome (the received parity XOR the parity of
// the received data). A damage pattern whose syndrome belongs to it alone can be
// repaired; one that shares its syndrome with another pattern of up to three bits
// cannot be told apart and must be refused, as must every heavier damage. In a
// DF11 reply the low seven parity bits may carry an interrogator code, so there
// only the upper 17 bits of a syndrome identify a damage pattern.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame_schedule.h"
#include "random_source.h"

// What the receiver must do with a damaged frame.
enum class damage_outcome {
  repaired,     // accepted with the original frame text
  refused,      // not accepted at all
  as_received,  // accepted as received (replies whose parity holds the address)
  any,          // depends on more than the damage (e.g. a position without partner)
};

const char* damage_outcome_name(damage_outcome outcome);

struct damage_record {
  std::vector<unsigned> bits;  // frame bits inverted, bit 0 the first sent
  std::string original_hex;
  damage_outcome expected = damage_outcome::any;
};

class damage_model {
 public:
  damage_model();
  // Damages `frame` in place with 1 to 3 bits (or, when `heavy`, more than three)
  // in a way the receiver's answer is known for; none when the frame is left whole.
  std::optional<damage_record> damage(emitted_frame& frame, bool heavy, random_source& random) const;

 private:
  std::uint32_t long_syndrome(const std::vector<unsigned>& bits) const;
  std::uint32_t short_syndrome(const std::vector<unsigned>& bits) const;
  std::size_t long_patterns_with(std::uint32_t syndrome) const;
  std::size_t short_patterns_with_masked(std::uint32_t masked) const;
  std::optional<damage_record> damage_extended(emitted_frame& frame, bool heavy, random_source& random) const;
  std::optional<damage_record> damage_all_call(emitted_frame& frame, random_source& random) const;

  std::vector<std::uint32_t> long_bit_syndromes_;   // 112 single-bit syndromes
  std::vector<std::uint32_t> short_bit_syndromes_;  // 56
  std::vector<std::uint32_t> long_patterns_;        // syndromes of every 1-3 bit pattern, sorted
  std::vector<std::uint32_t> short_masked_;         // upper 17 bits of short-frame patterns, sorted
};
