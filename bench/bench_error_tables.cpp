// Start-up cost of the error tables and the cost of one syndrome lookup.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "modes/error_tables.h"
#include "modes/parity.h"

namespace {

void BM_BuildErrorTables(benchmark::State& state) {
  // fill_bit_mask is called outside the timed loop, so each iteration measures only
  // build_error_tables.
  fill_bit_mask();
  for (auto _ : state) {
    build_error_tables();
    // ClobberMemory stops the compiler from treating the tables the build wrote as unused and
    // dropping that work.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BuildErrorTables)->Unit(benchmark::kMillisecond);

// Keys for lookups: syndromes present in the table (hits) or random 24-bit values,
// mostly absent (misses).
std::vector<std::uint32_t> lookup_keys(const error_table& table, bool hits,
                                       std::uint32_t mask) {
  // The fixed seed gives every run the same 4096 keys, so timings can be compared across runs.
  std::mt19937 random(12345);
  std::vector<std::uint32_t> keys(4096);
  for (std::uint32_t& key : keys) {
    // A hit takes the syndrome of an entry picked by random index; a miss keeps only the low 24
    // bits of a draw.
    key = hits ? table[random() % table.size()].syndrome : random() & 0xFFFFFF;
    // The same mask is later passed to find_error_entry; with 0xFFFF80 the low 7 bits are cleared,
    // e.g. 0x123456 becomes 0x123400.
    key &= mask;
  }
  return keys;
}

void run_lookups(benchmark::State& state, error_table (*table_of)(),
                 bool hits, std::uint32_t mask) {
  fill_bit_mask();
  // The tables are built before table_of is called, which then returns a table of the built data.
  build_error_tables();
  const auto table = table_of();
  const auto keys = lookup_keys(table, hits, mask);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_error_entry(table, keys[next], mask));
    // The modulo wraps after 4096 lookups, so the keys repeat in a fixed cycle.
    next = (next + 1) % keys.size();
  }
}

void BM_FindErrorEntry3BitHit(benchmark::State& state) {
  run_lookups(state, error_table_3bit, true, 0xFFFFFF);
}
void BM_FindErrorEntry3BitMiss(benchmark::State& state) {
  run_lookups(state, error_table_3bit, false, 0xFFFFFF);
}
void BM_FindErrorEntry1BitShortMask(benchmark::State& state) {
  run_lookups(state, error_table_1bit, true, 0xFFFF80);
}
void BM_FindErrorEntry3BitShortMasked(benchmark::State& state) {
  run_lookups(state, error_table_3bit_short, true, 0xFFFF80);
}
// Unpacking an entry: a 3-bit entry finds its first bit by trying each in turn.
void unpack_entries(benchmark::State& state, error_table (*table_of)()) {
  fill_bit_mask();
  build_error_tables();
  const auto table = table_of();
  std::mt19937 random(12345);
  std::vector<std::size_t> indexes(4096);
  // The random indexes are drawn before the timed loop, so the generator's cost stays out of the
  // measurement.
  for (std::size_t& index : indexes) index = random() % table.size();
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table[indexes[next]]);
    next = (next + 1) % indexes.size();
  }
}
void BM_UnpackEntry2Bit(benchmark::State& state) { unpack_entries(state, error_table_2bit); }
void BM_UnpackEntry3Bit(benchmark::State& state) { unpack_entries(state, error_table_3bit); }
void BM_UnpackEntry3BitShort(benchmark::State& state) {
  unpack_entries(state, error_table_3bit_short);
}
BENCHMARK(BM_UnpackEntry2Bit);
BENCHMARK(BM_UnpackEntry3Bit);
BENCHMARK(BM_UnpackEntry3BitShort);

BENCHMARK(BM_FindErrorEntry3BitHit);
BENCHMARK(BM_FindErrorEntry3BitMiss);
BENCHMARK(BM_FindErrorEntry1BitShortMask);
BENCHMARK(BM_FindErrorEntry3BitShortMasked);

}  // namespace

BENCHMARK_MAIN();
