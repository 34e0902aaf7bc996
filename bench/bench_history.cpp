// The history ring with a busy sky: 300 aircraft with every value known, a copy
// taken 120 times (a full hour's ring). Reports the memory the ring holds
// ("ring_bytes", "bytes_per_aircraft_copy"), and the time to take one copy and to
// render one history file.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "web/history_ring.h"

namespace {

constexpr int kAircraft = 300;
constexpr std::time_t kNow = 1'800'000'000;

table_view busy_sky() {
  table_view view;
  view.now = kNow;
  view.messages = 123456;
  for (int i = 0; i < kAircraft; ++i) {
    aircraft_state plane;
    plane.icao = 0x400000 + static_cast<std::uint32_t>(i) * 0x123;
    std::snprintf(plane.callsign.data(), plane.callsign.size(), "TST%04d", i);
    plane.squawk = 0x0AAA;
    plane.altitude = 10000 + i * 100;
    plane.track = (i % 360) + 0.5;
    plane.speed = 250.0 + i;
    plane.baro_rate = -640;
    plane.category = 0xA3;
    plane.adsb = true;
    plane.note_signal(static_cast<std::uint8_t>(40 + i % 100));
    plane.position = timed_position{{52.0f + i * 0.01f, 4.0f + i * 0.01f}, kNow - 2};
    plane.last_seen = kNow - 1;
    plane.messages = 1000 + static_cast<std::uint32_t>(i);
    view.aircraft.push_back(plane);
  }
  return view;
}

void history_full_ring(benchmark::State& state) {
  const table_view view = busy_sky();
  std::size_t bytes = 0;
  for (auto _ : state) {
    history_ring ring;
    for (std::size_t copy = 0; copy < kHistorySlots; ++copy) ring.add(view);
    bytes = ring.memory_bytes();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["ring_bytes"] = static_cast<double>(bytes);
  state.counters["bytes_per_aircraft_copy"] = static_cast<double>(sizeof(history_entry));
}
BENCHMARK(history_full_ring)->Unit(benchmark::kMillisecond);

void history_take_copy(benchmark::State& state) {
  const table_view view = busy_sky();
  history_ring ring;
  for (auto _ : state) benchmark::DoNotOptimize(ring.add(view));
}
BENCHMARK(history_take_copy)->Unit(benchmark::kMicrosecond);

void history_render_file(benchmark::State& state) {
  const table_view view = busy_sky();
  history_ring ring;
  ring.add(view);
  for (auto _ : state) benchmark::DoNotOptimize(ring.render(0));
}
BENCHMARK(history_render_file)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
