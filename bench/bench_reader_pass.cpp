// Cost of the reader pass itself, in process: a pipe stands in for the serial
// device and holds one pass worth of recorded AVR lines, which the pass reads,
// cuts, decodes and relays (to a UDP socket on 127.0.0.1 that nobody reads).
// BM_ReaderPassRecords sends the same frames as binary receiver records.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/feeder.h"
#include "app/reader_loop.h"
#include "base/byte_queue.h"
#include "base/settings.h"
#include "base/unique_fd.h"
#include "beast_records.h"
#include "intake/intake_source.h"
#include "modes/error_tables.h"
#include "modes/parity.h"

namespace {

std::vector<std::string> recorded_lines() {
  std::vector<std::string> lines;
  std::ifstream in(std::string(BEASTFEED_DATA_DIR) + "/beast_ulss7_2018.avr");
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  return lines;
}

// Lines per pass: the rate in frames per second over 20 passes a second.
void reader_pass_benchmark(benchmark::State& state, bool records) {
  auto lines = recorded_lines();
  if (records) {
    for (std::string& line : lines) line = records_from_avr_text(line);
  }
  const auto per_pass = static_cast<std::size_t>(state.range(0)) / 20;
  fill_bit_mask();
  build_error_tables();
  feeder_settings settings;
  settings.home = {52.3f, 4.76f};
  settings.relay_address = "127.0.0.1";
  settings.relay_port = 9;  // discard port; datagrams are simply dropped
  // A fresh feeder for every run: empty table, empty queues.
  const auto parts = std::make_unique<feeder>(settings);
  int ends[2];
  if (::pipe2(ends, O_NONBLOCK) != 0) {
    state.SkipWithError("pipe");
    return;
  }
  ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
  auto reader = std::make_unique<reader_state>(parts->tracker, parts->intake, parts->outputs);
  // The reader's source owns the read end of the pipe and closes it.
  reader_setup(*reader, parts->settings, make_serial_source(unique_fd(ends[0])));
  // The SBS-1 lines are formatted as with a server running; the loop drains them.
  byte_queue& sbs = parts->outputs.sbs;
  parts->outputs.sbs_lines_wanted = true;

  // Pass-sized chunks prepared in advance; writing one into the pipe is part of
  // the measured time but costs little beside the pass.
  std::vector<std::string> chunks(lines.size());
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    for (std::size_t i = 0; i < per_pass; ++i) chunks[c] += lines[(c * per_pass + i) % lines.size()];
  }
  std::size_t next = 0;
  std::uint64_t sbs_bytes = 0;
  for (auto _ : state) {
    const std::string& chunk = chunks[next++ % chunks.size()];
    if (::write(ends[1], chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
      state.SkipWithError("pipe full");
      break;
    }
    reader_pass(*reader);
    sbs_bytes += sbs.length;
    byte_queue_consume(sbs, nullptr, sbs.length);
  }
  state.counters["sbs_bytes_per_pass"] =
      static_cast<double>(sbs_bytes) / static_cast<double>(state.iterations());
  state.counters["time_per_frame"] = benchmark::Counter(
      static_cast<double>(state.iterations() * per_pass),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  reader.reset();
  ::close(ends[1]);
}
void BM_ReaderPass(benchmark::State& state) { reader_pass_benchmark(state, false); }
void BM_ReaderPassRecords(benchmark::State& state) { reader_pass_benchmark(state, true); }
BENCHMARK(BM_ReaderPass)->Arg(1000)->Arg(8000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReaderPassRecords)->Arg(1000)->Arg(8000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
