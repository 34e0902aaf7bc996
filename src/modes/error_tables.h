#pragma once
// Tables mapping the syndrome of every 1-, 2- and 3-bit error pattern to the bits
// that cause it, built once at start-up, read-only afterwards.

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

std::span<const error_entry> error_table_1bit();
std::span<const error_entry> error_table_2bit();
std::span<const error_entry> error_table_2bit_short();
std::span<const error_entry> error_table_3bit();
std::span<const error_entry> error_table_3bit_short();

// Builds the five tables in order, logging each step at LOG_DETAIL. Returns 0.
int build_error_tables();

// Makes the tables empty to their users again, as before the first build (for tests).
void error_tables_reset();

// Index of the entry whose masked syndrome equals key (already masked), or none
// when nothing matches or the match is ambiguous.
std::optional<std::size_t> find_error_entry(std::span<const error_entry> table,
                                            std::uint32_t key, std::uint32_t mask);
