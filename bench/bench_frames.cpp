// Frames per second through the short and long frame handlers, with the frame's
// own aircraft the oldest record in the table (a full walk of the list on every
// lookup). Logging stays at its default threshold, as in
// normal running; the frame log is not configured.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/frame_path.h"
#include "base/byte_queue.h"
#include "publish/publish.h"
#include "tracking/aircraft_tracker.h"
#include "modes/error_tables.h"
#include "modes/parity.h"

namespace {

constexpr int kAircraft = 300;
constexpr std::uint32_t kAddress = 0x4840D6;
// Recorded identification squitter of kAddress.
const std::string kSquitter = "*8D4840D6202CC371C32CE0576098";
// The queues are drained once they hold this much, as the reader loop would.
constexpr std::uint32_t kDrainAbove = 1 << 20;

// '*' and the digits of a short frame whose parity is the CRC XOR overlay.
std::string short_line(std::vector<std::uint8_t> data, std::uint32_t overlay) {
  const std::uint32_t parity = crc24(data.data(), data.size()) ^ overlay;
  char text[16];
  std::snprintf(text, sizeof text, "*%02X%02X%02X%02X%06X", data[0], data[1], data[2], data[3],
                parity);
  return text;
}

std::string with_flipped_bits(std::string line, const std::vector<unsigned>& bits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (unsigned bit : bits) {
    char& digit = line[1 + bit / 4];
    const int value = digit <= '9' ? digit - '0' : digit - 'A' + 10;
    digit = kDigits[value ^ (8 >> (bit % 4))];
  }
  return line;
}

// What the frame path works with, made anew for every benchmark.
struct frame_bench_parts {
  aircraft_tracker tracker;
  publish_outputs outputs;
  frame_path path{tracker, outputs};
};

std::unique_ptr<frame_bench_parts> prepare(int aircraft) {
  static std::once_flag tables_built;
  std::call_once(tables_built, [] {
    fill_bit_mask();
    build_error_tables();
  });
  auto parts = std::make_unique<frame_bench_parts>();
  aircraft_table& table = parts->tracker.table();
  table.touch(kAddress);  // the oldest record: found last
  for (int i = 1; i < aircraft; ++i) table.touch(0x100000 + static_cast<std::uint32_t>(i) * 0x111);
  return parts;
}

void drain_queues(publish_outputs& outputs) {
  for (byte_queue* q : {&outputs.relay, &outputs.sbs}) {
    if (q->length > kDrainAbove) byte_queue_consume(*q, nullptr, q->length);
  }
}

template <void (frame_path::*handler)(std::string_view)>
void run_frames(benchmark::State& state, const std::string& line) {
  // The table size is the benchmark's argument when it has one.
  const std::unique_ptr<frame_bench_parts> parts = prepare(state.range(0));
  for (auto _ : state) {
    (parts->path.*handler)(line);
    drain_queues(parts->outputs);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LongUndamaged(benchmark::State& state) {
  run_frames<&frame_path::take_long_line>(state, kSquitter);
}
void BM_LongOneDamagedBit(benchmark::State& state) {
  run_frames<&frame_path::take_long_line>(state, with_flipped_bits(kSquitter, {45}));
}
void BM_LongTwoDamagedBits(benchmark::State& state) {
  run_frames<&frame_path::take_long_line>(state, with_flipped_bits(kSquitter, {17, 90}));
}
void BM_LongThreeDamagedBits(benchmark::State& state) {
  run_frames<&frame_path::take_long_line>(state, with_flipped_bits(kSquitter, {6, 58, 101}));
}
// Damage beyond repair: three searches and a drop.
void BM_LongUnrepairable(benchmark::State& state) {
  run_frames<&frame_path::take_long_line>(state, with_flipped_bits(kSquitter, {1, 30, 60, 90}));
}

void BM_ShortAltitudeReplyDf4(benchmark::State& state) {
  run_frames<&frame_path::take_short_line>(state, short_line({0x20, 0x00, 0x18, 0x38}, kAddress));
}
void BM_ShortIdentityReplyDf5(benchmark::State& state) {
  run_frames<&frame_path::take_short_line>(state, short_line({0x2A, 0x00, 0x51, 0x6D}, kAddress));
}
void BM_ShortAllCallDf11(benchmark::State& state) {
  run_frames<&frame_path::take_short_line>(state, short_line({0x5D, 0x48, 0x40, 0xD6}, 0));
}
void BM_ShortAllCallDf11OneDamagedBit(benchmark::State& state) {
  run_frames<&frame_path::take_short_line>(state,
                                 with_flipped_bits(short_line({0x5D, 0x48, 0x40, 0xD6}, 0), {20}));
}

// 300 aircraft throughout; the undamaged cases also with a single aircraft, to
// show what the list walks cost.
BENCHMARK(BM_LongUndamaged)->Arg(kAircraft)->Arg(1);
BENCHMARK(BM_LongOneDamagedBit)->Arg(kAircraft);
BENCHMARK(BM_LongTwoDamagedBits)->Arg(kAircraft);
BENCHMARK(BM_LongThreeDamagedBits)->Arg(kAircraft);
BENCHMARK(BM_LongUnrepairable)->Arg(kAircraft);
BENCHMARK(BM_ShortAltitudeReplyDf4)->Arg(kAircraft)->Arg(1);
BENCHMARK(BM_ShortIdentityReplyDf5)->Arg(kAircraft);
BENCHMARK(BM_ShortAllCallDf11)->Arg(kAircraft)->Arg(1);
BENCHMARK(BM_ShortAllCallDf11OneDamagedBit)->Arg(kAircraft);

}  // namespace

BENCHMARK_MAIN();
