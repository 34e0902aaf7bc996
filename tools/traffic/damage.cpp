#include "damage.h"

#include <algorithm>

#include "mode_s_crc.h"

namespace {

constexpr unsigned kLongBits = 112, kShortBits = 56, kParityBits = 24;
// DF11: the low seven parity bits may hold an interrogator code.
constexpr std::uint32_t kInterrogatorBits = 0x7F;
constexpr std::uint32_t kUpperSyndromeMask = 0xFFFFFF & ~kInterrogatorBits;
constexpr unsigned kFirstInterrogatorBit = kShortBits - 7;  // bit 49
constexpr unsigned kFirstAfterFormat = 5;  // bits 0-4 hold the downlink format
constexpr unsigned kMaxRepairable = 3;
constexpr unsigned kHeavyBits = 5;
constexpr int kAttempts = 50;  // draws before a frame is left whole
// Share of all-call damage that hits only the low parity bits.
constexpr double kInterrogatorBitShare = 0.15;

std::vector<std::uint32_t> single_bit_syndromes(unsigned frame_bits) {
  std::vector<std::uint32_t> syndromes;
  const unsigned data_bits = frame_bits - kParityBits;
  for (unsigned bit = 0; bit < frame_bits; ++bit) {
    if (bit >= data_bits) {
      syndromes.push_back(1u << (frame_bits - 1 - bit));
      continue;
    }
    std::uint8_t data[14] = {};
    data[bit / 8] = static_cast<std::uint8_t>(0x80u >> (bit % 8));
    syndromes.push_back(mode_s_crc(data, data_bits));
  }
  return syndromes;
}

// Syndromes of every pattern of one to three of the bits, in any order.
std::vector<std::uint32_t> pattern_syndromes(const std::vector<std::uint32_t>& bit_syndromes) {
  std::vector<std::uint32_t> all;
  const std::size_t n = bit_syndromes.size();
  for (std::size_t a = 0; a < n; ++a) {
    all.push_back(bit_syndromes[a]);
    for (std::size_t b = a + 1; b < n; ++b) {
      all.push_back(bit_syndromes[a] ^ bit_syndromes[b]);
      for (std::size_t c = b + 1; c < n; ++c) all.push_back(bit_syndromes[a] ^ bit_syndromes[b] ^ bit_syndromes[c]);
    }
  }
  return all;
}

std::size_t count_of(const std::vector<std::uint32_t>& sorted, std::uint32_t value) {
  const auto range = std::equal_range(sorted.begin(), sorted.end(), value);
  return static_cast<std::size_t>(range.second - range.first);
}

std::vector<unsigned> distinct_bits(unsigned count, unsigned first, unsigned end, random_source& random) {
  std::vector<unsigned> bits;
  while (bits.size() < count) {
    const unsigned bit = first + static_cast<unsigned>(random.below(end - first));
    if (std::find(bits.begin(), bits.end(), bit) == bits.end()) bits.push_back(bit);
  }
  std::sort(bits.begin(), bits.end());
  return bits;
}

damage_record apply(emitted_frame& frame, std::vector<unsigned> bits, damage_outcome expected) {
  damage_record record{std::move(bits), frame.frame.hex(), expected};
  for (unsigned bit : record.bits) frame.frame.flip_bit(bit);
  return record;
}

}  // namespace

const char* damage_outcome_name(damage_outcome outcome) {
  switch (outcome) {
    case damage_outcome::repaired: return "repaired";
    case damage_outcome::refused: return "refused";
    case damage_outcome::as_received: return "as-received";
    case damage_outcome::any: return "any";
  }
  return "?";
}

damage_model::damage_model()
    : long_bit_syndromes_(single_bit_syndromes(kLongBits)),
      short_bit_syndromes_(single_bit_syndromes(kShortBits)),
      long_patterns_(pattern_syndromes(long_bit_syndromes_)) {
  std::sort(long_patterns_.begin(), long_patterns_.end());
  for (std::uint32_t s : pattern_syndromes(short_bit_syndromes_)) short_masked_.push_back(s & kUpperSyndromeMask);
  // A single bit among the first 56 of a long frame (the others have the
  // syndromes of the short frame's bits) can also pass for a short frame's damage:
  // a receiver that looks both up by the upper bits must not confuse them.
  for (unsigned bit = 0; bit < kShortBits; ++bit) {
    short_masked_.push_back(long_bit_syndromes_[bit] & kUpperSyndromeMask);
  }
  std::sort(short_masked_.begin(), short_masked_.end());
}

std::uint32_t damage_model::long_syndrome(const std::vector<unsigned>& bits) const {
  std::uint32_t s = 0;
  for (unsigned bit : bits) s ^= long_bit_syndromes_[bit];
  return s;
}

std::uint32_t damage_model::short_syndrome(const std::vector<unsigned>& bits) const {
  std::uint32_t s = 0;
  for (unsigned bit : bits) s ^= short_bit_syndromes_[bit];
  return s;
}

std::size_t damage_model::long_patterns_with(std::uint32_t syndrome) const {
  return count_of(long_patterns_, syndrome);
}

std::size_t damage_model::short_patterns_with_masked(std::uint32_t masked) const {
  return count_of(short_masked_, masked);
}

std::optional<damage_record> damage_model::damage(emitted_frame& frame, bool heavy,
                                                  random_source& random) const {
  if (!frame.address_known) return std::nullopt;
  switch (frame.role) {
    case frame_role::identification:
    case frame_role::velocity:
    case frame_role::position:
    case frame_role::comm_b:
      return damage_extended(frame, heavy, random);
    case frame_role::all_call:
      return heavy ? std::nullopt : damage_all_call(frame, random);
    case frame_role::surveillance: {
      // No repair is possible: the parity holds the address the reply is for.
      if (heavy) return std::nullopt;
      const unsigned count = 1 + static_cast<unsigned>(random.below(kMaxRepairable));
      return apply(frame, distinct_bits(count, kFirstAfterFormat, kShortBits, random), damage_outcome::as_received);
    }
    case frame_role::all_call_interrogator:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<damage_record> damage_model::damage_extended(emitted_frame& frame, bool heavy,
                                                           random_source& random) const {
  // Whether a repaired frame is published depends on more than the damage for
  // positions (a partner is needed) and Comm-B replies (their parity holds the address).
  const bool decided = frame.role == frame_role::identification || frame.role == frame_role::velocity;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const unsigned count = heavy ? kHeavyBits : 1 + static_cast<unsigned>(random.below(kMaxRepairable));
    std::vector<unsigned> bits = distinct_bits(count, 0, kLongBits, random);
    const std::size_t sharing = long_patterns_with(long_syndrome(bits));
    if (heavy && sharing != 0) continue;  // would look like a lighter damage
    damage_outcome expected = (heavy || sharing > 1) ? damage_outcome::refused : damage_outcome::repaired;
    if (!decided) expected = damage_outcome::any;
    return apply(frame, std::move(bits), expected);
  }
  return std::nullopt;
}

std::optional<damage_record> damage_model::damage_all_call(emitted_frame& frame, random_source& random) const {
  if (random.chance(kInterrogatorBitShare)) {
    // Indistinguishable from an interrogator code: taken as one.
    return apply(frame, distinct_bits(1, kFirstInterrogatorBit, kShortBits, random), damage_outcome::as_received);
  }
  // A damaged format field would make another kind of reply of it: spared here.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const unsigned count = 1 + static_cast<unsigned>(random.below(kMaxRepairable));
    std::vector<unsigned> bits = distinct_bits(count, kFirstAfterFormat, kFirstInterrogatorBit, random);
    if (short_patterns_with_masked(short_syndrome(bits) & kUpperSyndromeMask) != 1) continue;
    return apply(frame, std::move(bits), damage_outcome::repaired);
  }
  return std::nullopt;
}
