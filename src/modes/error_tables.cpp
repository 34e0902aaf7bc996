#include "modes/error_tables.h"

#include <array>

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

std::array<error_entry, kError1BitEntries> table_1bit;
std::array<error_entry, kError2BitEntries> table_2bit;
std::array<error_entry, kError2BitShortEntries> table_2bit_short;
std::array<error_entry, kError3BitEntries> table_3bit;
std::array<error_entry, kError3BitShortEntries> table_3bit_short;
bool tables_built = false;

using bit_syndromes = std::array<std::uint32_t, kLongFrameBits>;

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

// Calls visit(syndrome, p1, p2, p3) for every pattern of `error_bits` bits among the
// first `frame_bits`, p1 < p2 < p3, unused positions 0.
template <typename Visit>
void for_each_pattern(const bit_syndromes& single, std::size_t frame_bits, int error_bits,
                      Visit&& visit) {
  const auto n = static_cast<unsigned>(frame_bits);
  if (error_bits == 1) {
    for (unsigned p1 = 0; p1 < n; ++p1) visit(single[p1], p1, 0u, 0u);
    return;
  }
  for (unsigned p1 = 0; p1 < n; ++p1) {
    for (unsigned p2 = p1 + 1; p2 < n; ++p2) {
      const std::uint32_t pair = single[p1] ^ single[p2];
      if (error_bits == 2) {
        visit(pair, p1, p2, 0u);
        continue;
      }
      for (unsigned p3 = p2 + 1; p3 < n; ++p3) visit(pair ^ single[p3], p1, p2, p3);
    }
  }
}

void insertion_sort(error_entry* first, error_entry* last) {
  for (error_entry* next = first + 1; next < last; ++next) {
    const error_entry moving = *next;
    error_entry* hole = next;
    while (hole > first && (hole - 1)->syndrome > moving.syndrome) {
      *hole = *(hole - 1);
      --hole;
    }
    *hole = moving;
  }
}

// Fills table with every pattern, ascending by syndrome: count the entries of each
// bucket, turn the counts into bucket starts, place every entry in its bucket, then
// sort each bucket. The bucket starts live on the stack: building allocates nothing.
void fill_sorted(std::span<error_entry> table, const bit_syndromes& single,
                 std::size_t frame_bits, int error_bits) {
  std::array<std::uint32_t, kBucketCount> next_free{};
  for_each_pattern(single, frame_bits, error_bits,
                   [&](std::uint32_t syndrome, unsigned, unsigned, unsigned) {
                     ++next_free[syndrome >> kBucketShift];
                   });
  std::uint32_t start = 0;
  for (std::uint32_t& slot : next_free) {
    const std::uint32_t count = slot;
    slot = start;
    start += count;
  }
  for_each_pattern(single, frame_bits, error_bits,
                   [&](std::uint32_t syndrome, unsigned p1, unsigned p2, unsigned p3) {
                     table[next_free[syndrome >> kBucketShift]++] = error_entry{
                         syndrome, {static_cast<std::uint8_t>(p1), static_cast<std::uint8_t>(p2),
                                    static_cast<std::uint8_t>(p3)}};
                   });
  // Each bucket's next free slot is now its end, which is where the next one begins.
  std::uint32_t begin = 0;
  for (const std::uint32_t end : next_free) {
    insertion_sort(table.data() + begin, table.data() + end);
    begin = end;
  }
}

}  // namespace

namespace {
// The tables stay empty to their users until they are built.
std::span<const error_entry> once_built(std::span<const error_entry> table) {
  return tables_built ? table : std::span<const error_entry>{};
}
}  // namespace

std::span<const error_entry> error_table_1bit() { return once_built(table_1bit); }
std::span<const error_entry> error_table_2bit() { return once_built(table_2bit); }
std::span<const error_entry> error_table_2bit_short() { return once_built(table_2bit_short); }
std::span<const error_entry> error_table_3bit() { return once_built(table_3bit); }
std::span<const error_entry> error_table_3bit_short() { return once_built(table_3bit_short); }

int build_error_tables() {
  const bit_syndromes long_bits = single_bit_syndromes(kLongFrameBits);
  const bit_syndromes short_bits = single_bit_syndromes(kShortFrameBits);

  log_printf(LOG_DETAIL, "Generating 1bit error table");
  fill_sorted(table_1bit, long_bits, kLongFrameBits, 1);
  log_printf(LOG_DETAIL, "Generating 2bit error table");
  fill_sorted(table_2bit, long_bits, kLongFrameBits, 2);
  log_printf(LOG_DETAIL, "Generating 2bit error table for short frames");
  fill_sorted(table_2bit_short, short_bits, kShortFrameBits, 2);
  log_printf(LOG_DETAIL, "Generating 3bit error table");
  fill_sorted(table_3bit, long_bits, kLongFrameBits, 3);
  log_printf(LOG_DETAIL, "Generating 3bit error table for short frames");
  fill_sorted(table_3bit_short, short_bits, kShortFrameBits, 3);
  tables_built = true;
  return 0;
}

void error_tables_reset() { tables_built = false; }

std::optional<std::size_t> find_error_entry(std::span<const error_entry> table,
                                            std::uint32_t key, std::uint32_t mask) {
  if (table.empty()) return std::nullopt;
  const auto count = static_cast<std::ptrdiff_t>(table.size());
  if (key < (table.front().syndrome & mask) || key > (table.back().syndrome & mask)) {
    return std::nullopt;
  }
  std::ptrdiff_t lo = 0;
  std::ptrdiff_t hi = count - 1;
  std::ptrdiff_t mid = lo + (hi - lo) / 2;
  for (;;) {
    const std::uint32_t v = table[mid].syndrome & mask;
    if (v == key) break;
    if (v < key) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
    if (lo > hi) return std::nullopt;
    mid = lo + (hi - lo) / 2;
  }
  const std::uint32_t found = table[mid].syndrome;
  const bool same_before = mid > 0 && table[mid - 1].syndrome == found;
  const bool same_after = mid < count - 1 && table[mid + 1].syndrome == found;
  if (same_before || same_after) return std::nullopt;
  return static_cast<std::size_t>(mid);
}
