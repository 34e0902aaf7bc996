// The history ring with a busy sky: 300 aircraft with every value known, moving
// as airliners do between two copies (30 s: position, messages, ages, now and
// then altitude, speed, track and signal), a copy taken 120 times (a full hour's
// ring), then more so that it wraps. Reports the memory the ring holds
// ("ring_bytes", and "bytes_per_aircraft_copy" on average), and the time to take
// one copy and to render one history file.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "web/history_ring.h"

namespace {

constexpr int kAircraft = 300;
constexpr std::time_t kNow = 1'800'000'000;

table_view busy_sky(int copy = 0) {
  table_view view;
  view.now = kNow + copy * 30;
  view.messages = 123456;
  for (int i = 0; i < kAircraft; ++i) {
    aircraft_state plane;
    plane.icao = 0x400000 + static_cast<std::uint32_t>(i) * 0x123;
    std::snprintf(plane.callsign.data(), plane.callsign.size(), "TST%04d", i);
    plane.squawk = 0x0AAA;
    // A third of them climbing or descending 1000 ft a minute.
    const int climb = i % 3 == 0 ? 500 * (i % 2 == 0 ? 1 : -1) : 0;
    plane.altitude = 10000 + i * 100 + climb * copy;
    plane.track = (i % 360) + 0.5 + (copy % 4 == 0 ? 0.7 : 0.0);
    plane.speed = 250.0 + i + (copy % 3 == 0 ? 1.2 : 0.0);
    plane.baro_rate = climb == 0 ? 0 : climb * 2;
    plane.category = 0xA3;
    plane.adsb = true;
    plane.note_signal(static_cast<std::uint8_t>(40 + (i + copy) % 100));
    // About 4 NM in 30 s, a different heading for each.
    const float step = 0.065f * static_cast<float>(copy);
    plane.position = timed_position{
        {52.0f + i * 0.01f + step * static_cast<float>((i % 7) - 3) / 3.0f,
         4.0f + i * 0.01f + step * static_cast<float>((i % 5) - 2) / 2.0f},
        view.now - (i % 3)};
    plane.last_seen = view.now - (i % 4);
    plane.messages = 1000 + static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(copy) * 180;
    view.aircraft.push_back(plane);
  }
  return view;
}

void history_full_ring(benchmark::State& state) {
  // Past the first wrap, so that the oldest copies have been made whole again.
  constexpr int kCopies = static_cast<int>(kHistorySlots) + 37;
  std::vector<table_view> views;
  for (int copy = 0; copy < kCopies; ++copy) views.push_back(busy_sky(copy));
  std::size_t bytes = 0;
  for (auto _ : state) {
    history_ring ring;
    for (const table_view& view : views) ring.add(view);
    bytes = ring.memory_bytes();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["ring_bytes"] = static_cast<double>(bytes);
  state.counters["bytes_per_aircraft_copy"] =
      static_cast<double>(bytes) / static_cast<double>(kAircraft * kHistorySlots);
}
BENCHMARK(history_full_ring)->Unit(benchmark::kMillisecond);

void history_take_copy(benchmark::State& state) {
  const table_view first = busy_sky(0);
  const table_view second = busy_sky(1);
  history_ring ring;
  bool odd = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ring.add(odd ? second : first));
    odd = !odd;
  }
}
BENCHMARK(history_take_copy)->Unit(benchmark::kMicrosecond);

void history_render_file(benchmark::State& state) {
  history_ring ring;
  // The slot furthest from its whole copy: the most decoding steps.
  for (std::size_t copy = 0; copy < kKeyInterval; ++copy) ring.add(busy_sky(static_cast<int>(copy)));
  for (auto _ : state) benchmark::DoNotOptimize(ring.render(kKeyInterval - 1));
}
BENCHMARK(history_render_file)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
