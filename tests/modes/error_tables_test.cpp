/*
 * Checks the syndrome tables that name which one, two or three flipped bits explain a parity
 * syndrome in long and short frames, and the lookup find_error_entry does on them. The tables are
 * checked for size, ascending syndrome order and distinct bit patterns, and each stored syndrome
 * must match one recomputed with frame_syndrome from its own bits. The ErrorTables suite runs
 * fill_bit_mask and then build_error_tables once for all its tests. ErrorTablesBeforeBuild resets
 * the tables before each test and builds them again afterwards, so the other tests still find them
 * built. Lookups give no entry for a syndrome that several entries share, and of all five tables
 * only the long three-bit table has such syndromes.
 */
#include "modes/error_tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/log.h"
#include "modes/parity.h"

namespace {

// Keeps every bit of a 24-bit syndrome, so lookups compare keys exactly.
constexpr std::uint32_t kLongMask = 0xFFFFFF;
// Clears the seven lowest bits, so the 1-bit table's syndromes 0x01 to 0x40 all read as 0 under
// it.
constexpr std::uint32_t kShortMask = 0xFFFF80;

// Builds the tables once before the first test of the suite; its tests only read them.
class ErrorTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fill_bit_mask();
    build_error_tables();
  }
};

// What one table must look like: its accessor, its entry count, the frame length its syndromes are
// computed over, and how many bits each entry flips.
struct table_shape {
  const char* name;
  error_table (*table)();
  std::size_t entries;
  std::size_t frame_bytes;
  int error_bits;
};

// Each count is the number of ways to choose the flipped bits: 112 single bits, 112·111/2 = 6216
// pairs and 112·111·110/6 = 227920 triples in a long frame, and 56·55/2 = 1540 pairs and
// 56·55·54/6 = 27720 triples in a 56-bit short frame.
const table_shape kTables[] = {
    {"1bit", error_table_1bit, 112, kLongFrameBytes, 1},
    {"2bit", error_table_2bit, 6'216, kLongFrameBytes, 2},
    {"2bit short", error_table_2bit_short, 1'540, kShortFrameBytes, 2},
    {"3bit", error_table_3bit, 227'920, kLongFrameBytes, 3},
    {"3bit short", error_table_3bit_short, 27'720, kShortFrameBytes, 3},
};

// The syndromes of a table, in table order.
std::vector<std::uint32_t> syndromes(const error_table& table) {
  // Reads only each entry's syndrome, through syndrome(i).
  std::vector<std::uint32_t> all(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) all[i] = table.syndrome(i);
  return all;
}

// Every entry of a table, unpacked, in table order.
std::vector<error_entry> entries(const error_table& table) {
  std::vector<error_entry> all;
  all.reserve(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) all.push_back(table[i]);
  return all;
}

// Flips the entry's bits in a zeroed long-frame buffer and computes the syndrome over its first
// frame_bytes, so a short-table entry is checked as a short frame.
std::uint32_t syndrome_of_bits(const error_entry& entry, std::size_t frame_bytes, int error_bits) {
  std::array<std::uint8_t, kLongFrameBytes> frame{};
  for (int i = 0; i < error_bits; ++i) flip_frame_bit(frame, entry.bits[i]);
  return frame_syndrome(frame.data(), frame_bytes);
}

// Whatever ran before, the tables start unbuilt here; they are built again
// afterwards for the tests that rely on them.
class ErrorTablesBeforeBuild : public ::testing::Test {
 protected:
  // Leaves every table unbuilt, whatever earlier tests built.
  void SetUp() override { error_tables_reset(); }
  // Rebuilds the tables so tests that run later still find them.
  void TearDown() override { build_error_tables(); }
};

TEST_F(ErrorTablesBeforeBuild, AreEmptyAndFindNothing) {
  for (const table_shape& shape : kTables) EXPECT_TRUE(shape.table().empty()) << shape.name;
  // An unbuilt 1-bit table finds nothing, not even key 1, which the built table holds as its first
  // syndrome.
  EXPECT_EQ(find_error_entry(error_table_1bit(), 1, kLongMask), std::nullopt);
}

TEST_F(ErrorTables, SizesAndSortOrder) {
  for (const table_shape& shape : kTables) {
    const auto table = syndromes(shape.table());
    ASSERT_EQ(table.size(), shape.entries) << shape.name;
    // Syndromes must be in ascending order, which also keeps equal syndromes next to each other,
    // as the shared-syndrome tests below assume.
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end())) << shape.name;
  }
}

// Every entry names a distinct pattern of the right number of ascending bits within
// the frame, and its syndrome is what a frame with exactly those bits set gives.
TEST_F(ErrorTables, EveryPatternOnceWithItsOwnSyndrome) {
  for (const table_shape& shape : kTables) {
    const unsigned frame_bits = static_cast<unsigned>(shape.frame_bytes * 8);
    std::set<std::uint32_t> patterns;
    for (const error_entry& entry : entries(shape.table())) {
      // Bit slots an entry does not use must hold 0, and used slots must be in ascending order.
      const unsigned p1 = entry.bits[0], p2 = entry.bits[1], p3 = entry.bits[2];
      switch (shape.error_bits) {
        case 1: ASSERT_TRUE(p1 < frame_bits && p2 == 0 && p3 == 0) << shape.name; break;
        case 2: ASSERT_TRUE(p1 < p2 && p2 < frame_bits && p3 == 0) << shape.name; break;
        default: ASSERT_TRUE(p1 < p2 && p2 < p3 && p3 < frame_bits) << shape.name; break;
      }
      // Every position is below 112, so each fits in one byte and the three pack into a single key
      // per pattern.
      patterns.insert(p1 << 16 | p2 << 8 | p3);
      ASSERT_EQ(entry.syndrome, syndrome_of_bits(entry, shape.frame_bytes, shape.error_bits))
          << shape.name << " bits " << p1 << " " << p2 << " " << p3;
    }
    // As many distinct patterns as entries means no pattern occurs twice.
    EXPECT_EQ(patterns.size(), shape.entries) << shape.name;
  }
}

// Reads the first n syndromes through operator[], the other way into a table besides syndrome(i).
std::vector<std::uint32_t> first_syndromes(const error_table& table, std::size_t n) {
  std::vector<std::uint32_t> result;
  for (std::size_t i = 0; i < n; ++i) result.push_back(table[i].syndrome);
  return result;
}

TEST_F(ErrorTables, FirstAndLastEntries) {
  const auto one = error_table_1bit();
  EXPECT_THAT(first_syndromes(one, 8),
              ::testing::ElementsAre(0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80));
  // Syndromes 0x01 to 0x80 belong to bits 111 down to 104, the last eight bits of a long frame;
  // the last entry, 0xFFF409, is bit 87.
  for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(one[i].bits[0], 111 - i);
  EXPECT_EQ(one[one.size() - 1].syndrome, 0xFFF409u);
  EXPECT_EQ(one[one.size() - 1].bits[0], 87);

  const auto two_short = entries(error_table_2bit_short());
  EXPECT_THAT(first_syndromes(error_table_2bit_short(), 3),
              ::testing::ElementsAre(0x03, 0x05, 0x06));
  // The three smallest short syndromes, 0x03, 0x05 and 0x06, come from the pairs 54 55, 53 55 and
  // 53 54 of the 56-bit frame.
  EXPECT_EQ(two_short[0].bits[0], 54);
  EXPECT_EQ(two_short[0].bits[1], 55);
  EXPECT_EQ(two_short[1].bits[0], 53);
  EXPECT_EQ(two_short[1].bits[1], 55);
  EXPECT_EQ(two_short[2].bits[0], 53);
  EXPECT_EQ(two_short[2].bits[1], 54);
  // 21 entries, as many as the pairs seven bits can form, have syndromes below 0x80.
  EXPECT_EQ(std::count_if(two_short.begin(), two_short.end(),
                          [](const error_entry& e) { return e.syndrome < 0x80; }),
            21);

  const auto three_short = error_table_3bit_short();
  // The smallest short 3-bit syndrome, 0x07, is the triple 53, 54, 55.
  EXPECT_EQ(three_short[0].syndrome, 0x07u);
  EXPECT_EQ(three_short[0].bits[0], 53);
  EXPECT_EQ(three_short[0].bits[1], 54);
  EXPECT_EQ(three_short[0].bits[2], 55);
}

// Only the long 3-bit table repeats syndromes: its 227920 entries give 225685 distinct values,
// 2230 of them shared, and no value is shared by more than three triples.
TEST_F(ErrorTables, SharedSyndromesOnlyInTheLongThreeBitTable) {
  for (const table_shape& shape : kTables) {
    std::map<std::uint32_t, int> occurrences;
    for (const std::uint32_t syndrome : syndromes(shape.table())) ++occurrences[syndrome];
    const auto shared = std::count_if(occurrences.begin(), occurrences.end(),
                                      [](const auto& kv) { return kv.second > 1; });
    // The table is recognised by comparing accessor function pointers.
    if (shape.table == error_table_3bit) {
      EXPECT_EQ(occurrences.size(), 225'685u);
      EXPECT_EQ(shared, 2'230);
      EXPECT_TRUE(std::all_of(occurrences.begin(), occurrences.end(),
                              [](const auto& kv) { return kv.second <= 3; }));
    } else {
      EXPECT_EQ(occurrences.size(), shape.entries) << shape.name;
    }
  }
}

// Triples sharing a syndrome keep their own entries, in ascending order of first bit.
TEST_F(ErrorTables, SharedSyndromeEntriesEachNameTheirOwnTriple) {
  const auto table = error_table_3bit();
  const auto all = syndromes(table);
  // 0x001401 is shared by the triples 3 31 54 and 99 101 111; lower_bound finds the first of them.
  const auto first = std::lower_bound(all.begin(), all.end(), 0x001401u);
  ASSERT_NE(first, all.end());
  ASSERT_EQ(*first, 0x001401u);
  const auto index = static_cast<std::size_t>(first - all.begin());
  ASSERT_EQ(all[index + 1], 0x001401u);
  EXPECT_THAT(table[index].bits, ::testing::ElementsAre(3, 31, 54));
  EXPECT_THAT(table[index + 1].bits, ::testing::ElementsAre(99, 101, 111));
}

TEST_F(ErrorTables, FindsEveryUniqueSyndromeAndNoSharedOne) {
  const auto table = error_table_3bit();
  const auto all = syndromes(table);
  std::size_t found = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // A syndrome counts as shared when a neighbour holds the same value, which the sorted order
    // makes enough.
    const bool shared =
        (i > 0 && all[i - 1] == all[i]) || (i + 1 < all.size() && all[i + 1] == all[i]);
    const auto result = find_error_entry(table, all[i], kLongMask);
    if (shared) {
      ASSERT_EQ(result, std::nullopt) << std::hex << all[i];
    } else {
      ASSERT_EQ(result, i);
      ++found;
    }
  }
  // 225685 - 2230 = 223455 unique syndromes, each found at its own index.
  EXPECT_EQ(found, 225'685u - 2'230u);
}

TEST_F(ErrorTables, KeysOutsideTheTableOrMissingFindNothing) {
  const auto one = error_table_1bit();
  // Key 0 lies below the smallest syndrome, 0x01.
  EXPECT_EQ(find_error_entry(one, 0, kLongMask), std::nullopt);         // below the first
  EXPECT_EQ(find_error_entry(one, 0xFFFFFF, kLongMask), std::nullopt);  // above the last
  EXPECT_EQ(find_error_entry(one, 0x000003, kLongMask), std::nullopt);  // between entries
  // 0x800000 is the syndrome of bit 88, the bit after the one that holds the table's largest
  // syndrome.
  const auto first_parity_bit = find_error_entry(one, 0x800000, kLongMask);
  ASSERT_TRUE(first_parity_bit.has_value());
  EXPECT_EQ(one[*first_parity_bit].bits[0], 88);
}

// Under the short-frame mask the seven smallest syndromes all read as 0; the probe
// sequence 55, 27, 13, 6 settles on the entry of bit 105.
TEST_F(ErrorTables, MaskedKeyZeroFollowsTheProbeSequence) {
  const auto one = error_table_1bit();
  // A zero key matches any of the first seven entries under this mask; the search lands on index 6
  // and returns it even though the unmasked syndrome there is 0x40.
  const auto index = find_error_entry(one, 0, kShortMask);
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(*index, 6u);
  EXPECT_EQ(one[*index].syndrome, 0x000040u);
  EXPECT_EQ(one[*index].bits[0], 105);
}

TEST_F(ErrorTables, SingleTableEntry) {
  // A one-entry table finds its own key at index 0 and nothing else, and an empty span finds
  // nothing.
  const error_entry only[] = {{0x123456, {1, 0, 0}}};
  EXPECT_EQ(find_error_entry(only, 0x123456, kLongMask), 0u);
  EXPECT_EQ(find_error_entry(only, 0x123457, kLongMask), std::nullopt);
  EXPECT_EQ(find_error_entry(std::span<const error_entry>{}, 0, kLongMask), std::nullopt);
}

TEST_F(ErrorTables, AmbiguousNeighboursFindNothing) {
  const error_entry table[] = {
      {0x000100, {1, 0, 0}}, {0x000200, {2, 0, 0}}, {0x000200, {3, 0, 0}}, {0x000300, {4, 0, 0}},
      {0x000380, {5, 0, 0}}, {0x000381, {6, 0, 0}}};
  EXPECT_EQ(find_error_entry(table, 0x000100, kLongMask), 0u);
  // 0x000200 sits at both index 1 and index 2, so the key is ambiguous and nothing is found, while
  // its neighbours 0x000100 and 0x000300 are found.
  EXPECT_EQ(find_error_entry(table, 0x000200, kLongMask), std::nullopt);
  EXPECT_EQ(find_error_entry(table, 0x000300, kLongMask), 3u);
  // Equal under the mask but different in full: not ambiguous.
  EXPECT_EQ(find_error_entry(table, 0x000380, kShortMask), 4u);
}

// One progress line per table, in the order the tables are built, goes to stdout at detail level.
TEST(ErrorTablesLog, FiveProgressMessagesAtDetailLevel) {
  log_set_level(log_level::detail);
  fill_bit_mask();
  ::testing::internal::CaptureStdout();
  build_error_tables();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Generating 1bit error table\n"
            "Generating 2bit error table\n"
            "Generating 2bit error table for short frames\n"
            "Generating 3bit error table\n"
            "Generating 3bit error table for short frames\n");
  // Puts logging back to its default so the detail level set here does not carry over into other
  // tests.
  log_reset();
}

TEST(ErrorTablesLog, QuietAtTheDefaultLevel) {
  log_reset();
  fill_bit_mask();
  ::testing::internal::CaptureStdout();
  build_error_tables();
  // At the default level building the tables prints nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
