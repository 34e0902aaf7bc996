// Cost of one snapshot cycle's compression: the text of a sky with N changed
// aircraft cut into bzip2 bodies of at most 1,024 bytes.
//
// Counters: parts = bodies per cycle, text_bytes = snapshot text length,
// body_bytes = compressed bytes sent per cycle, peak_rss_added_kb = how much a
// process's peak resident memory grows over two cycles (measured in a child
// process, so that what earlier runs left in the heap does not hide it).

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "upload/snapshot_compress.h"

namespace {

std::string busy_sky_text(int aircraft) {
  std::string text;
  for (int i = 0; i < aircraft; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "%06X,%c%c%c%04d,%d,%1.6f,%1.6f,%d,%1.1f,%1.1f,$\n",
                  0x400000 + i * 7919, 'A' + i % 26, 'A' + (i * 7) % 26, 'A' + (i * 13) % 26,
                  (i * 37) % 10000, 1000 + (i * 53) % 6777,
                  static_cast<double>(45.0f + static_cast<float>(i % 97) * 0.0731f),
                  static_cast<double>(2.0f + static_cast<float>(i % 89) * 0.0913f),
                  1000 + (i * 211) % 40000, 0.5 + (i * 17) % 360, 120.0 + (i * 29) % 400);
    text += line;
  }
  return text;
}

// A figure of the process's /proc status in kilobytes ("VmHWM:", "VmRSS:").
long status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  }
  return 0;
}

// Growth of the peak resident set over two compression cycles, in a fresh child.
double peak_rss_added_kb(const std::string& text) {
  int report[2];
  if (::pipe(report) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    // Writing 5 sets the peak to what is resident now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kb("VmHWM:");
    for (int cycle = 0; cycle < 2; ++cycle) benchmark::DoNotOptimize(compress_snapshot_parts(text));
    const long added = status_kb("VmHWM:") - before;
    static_cast<void>(::write(report[1], &added, sizeof added));
    ::_exit(0);
  }
  ::close(report[1]);
  long added = -1;
  if (::read(report[0], &added, sizeof added) != sizeof added) added = -1;
  ::close(report[0]);
  ::waitpid(child, nullptr, 0);
  return static_cast<double>(added);
}

void BM_CompressSnapshotParts(benchmark::State& state) {
  const std::string text = busy_sky_text(static_cast<int>(state.range(0)));
  std::size_t parts = 0;
  std::size_t body_bytes = 0;
  for (auto _ : state) {
    const auto bodies = compress_snapshot_parts(text);
    parts = bodies.size();
    body_bytes = 0;
    for (const auto& body : bodies) body_bytes += body.size();
    benchmark::DoNotOptimize(bodies.data());
  }
  state.counters["parts"] = static_cast<double>(parts);
  state.counters["text_bytes"] = static_cast<double>(text.size());
  state.counters["body_bytes"] = static_cast<double>(body_bytes);
  state.counters["peak_rss_added_kb"] = peak_rss_added_kb(text);
}

BENCHMARK(BM_CompressSnapshotParts)->Arg(0)->Arg(10)->Arg(50)->Arg(300)->Arg(1000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
