#pragma once
// Tables mapping the syndrome of every 1-, 2- and 3-bit error pattern to the bits
// that cause it, built once at start-up, read-only afterwards.
//
// Every entry keeps the low 16 bits of its syndrome; the top 8 bits are implied by
// where the entry lies (every table keeps where each value of those bits begins).
// The 1- and 2-bit tables (7,868 entries) also keep the first bit position: three
// bytes an entry. The 3-bit tables (255,640 entries) keep two bytes an entry, 534,884
// bytes in all. The positions follow from the code being linear: an entry's syndrome
// XOR the syndrome of its first bit is the syndrome of the remaining bits, found in
// the table with one bit fewer. A 3-bit entry finds its first bit by trying each in
// ascending order until the rest is a pair of higher bits. A few long-frame triples
// share a syndrome; their entries lie in ascending order of first bit, so the k-th
// of a run of equal syndromes is the k-th triple found.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

struct error_entry {
  std::uint32_t syndrome;  // 24-bit syndrome, bits 24-31 zero
  std::uint8_t bits[3];    // ascending bit positions; unused ones are 0
};

inline constexpr std::size_t kError1BitEntries = 112;
inline constexpr std::size_t kError2BitEntries = 6'216;
inline constexpr std::size_t kError2BitShortEntries = 1'540;
inline constexpr std::size_t kError3BitEntries = 227'920;
inline constexpr std::size_t kError3BitShortEntries = 27'720;

// Entries are grouped by the top kErrorGroupBits of their syndrome.
inline constexpr unsigned kErrorGroupBits = 8;
inline constexpr std::size_t kErrorGroups = std::size_t{1} << kErrorGroupBits;
// The group of an entry is found from the group at the start of its slot, a run
// of entries (a power of two) of which every table has at most this many.
inline constexpr std::size_t kErrorSlots = 256;

// Which of the five tables a view shows (and so how its entries unpack).
enum class error_table_kind { one_bit, two_bit, two_bit_short, three_bit, three_bit_short };

// Read-only view of one packed table, sorted by ascending syndrome. Empty until
// the tables are built.
class error_table {
 public:
  error_table() = default;
  error_table(error_table_kind kind, const std::uint16_t* low, const std::uint8_t* first,
              const std::uint32_t* group_starts, const std::uint8_t* slot_groups,
              unsigned slot_shift, std::size_t count)
      : kind_(kind),
        low_(low),
        first_(first),
        group_starts_(group_starts),
        slot_groups_(slot_groups),
        slot_shift_(slot_shift),
        count_(count) {}

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  error_table_kind kind() const { return kind_; }
  std::uint32_t syndrome(std::size_t index) const;
  // The entry's syndrome and its bit positions.
  error_entry operator[](std::size_t index) const;

 private:
  // How many entries just before this one share its syndrome.
  std::size_t equal_before(std::size_t index) const;
  // The entry of a 3-bit table, its pairs being in `pairs`.
  error_entry three_bit_entry(std::size_t index, const error_table& pairs,
                              const std::uint32_t* bit_syndromes, unsigned frame_bits) const;

  error_table_kind kind_ = error_table_kind::one_bit;
  const std::uint16_t* low_ = nullptr;
  const std::uint8_t* first_ = nullptr;          // none in the 3-bit tables
  const std::uint32_t* group_starts_ = nullptr;  // kErrorGroups + 1 entries
  const std::uint8_t* slot_groups_ = nullptr;    // group of each slot's first entry
  unsigned slot_shift_ = 0;                      // entry index >> this = its slot
  std::size_t count_ = 0;
};

error_table error_table_1bit();
error_table error_table_2bit();
error_table error_table_2bit_short();
error_table error_table_3bit();
error_table error_table_3bit_short();

// Builds the five tables in order, logging each step at log_level::detail.
void build_error_tables();

// Makes the tables empty to their users again, as before the first build (for tests).
void error_tables_reset();

namespace error_search {
inline std::uint32_t syndrome_at(const error_table& table, std::size_t index) {
  return table.syndrome(index);
}
inline std::uint32_t syndrome_at(std::span<const error_entry> table, std::size_t index) {
  return table[index].syndrome;
}

// Binary search with a fixed probe sequence, so that among several entries equal
// under the mask the first one probed is the one found.
template <typename Table>
std::optional<std::size_t> find(const Table& table, std::uint32_t key, std::uint32_t mask) {
  const auto count = static_cast<std::ptrdiff_t>(table.size());
  if (count == 0) return std::nullopt;
  const auto at = [&table](std::ptrdiff_t i) {
    return syndrome_at(table, static_cast<std::size_t>(i));
  };
  if (key < (at(0) & mask) || key > (at(count - 1) & mask)) return std::nullopt;
  std::ptrdiff_t lo = 0;
  std::ptrdiff_t hi = count - 1;
  std::ptrdiff_t mid = lo + (hi - lo) / 2;
  for (;;) {
    const std::uint32_t v = at(mid) & mask;
    if (v == key) break;
    if (v < key) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
    if (lo > hi) return std::nullopt;
    mid = lo + (hi - lo) / 2;
  }
  const std::uint32_t found = at(mid);
  const bool same_before = mid > 0 && at(mid - 1) == found;
  const bool same_after = mid < count - 1 && at(mid + 1) == found;
  if (same_before || same_after) return std::nullopt;
  return static_cast<std::size_t>(mid);
}
}  // namespace error_search

// Index of the entry whose masked syndrome equals key (already masked), or none
// when nothing matches or the match is ambiguous.
inline std::optional<std::size_t> find_error_entry(const error_table& table, std::uint32_t key,
                                                   std::uint32_t mask) {
  return error_search::find(table, key, mask);
}
inline std::optional<std::size_t> find_error_entry(std::span<const error_entry> table,
                                                   std::uint32_t key, std::uint32_t mask) {
  return error_search::find(table, key, mask);
}
