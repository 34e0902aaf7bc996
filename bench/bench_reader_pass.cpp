// Cost of the reader pass itself, in process: a pipe stands in for the serial
// device and holds one pass worth of recorded AVR lines, which the pass reads,
// cuts, decodes and relays (to a UDP socket on 127.0.0.1 that nobody reads).
// BM_ReaderPassRecords sends the same frames as binary receiver records;
// BM_ReaderPassRecordsThreeClients does so with the binary-record output on and
// three clients on 127.0.0.1 reading it (on a thread of their own), against none;
// BM_ReaderPassStalledClient has one client that never reads, and reports the
// process's peak memory before and after (the client is dropped past its 2 MB
// backlog). BM_ReaderPassRecordsPush pushes the records to one host on 127.0.0.1
// (beast_connect) that reads them on a thread of its own, and
// BM_ReaderPassRecordsThreeClientsAndPush adds the three clients;
// BM_ReaderPassStalledPush has a push host that never reads (it is dropped past
// its 2 MB queue) and reports the peak memory like the stalled client.

#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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
#include "base/stats.h"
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

// What the push host does with the connection.
enum class push_host { none, reading, stalled };

// A push host on 127.0.0.1: takes one connection and reads it until it closes, or
// holds it without reading (with a small receive buffer) until the run ends.
class listening_host {
 public:
  explicit listening_host(push_host kind)
      : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (kind == push_host::stalled) {
      // Taken over by the accepted socket: the host's window stays small.
      const int receive_buffer = 4096;
      ::setsockopt(listener_.get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer,
                   sizeof receive_buffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), size);
    ::listen(listener_.get(), 1);
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, kind] {
      const unique_fd client(::accept(listener_.get(), nullptr, nullptr));
      char buffer[64 * 1024];
      while (client && kind == push_host::reading &&
             ::read(client.get(), buffer, sizeof buffer) > 0) {
      }
      while (client && kind == push_host::stalled && !done_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  // Ends a wait for a connection that never came, and a stalled host's hold.
  ~listening_host() {
    done_ = true;
    ::shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
  }
  listening_host(const listening_host&) = delete;
  listening_host& operator=(const listening_host&) = delete;

  int port() const { return port_; }

 private:
  unique_fd listener_;
  int port_ = 0;
  std::atomic<bool> done_{false};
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
                           beast_clients clients = beast_clients::none,
                           push_host push = push_host::none) {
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
  std::optional<listening_host> host;
  // Each run's push host gets a statistics entry of its own.
  stats_reset();
  if (push != push_host::none) {
    settings.beast_connect = "127.0.0.1:" + std::to_string(host.emplace(push).port());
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
  if (push != push_host::none) {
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
  if (push == push_host::stalled) {
    state.counters["peak_memory_kb_before"] = static_cast<double>(memory_before);
    state.counters["peak_memory_kb_after"] = static_cast<double>(peak_memory_kb());
    const stats_snapshot stats = stats_read();
    state.counters["stalled_push_dropped"] =
        stats.push_hosts.empty() ? 0.0 : static_cast<double>(stats.push_hosts.back().dropped);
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
void BM_ReaderPassRecordsPush(benchmark::State& state) {
  reader_pass_benchmark(state, true, beast_clients::none, push_host::reading);
}
void BM_ReaderPassRecordsThreeClientsAndPush(benchmark::State& state) {
  reader_pass_benchmark(state, true, beast_clients::three_reading, push_host::reading);
}
void BM_ReaderPassStalledPush(benchmark::State& state) {
  reader_pass_benchmark(state, true, beast_clients::none, push_host::stalled);
}
BENCHMARK(BM_ReaderPassRecordsPush)->Arg(1000)->Arg(8000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReaderPassRecordsThreeClientsAndPush)
    ->Arg(1000)
    ->Arg(8000)
    ->Unit(benchmark::kMicrosecond);
// As many passes as the stalled client gets.
BENCHMARK(BM_ReaderPassStalledPush)->Arg(8000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
