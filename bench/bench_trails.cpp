// Memory and time of the page's trails with a busy sky: 300 aircraft, each with a
// new position every second for an hour and more, sampled once a second as the web
// service's housekeeping does. Reports the heap the full trails hold (counter
// "trail_bytes", from mallinfo2) and the time of one sampling and one rendering of
// /data/trails.json.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "web/trails.h"
#include "web/trails_json.h"

namespace {

constexpr int kAircraft = 300;
constexpr std::time_t kStart = 1'800'000'000;
// A little over the window, so the trails are full and points drop out.
constexpr std::time_t kFilledSeconds = 3700;

std::vector<trail_sighting> table_at(std::time_t now) {
  std::vector<trail_sighting> table(kAircraft);
  for (int i = 0; i < kAircraft; ++i) {
    const float moved = static_cast<float>(now - kStart) * 0.002f;
    trail_sighting& sighting = table[static_cast<std::size_t>(i)];
    sighting.icao = 0x400000 + static_cast<std::uint32_t>(i) * 0x123;
    sighting.where = geo_point{50.0f + static_cast<float>(i) * 0.01f + moved, 4.0f + moved};
    sighting.time = now;
    sighting.altitude = 1000 + i * 100;
  }
  return table;
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

std::unique_ptr<trail_store> filled_trails(std::time_t& now) {
  auto trails = std::make_unique<trail_store>();
  for (now = kStart; now < kStart + kFilledSeconds; ++now) trails->sample(table_at(now), now);
  return trails;
}

void trails_memory_for_300_aircraft(benchmark::State& state) {
  double bytes = 0;
  for (auto _ : state) {
    const std::size_t before = heap_in_use();
    std::time_t now = 0;
    std::unique_ptr<trail_store> trails = filled_trails(now);
    bytes = static_cast<double>(heap_in_use() - before);
    benchmark::DoNotOptimize(trails.get());
  }
  state.counters["trail_bytes"] = bytes;
  state.counters["bytes_per_aircraft"] = bytes / kAircraft;
}
BENCHMARK(trails_memory_for_300_aircraft)->Iterations(1)->Unit(benchmark::kMillisecond);

void one_sampling_of_300_aircraft(benchmark::State& state) {
  std::time_t now = 0;
  std::unique_ptr<trail_store> trails = filled_trails(now);
  for (auto _ : state) {
    trails->sample(table_at(now), now);
    ++now;
  }
}
BENCHMARK(one_sampling_of_300_aircraft)->Unit(benchmark::kMicrosecond);

void trails_json_of_300_aircraft(benchmark::State& state) {
  std::time_t now = 0;
  std::unique_ptr<trail_store> trails = filled_trails(now);
  std::size_t size = 0;
  for (auto _ : state) size = render_trails_json(*trails, now).size();
  state.counters["json_bytes"] = static_cast<double>(size);
}
BENCHMARK(trails_json_of_300_aircraft)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
