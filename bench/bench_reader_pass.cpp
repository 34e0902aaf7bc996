// Cost of the reader pass itself, in process: a pipe stands in for the serial
// device and holds one pass worth of recorded AVR lines, which the pass reads,
// cuts, decodes and relays (to a UDP socket on 127.0.0.1 that nobody reads).
// BM_ReaderPassRecords sends the same frames as binary receiver records;
// BM_ReaderPassRecordsPush does so with one push host connected (a thread of the
// benchmark that reads and drops what it gets), against none.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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

// A push host on 127.0.0.1: takes one connection and reads it until it closes.
class draining_host {
 public:
  draining_host() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), size);
    ::listen(listener_.get(), 1);
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    reader_ = std::thread([fd = listener_.get()] {
      const unique_fd client(::accept(fd, nullptr, nullptr));
      char buffer[64 * 1024];
      while (client && ::read(client.get(), buffer, sizeof buffer) > 0) {
      }
    });
  }
  // Ends a wait for the connection that never came.
  ~draining_host() {
    ::shutdown(listener_.get(), SHUT_RDWR);
    reader_.join();
  }
  draining_host(const draining_host&) = delete;
  draining_host& operator=(const draining_host&) = delete;

  int port() const { return port_; }

 private:
  unique_fd listener_;
  int port_ = 0;
  std::thread reader_;
};

// Lines per pass: the rate in frames per second over 20 passes a second.
void reader_pass_benchmark(benchmark::State& state, bool records, bool push = false) {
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
  std::optional<draining_host> host;
  if (push) settings.beast_connect = "127.0.0.1:" + std::to_string(host.emplace().port());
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
  if (push) {
    // Passes on an empty pipe until the link has connected (within seconds).
    for (int tries = 0; tries < 500 && reader->push->connected_count() == 0; ++tries) {
      reader_pass(*reader);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (reader->push->connected_count() == 0) {
      state.SkipWithError("push host not connected");
      return;
    }
  }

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
void BM_ReaderPassRecordsPush(benchmark::State& state) {
  reader_pass_benchmark(state, true, true);
}
BENCHMARK(BM_ReaderPass)->Arg(1000)->Arg(8000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReaderPassRecords)->Arg(1000)->Arg(8000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReaderPassRecordsPush)->Arg(1000)->Arg(8000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
