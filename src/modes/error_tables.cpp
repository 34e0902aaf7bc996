#include "modes/error_tables.h"

#include <array>
#include <utility>

#include "base/log.h"
#include "modes/parity.h"

// The Mode S parity is a linear code: the syndrome of an error pattern is the XOR of
// the syndromes of its single bits. So 112 CRC computations give every entry, and
// each table is filled in sorted order directly: a counting pass over the top bits
// of the syndromes places every entry in its bucket, and the short buckets are then
// sorted by insertion.

namespace {

// Syndromes are sorted by their top kBucketBits bits first.
constexpr unsigned kSyndromeBits = 24;
constexpr unsigned kBucketBits = 14;
constexpr unsigned kBucketShift = kSyndromeBits - kBucketBits;
constexpr std::size_t kBucketCount = std::size_t{1} << kBucketBits;
// The packed entries keep the syndrome bits below the group bits.
constexpr unsigned kLowBits = kSyndromeBits - kErrorGroupBits;
constexpr std::uint32_t kLowMask = (std::uint32_t{1} << kLowBits) - 1;
constexpr std::uint32_t kWholeSyndrome = 0xFFFFFF;
// Short frame bit q has the syndrome of long frame bit q + this.
constexpr unsigned kShortBitOffset = kLongFrameBits - kShortFrameBits;

// Smallest shift that cuts `count` entries into at most kErrorSlots slots.
constexpr unsigned slot_shift_for(std::size_t count) {
  unsigned shift = 0;
  while (((count - 1) >> shift) >= kErrorSlots) ++shift;
  return shift;
}

// Whether a table keeps the first bit position of its entries.
enum class first_bits { kept, derived };

// One table's storage: per entry the low syndrome bits and (if kept) the first
// position, and where each group of syndromes begins.
template <std::size_t Count, first_bits First>
struct packed_table {
  static constexpr unsigned kSlotShift = slot_shift_for(Count);
  static constexpr bool kKeepsFirst = First == first_bits::kept;
  std::array<std::uint16_t, Count> low;
  std::array<std::uint8_t, kKeepsFirst ? Count : 0> first;
  std::array<std::uint32_t, kErrorGroups + 1> group_starts;
  std::array<std::uint8_t, kErrorSlots> slot_groups;

  error_table view(error_table_kind kind) const {
    return error_table(kind, low.data(), kKeepsFirst ? first.data() : nullptr, group_starts.data(),
                       slot_groups.data(), kSlotShift, Count);
  }
};

// Process-wide on purpose: built once at start-up and only read after that, by
// any thread; they depend on nothing but the parity polynomial.
packed_table<kError1BitEntries, first_bits::kept> table_1bit;
packed_table<kError2BitEntries, first_bits::kept> table_2bit;
packed_table<kError2BitShortEntries, first_bits::kept> table_2bit_short;
packed_table<kError3BitEntries, first_bits::derived> table_3bit;
packed_table<kError3BitShortEntries, first_bits::derived> table_3bit_short;
bool tables_built = false;

using bit_syndromes = std::array<std::uint32_t, kLongFrameBits>;
// Syndrome of an error in each single bit of a long and of a short frame.
bit_syndromes long_bit_syndromes{};
bit_syndromes short_bit_syndromes{};

// Syndrome of an error in each single bit of a frame of `frame_bits` bits.
bit_syndromes single_bit_syndromes(std::size_t frame_bits) {
  bit_syndromes syndromes{};
  std::array<std::uint8_t, kLongFrameBytes> frame{};
  for (unsigned bit = 0; bit < frame_bits; ++bit) {
    flip_frame_bit(frame, bit);
    syndromes[bit] = frame_syndrome(frame.data(), frame_bits / 8);
    flip_frame_bit(frame, bit);
  }
  return syndromes;
}

// Calls visit(syndrome, p1) for every pattern of `error_bits` bits among the first
// `frame_bits`, p1 being the lowest position of the pattern.
template <typename Visit>
void for_each_pattern(const bit_syndromes& single, std::size_t frame_bits, int error_bits,
                      Visit&& visit) {
  const auto n = static_cast<unsigned>(frame_bits);
  if (error_bits == 1) {
    for (unsigned p1 = 0; p1 < n; ++p1) visit(single[p1], p1);
    return;
  }
  for (unsigned p1 = 0; p1 < n; ++p1) {
    for (unsigned p2 = p1 + 1; p2 < n; ++p2) {
      const std::uint32_t pair = single[p1] ^ single[p2];
      if (error_bits == 2) {
        visit(pair, p1);
        continue;
      }
      for (unsigned p3 = p2 + 1; p3 < n; ++p3) visit(pair ^ single[p3], p1);
    }
  }
}

// Sorts entries [begin, end) of a bucket by their low syndrome bits (the bits
// above are equal within a bucket), moving the first positions along if kept. The
// sort is stable: entries with equal syndromes stay in ascending order of first bit.
template <first_bits First>
void insertion_sort(std::uint16_t* low, std::uint8_t* first, std::uint32_t begin,
                    std::uint32_t end) {
  constexpr bool kKeepsFirst = First == first_bits::kept;
  for (std::uint32_t next = begin + 1; next < end; ++next) {
    const std::uint16_t value = low[next];
    std::uint8_t position = 0;
    if constexpr (kKeepsFirst) position = first[next];
    std::uint32_t hole = next;
    while (hole > begin && low[hole - 1] > value) {
      low[hole] = low[hole - 1];
      if constexpr (kKeepsFirst) first[hole] = first[hole - 1];
      --hole;
    }
    low[hole] = value;
    if constexpr (kKeepsFirst) first[hole] = position;
  }
}

// Fills table with every pattern, ascending by syndrome: count the entries of each
// bucket, turn the counts into bucket starts, place every entry in its bucket, then
// sort each bucket. The bucket starts live on the stack and the entries go straight
// into their packed place: building allocates nothing.
template <std::size_t Count, first_bits First>
void fill_sorted(packed_table<Count, First>& table, const bit_syndromes& single,
                 std::size_t frame_bits, int error_bits) {
  std::array<std::uint32_t, kBucketCount> next_free{};
  for_each_pattern(single, frame_bits, error_bits, [&](std::uint32_t syndrome, unsigned) {
    ++next_free[syndrome >> kBucketShift];
  });
  std::uint32_t start = 0;
  for (std::uint32_t& slot : next_free) {
    const std::uint32_t count = slot;
    slot = start;
    start += count;
  }
  for_each_pattern(single, frame_bits, error_bits, [&](std::uint32_t syndrome, unsigned p1) {
    const std::uint32_t at = next_free[syndrome >> kBucketShift]++;
    table.low[at] = static_cast<std::uint16_t>(syndrome & kLowMask);
    if constexpr (First == first_bits::kept) table.first[at] = static_cast<std::uint8_t>(p1);
  });
  // Each bucket's next free slot is now its end, which is where the next one begins.
  std::uint32_t begin = 0;
  for (const std::uint32_t end : next_free) {
    insertion_sort<First>(table.low.data(), table.first.data(), begin, end);
    begin = end;
  }
  constexpr std::size_t kBucketsPerGroup = kBucketCount / kErrorGroups;
  for (std::size_t group = 0; group < kErrorGroups; ++group) {
    table.group_starts[group] = group == 0 ? 0 : next_free[group * kBucketsPerGroup - 1];
  }
  table.group_starts[kErrorGroups] = static_cast<std::uint32_t>(Count);
  std::size_t group = 0;
  for (std::size_t slot = 0; slot < kErrorSlots; ++slot) {
    const std::size_t index = slot << table.kSlotShift;
    while (group + 1 < kErrorGroups && table.group_starts[group + 1] <= index) ++group;
    table.slot_groups[slot] = static_cast<std::uint8_t>(group);
  }
}

// The tables stay empty to their users until they are built.
template <std::size_t Count, first_bits First>
error_table once_built(const packed_table<Count, First>& table, error_table_kind kind) {
  return tables_built ? table.view(kind) : error_table{};
}

// Position of the single bit (of a long frame) whose syndrome this is.
unsigned single_bit_position(std::uint32_t syndrome) {
  const error_table one = table_1bit.view(error_table_kind::one_bit);
  const auto found = error_search::find(one, syndrome, kWholeSyndrome);
  return found ? table_1bit.first[*found] : 0;
}

}  // namespace

std::uint32_t error_table::syndrome(std::size_t index) const {
  // The group is the last one that begins at or before the index: the slot's
  // first entry's group, or one of the few that begin later within the slot.
  std::uint32_t group = slot_groups_[index >> slot_shift_];
  while (group_starts_[group + 1] <= index) ++group;
  return (group << kLowBits) | low_[index];
}

std::size_t error_table::equal_before(std::size_t index) const {
  const std::uint32_t whole = syndrome(index);
  std::size_t count = 0;
  while (count < index && syndrome(index - count - 1) == whole) ++count;
  return count;
}

// The first positions p1 that leave a pair of higher bits come in ascending order;
// each gives a distinct triple with this syndrome (the pair tables share no
// syndrome), and the entry takes the one matching its rank among equal syndromes.
error_entry error_table::three_bit_entry(std::size_t index, const error_table& pairs,
                                         const std::uint32_t* bit_syndromes,
                                         unsigned frame_bits) const {
  const std::uint32_t whole = syndrome(index);
  std::size_t to_skip = equal_before(index);
  for (unsigned p1 = 0; p1 < frame_bits; ++p1) {
    const auto pair = error_search::find(pairs, whole ^ bit_syndromes[p1], kWholeSyndrome);
    if (!pair) continue;
    const error_entry rest = pairs[*pair];
    if (rest.bits[0] <= p1) continue;
    if (to_skip > 0) {
      --to_skip;
      continue;
    }
    return {whole, {static_cast<std::uint8_t>(p1), rest.bits[0], rest.bits[1]}};
  }
  return {whole, {0, 0, 0}};
}

error_entry error_table::operator[](std::size_t index) const {
  const std::uint32_t whole = syndrome(index);
  switch (kind_) {
    case error_table_kind::three_bit:
      return three_bit_entry(index, table_2bit.view(error_table_kind::two_bit),
                             long_bit_syndromes.data(), kLongFrameBits);
    case error_table_kind::three_bit_short:
      return three_bit_entry(index, table_2bit_short.view(error_table_kind::two_bit_short),
                             short_bit_syndromes.data(), kShortFrameBits);
    default:
      break;
  }
  const unsigned p1 = first_[index];
  error_entry entry{whole, {static_cast<std::uint8_t>(p1), 0, 0}};
  if (kind_ == error_table_kind::two_bit) {
    entry.bits[1] = static_cast<std::uint8_t>(single_bit_position(whole ^ long_bit_syndromes[p1]));
  } else if (kind_ == error_table_kind::two_bit_short) {
    entry.bits[1] = static_cast<std::uint8_t>(single_bit_position(whole ^ short_bit_syndromes[p1]) -
                                              kShortBitOffset);
  }
  return entry;
}

error_table error_table_1bit() { return once_built(table_1bit, error_table_kind::one_bit); }
error_table error_table_2bit() { return once_built(table_2bit, error_table_kind::two_bit); }
error_table error_table_2bit_short() {
  return once_built(table_2bit_short, error_table_kind::two_bit_short);
}
error_table error_table_3bit() { return once_built(table_3bit, error_table_kind::three_bit); }
error_table error_table_3bit_short() {
  return once_built(table_3bit_short, error_table_kind::three_bit_short);
}

void build_error_tables() {
  long_bit_syndromes = single_bit_syndromes(kLongFrameBits);
  short_bit_syndromes = single_bit_syndromes(kShortFrameBits);
  const bit_syndromes& long_bits = long_bit_syndromes;
  const bit_syndromes& short_bits = short_bit_syndromes;

  log_printf(log_level::detail, "Generating 1bit error table");
  fill_sorted(table_1bit, long_bits, kLongFrameBits, 1);
  log_printf(log_level::detail, "Generating 2bit error table");
  fill_sorted(table_2bit, long_bits, kLongFrameBits, 2);
  log_printf(log_level::detail, "Generating 2bit error table for short frames");
  fill_sorted(table_2bit_short, short_bits, kShortFrameBits, 2);
  log_printf(log_level::detail, "Generating 3bit error table");
  fill_sorted(table_3bit, long_bits, kLongFrameBits, 3);
  log_printf(log_level::detail, "Generating 3bit error table for short frames");
  fill_sorted(table_3bit_short, short_bits, kShortFrameBits, 3);
  tables_built = true;
}

void error_tables_reset() { tables_built = false; }
