// Cost of the reader pass itself, in process: a pipe stands in for the serial
// device and holds one pass worth of recorded AVR lines, which the pass reads,
// cuts, decodes and relays (to a UDP socket on 127.0.0.1 that nobody reads).
// BM_ReaderPassRecords sends the same frames as binary receiver records;
// BM_ReaderPassRecordsThreeClients does so with the binary-record output on and
// three clients on 127.0.0.1 reading it (on a thread of their own), against none;
// BM_ReaderPassStalledClient has one client that never reads, and reports the
// process's peak memory before and after (the client is dropped past its 2 MB
// backlog).

#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <fstream>
#include <memory>
#include <optional>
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

// A free TCP port of 127.0.0.1 a moment ago.
std::uint16_t free_port() {
  const unique_fd probe(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

unique_fd connect_to(std::uint16_t port, int receive_buffer) {
  unique_fd socket(::socket(AF_INET, SOCK_STREAM, 0));
  if (receive_buffer > 0) {
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return unique_fd();
  }
  return socket;
}

// Reads every client until told to stop, as fast as the bytes come.
class reading_clients {
 public:
  explicit reading_clients(std::vector<unique_fd> sockets)
      : sockets_(std::move(sockets)), thread_([this] { read_all(); }) {}
  ~reading_clients() {
    done_ = true;
    thread_.join();
  }
  std::uint64_t bytes() const { return bytes_; }

 private:
  void read_all() {
    std::vector<pollfd> waits;
    for (const unique_fd& socket : sockets_) waits.push_back({socket.get(), POLLIN, 0});
    char buffer[65536];
    while (!done_) {
      if (::poll(waits.data(), waits.size(), 10) <= 0) continue;
      for (const pollfd& wait : waits) {
        if ((wait.revents & POLLIN) == 0) continue;
        const ssize_t got = ::read(wait.fd, buffer, sizeof buffer);
        if (got > 0) bytes_ += static_cast<std::uint64_t>(got);
      }
    }
  }
  std::vector<unique_fd> sockets_;
  std::atomic<bool> done_{false};
  std::atomic<std::uint64_t> bytes_{0};
  std::thread thread_;
};

long peak_memory_kb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Who reads the binary-record output during a run.
enum class beast_clients { none, three_reading, one_stalled };

// Lines per pass: the rate in frames per second over 20 passes a second.
void reader_pass_benchmark(benchmark::State& state, bool records,
                           beast_clients clients = beast_clients::none) {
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
  if (clients != beast_clients::none) {
    settings.beast_port = free_port();
    settings.output_bind = "127.0.0.1";
  }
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
  std::vector<unique_fd> sockets;
  const std::size_t client_count = clients == beast_clients::three_reading ? 3
                                   : clients == beast_clients::one_stalled ? 1
                                                                            : 0;
  // The stalled client takes almost nothing: its backlog grows to the bound.
  const int receive_buffer = clients == beast_clients::one_stalled ? 4096 : 0;
  for (std::size_t i = 0; i < client_count; ++i) {
    sockets.push_back(connect_to(settings.beast_port, receive_buffer));
  }
  if (client_count > 0) reader->beast->accept_waiting();
  std::optional<reading_clients> readers;
  if (clients == beast_clients::three_reading) readers.emplace(std::move(sockets));

  // Pass-sized chunks prepared in advance; writing one into the pipe is part of
  // the measured time but costs little beside the pass.
  std::vector<std::string> chunks(lines.size());
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    for (std::size_t i = 0; i < per_pass; ++i) chunks[c] += lines[(c * per_pass + i) % lines.size()];
  }
  // Everything prepared: what the passes add to the peak is theirs.
  const long memory_before = peak_memory_kb();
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
  if (readers) {
    state.counters["record_bytes_per_pass"] =
        static_cast<double>(readers->bytes()) / 3.0 / static_cast<double>(state.iterations());
  }
  if (clients == beast_clients::one_stalled) {
    state.counters["peak_memory_kb_before"] = static_cast<double>(memory_before);
    state.counters["peak_memory_kb_after"] = static_cast<double>(peak_memory_kb());
    state.counters["stalled_client_dropped"] = reader->beast->has_clients() ? 0 : 1;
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
void BM_ReaderPassRecordsThreeClients(benchmark::State& state) {
  reader_pass_benchmark(state, true, beast_clients::three_reading);
}
void BM_ReaderPassStalledClient(benchmark::State& state) {
  reader_pass_benchmark(state, true, beast_clients::one_stalled);
}
BENCHMARK(BM_ReaderPassRecordsThreeClients)->Arg(1000)->Arg(8000)->Unit(benchmark::kMicrosecond);
// Enough passes to push far more than the bound at the client.
BENCHMARK(BM_ReaderPassStalledClient)->Arg(8000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
