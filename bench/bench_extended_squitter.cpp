// Cost of decoding one extended squitter (identification, airborne position pair,
// velocity) with 300 aircraft in the table, lines appended to the SBS-1 queue.
// Each iteration decodes one frame value, takes it into the aircraft state and
// publishes it to the log and the SBS-1 queue.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/byte_queue.h"
#include "base/clock.h"
#include "base/log.h"
#include "modes/decode.h"
#include "modes/frame.h"
#include "modes/parity.h"
#include "publish/detail_log.h"
#include "publish/sbs_publisher.h"
#include "tracking/aircraft_tracker.h"

namespace {

constexpr int kAircraftInTable = 300;
// The SBS-1 queue is emptied when it holds this much, as the server would.
constexpr std::uint32_t kDrainAt = 1 << 20;

using frame = mode_s_frame;

frame from_hex(std::string_view hex) {
  frame decoded;
  for (std::size_t i = 0; i < decoded.bytes.size(); ++i) {
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    decoded.bytes[i] = static_cast<std::uint8_t>(digit(hex[2 * i]) << 4 | digit(hex[2 * i + 1]));
  }
  decoded.length = kLongFrameBytes;
  decoded.address = frame_address(decoded.bytes.data());
  return decoded;
}

// The benchmark's own tracker, filled by prepare_table.
aircraft_tracker& tracker() {
  static aircraft_tracker bench_tracker;
  return bench_tracker;
}

// The benchmark's own SBS-1 queue, emptied by prepare_table and when it grows.
byte_queue& sbs_lines() {
  static byte_queue bench_sbs_lines;
  return bench_sbs_lines;
}

// Decoding, the tracking of what the frame says (without the touch of its
// aircraft) and the publishers of the level-4 log and the SBS-1 queue (the
// frame log and relay are left out).
bool decode_and_publish(const frame& f) {
  decoded_frame decoded = decode_checked_frame(f);
  tracker().take_in(decoded);
  publish_detail_log(decoded);
  publish_sbs_line(decoded, sbs_lines());
  return frame_is_forwarded(decoded);
}

// A table of 300 aircraft in which the decoded ones were created first, so every
// lookup walks the whole list. Positions are checked against a home location.
void prepare_table(const std::vector<std::uint32_t>& decoded) {
  tracker().table().clear();
  byte_queue_clear(sbs_lines());
  log_reset();
  clock_release();
  tracker().set_home({52.0f, 4.0f});
  for (const std::uint32_t address : decoded) tracker().table().touch(address);
  for (int i = 0; i < kAircraftInTable - static_cast<int>(decoded.size()); ++i) {
    tracker().table().touch(0x300000 + static_cast<std::uint32_t>(i));
  }
}

void run_frames(benchmark::State& state, const std::vector<frame>& frames) {
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode_and_publish(frames[next]));
    next = next + 1 == frames.size() ? 0 : next + 1;
    if (sbs_lines().length > kDrainAt) byte_queue_clear(sbs_lines());
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Identification(benchmark::State& state) {
  prepare_table({0x4840D6});
  run_frames(state, {from_hex("8D4840D6202CC371C32CE0576098")});
}
BENCHMARK(BM_Identification);

void BM_AirbornePositionPair(benchmark::State& state) {
  prepare_table({0x40621D});
  // Odd and even in turn: every frame completes a pair and gives a position line.
  run_frames(state, {from_hex("8D40621D58C386435CC412692AD6"),
                     from_hex("8D40621D58C382D690C8AC2863A7")});
}
BENCHMARK(BM_AirbornePositionPair);

void BM_Velocity(benchmark::State& state) {
  prepare_table({0x485020});
  run_frames(state, {from_hex("8D485020994409940838175B284F")});
}
BENCHMARK(BM_Velocity);

void BM_MixedSquitters(benchmark::State& state) {
  prepare_table({0x4840D6, 0x40621D, 0x485020});
  run_frames(state, {from_hex("8D4840D6202CC371C32CE0576098"),
                     from_hex("8D40621D58C386435CC412692AD6"),
                     from_hex("8D485020994409940838175B284F"),
                     from_hex("8D40621D58C382D690C8AC2863A7")});
}
BENCHMARK(BM_MixedSquitters);

}  // namespace

BENCHMARK_MAIN();
