// Cost of the web data with a busy sky (300 aircraft): copying the table under
// its lock (what the reader thread may wait for), rendering aircraft.json, and
// whole requests through the HTTP server on loopback, with the CPU time of the
// whole process (server thread included) per request. Five browsers refreshing
// once a second make five such requests a second.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/clock.h"
#include "tracking/aircraft_table.h"
#include "web/aircraft_json.h"
#include "web/http_server.h"
#include "web/leaflet_files.h"
#include "web/web_routes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kAircraft = 300;
constexpr std::uint16_t kBenchPort = 18931;

// The benchmark's own table, filled by fill_table.
aircraft_table& bench_table() {
  static aircraft_table table;
  return table;
}

void fill_table() {
  aircraft_table& table = bench_table();
  table.clear();
  for (int i = 0; i < kAircraft; ++i) {
    const std::uint32_t icao = 0x400000 + static_cast<std::uint32_t>(i) * 0x123;
    table.touch(icao);
    char callsign[9];
    std::snprintf(callsign, sizeof callsign, "TST%04d ", i);
    table.update(icao, {.callsign = callsign,
                        .lat = 52.0f + static_cast<float>(i) * 0.01f,
                        .lon = 4.0f + static_cast<float>(i) * 0.01f,
                        .squawk = 0x0AAA,
                        .altitude = 10000 + i * 100,
                        .track = static_cast<double>(i % 360) + 0.5,
                        .speed = 250.0 + i});
  }
}

double process_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_copy_table_under_lock(benchmark::State& state) {
  fill_table();
  for (auto _ : state) benchmark::DoNotOptimize(copy_aircraft_table(bench_table()));
}
BENCHMARK(BM_copy_table_under_lock);

void BM_render_aircraft_json(benchmark::State& state) {
  fill_table();
  const table_view table = copy_aircraft_table(bench_table());
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = render_aircraft_json(table);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_render_aircraft_json);

// One GET of /data/aircraft.json over loopback, a new connection each time.
std::size_t fetch(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  std::size_t total = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    const char request[] =
        "GET /data/aircraft.json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (::send(fd, request, sizeof request - 1, 0) > 0) {
      char buffer[65536];
      for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        total += static_cast<std::size_t>(got);
      }
    }
  }
  ::close(fd);
  return total;
}

void BM_aircraft_json_request(benchmark::State& state) {
  fill_table();
  static const served_files no_files;
  web_content content;
  content.leaflet = &no_files;
  content.aircraft = &bench_table();
  content.receiver = [] { return receiver_view{}; };
  http_server server;
  std::string reason;
  if (!server.start("127.0.0.1", kBenchPort,
                    [content](std::string_view path) { return route_request(path, content); },
                    reason)) {
    state.SkipWithError(("cannot start the server: " + reason).c_str());
    return;
  }
  std::size_t bytes = 0;
  const double cpu_before = process_cpu_seconds();
  for (auto _ : state) bytes = fetch(kBenchPort);
  const double cpu = process_cpu_seconds() - cpu_before;
  state.counters["response_bytes"] = static_cast<double>(bytes);
  state.counters["process_cpu_us_per_request"] =
      1e6 * cpu / static_cast<double>(state.iterations());
  server.stop();
}
BENCHMARK(BM_aircraft_json_request)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
