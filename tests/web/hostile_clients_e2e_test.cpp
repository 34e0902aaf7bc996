// Hostile clients of the HTTP server: an oversized request head, a thousand idle
// connections, a request trickled a byte a second, many trickling connections from
// many addresses. Each is refused or cut off in bounded time, real requests are
// answered meanwhile, and decoding and the SBS-1 output go on.

#include <fcntl.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <algorithm>
#include <atomic>
#include <vector>

#include "support/wait.h"
#include "web/http_server.h"
#include "web_fixture.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

const std::string kIdentification = "*8D4840D6202CC371C32CE0576098;\n";
// The housekeeping thread cuts late connections within a quarter second; the
// rest is slack for a loaded machine.
constexpr milliseconds kCutSlack{2000};

// Decoding goes on: a frame from the receiver reaches an SBS-1 client.
void expect_decoding_goes_on(const support::pseudo_terminal& line, support::tcp_client& sbs) {
  ASSERT_TRUE(line.write(kIdentification));
  EXPECT_NE(sbs.read_until("KLM1023", kWebWait).find("KLM1023"), std::string::npos);
}

// Connections opened without waiting for them, as a flood would; closed at the end.
class idle_connections {
 public:
  // From `source` (another loopback address lets a test pass the limit per
  // address).
  idle_connections(int port, std::size_t count, std::uint32_t source = INADDR_LOOPBACK) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(source);
    for (std::size_t i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) break;
      fds_.push_back(fd);
      ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
  }
  ~idle_connections() { close_all(); }
  idle_connections(const idle_connections&) = delete;
  idle_connections& operator=(const idle_connections&) = delete;

  std::size_t size() const { return fds_.size(); }
  void close_all() {
    for (const int fd : fds_) ::close(fd);
    fds_.clear();
  }

 private:
  std::vector<int> fds_;
};

// Raises this process's open-files limit to `needed`; false when the hard limit is
// lower.
bool allow_descriptors(rlim_t needed) {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_max < needed) return false;
  if (files.rlim_cur >= needed) return true;
  files.rlim_cur = needed;
  return ::setrlimit(RLIMIT_NOFILE, &files) == 0;
}

// Slow clients from many loopback addresses, on a thread of their own: each
// connection trickles a request head that never ends, a byte per round, and is
// opened again as soon as the server closes it, so the server always has as many
// of them knocking as the test asks for.
class trickling_clients {
 public:
  trickling_clients(int port, std::uint32_t addresses, std::size_t per_address)
      : port_(port) {
    for (std::uint32_t a = 0; a < addresses; ++a) {
      for (std::size_t i = 0; i < per_address; ++i) slots_.push_back({-1, kFirstSource + a, 0});
    }
    thread_ = std::thread([this] { run(); });
  }
  ~trickling_clients() {
    stop_ = true;
    thread_.join();
    for (const slot& each : slots_) {
      if (each.fd >= 0) ::close(each.fd);
    }
  }
  trickling_clients(const trickling_clients&) = delete;
  trickling_clients& operator=(const trickling_clients&) = delete;

  std::size_t reopened() const { return reopened_; }

 private:
  // 127.0.0.2 on: 127.0.0.1 stays for the real requests.
  static constexpr std::uint32_t kFirstSource = INADDR_LOOPBACK + 1;
  static constexpr milliseconds kRound{250};
  struct slot {
    int fd;
    std::uint32_t source;
    std::size_t sent;
  };

  void run() {
    while (!stop_) {
      for (slot& each : slots_) trickle(each);
      std::this_thread::sleep_for(kRound);
    }
  }

  void trickle(slot& each) {
    static const std::string kHead = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    if (each.fd >= 0 && closed_by_server(each.fd)) {
      ::close(each.fd);
      each.fd = -1;
      ++reopened_;
    }
    if (each.fd < 0) {
      open(each);
      return;
    }
    const char byte = each.sent < kHead.size() ? kHead[each.sent] : 'a';
    if (::send(each.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) ++each.sent;
  }

  static bool closed_by_server(int fd) {
    char sink[256];
    const ssize_t got = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN);
  }

  void open(slot& each) {
    each.sent = 0;
    each.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (each.fd < 0) return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(each.source);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(static_cast<std::uint16_t>(port_));
    ::bind(each.fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    ::connect(each.fd, reinterpret_cast<const sockaddr*>(&server), sizeof server);
  }

  int port_;
  std::vector<slot> slots_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> reopened_{0};
  std::thread thread_;
};

// Descriptors the process holds that `counts` accepts (it gets each one's path
// under /proc/PID/fd).
template <typename accept_descriptor>
std::size_t count_descriptors(pid_t pid, accept_descriptor counts) {
  std::size_t count = 0;
  std::error_code error;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  for (auto it = std::filesystem::directory_iterator(folder, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (counts(it->path())) ++count;
  }
  return count;
}

std::size_t open_descriptors(pid_t pid) {
  return count_descriptors(pid, [](const std::filesystem::path&) { return true; });
}

// Sockets only: files the feeder opens for a moment (a log being reopened, the
// range file) would make a count of every descriptor drift.
std::size_t open_sockets(pid_t pid) {
  return count_descriptors(pid, [](const std::filesystem::path& descriptor) {
    std::error_code unreadable;
    const std::string target = std::filesystem::read_symlink(descriptor, unreadable).string();
    return !unreadable && target.rfind("socket:", 0) == 0;
  });
}

TEST_F(web_end_to_end, a_request_head_of_a_megabyte_is_refused) {
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  auto sbs = connect_sbs_client();
  const std::string huge = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: " +
                           std::string(1024 * 1024, 'a') + "\r\n\r\n";
  const auto began = steady_clock::now();
  const support::http_response refused = support::http_exchange(http_port, huge, kWebWait);
  EXPECT_LT(steady_clock::now() - began, kWebWait);
  // Either an error status or the connection closed without one; never the page.
  EXPECT_NE(refused.status, 200);
  if (refused.status != 0) {
    EXPECT_GE(refused.status, 400);
  }
  EXPECT_EQ(get("/").status, 200);
  expect_decoding_goes_on(line, *sbs);
}

TEST_F(web_end_to_end, a_thousand_idle_connections_are_bounded_and_decoding_goes_on) {
  constexpr std::size_t kFlood = 1000;
  // The test's own descriptors: the flood, the binary's pipes and a few more.
  constexpr rlim_t kDescriptorsNeeded = kFlood + 200;
  if (!allow_descriptors(kDescriptorsNeeded)) {
    GTEST_SKIP() << "the open-files limit is below " << kDescriptorsNeeded;
  }
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  auto sbs = connect_sbs_client();
  const std::size_t descriptors_before = open_descriptors(program->pid());

  idle_connections flood(http_port, kFlood);
  ASSERT_EQ(flood.size(), kFlood);
  expect_decoding_goes_on(line, *sbs);
  // The server holds at most its connection limit, whatever the flood.
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_LE(open_descriptors(program->pid()), descriptors_before + kHttpMaxConnections);
  expect_decoding_goes_on(line, *sbs);

  // Once the flood is gone the page is served again, within the request deadline.
  flood.close_all();
  EXPECT_TRUE(support::wait_until([&] { return get("/").status == 200; },
                                  kHttpRequestDeadline + kCutSlack));
  EXPECT_TRUE(program->running());
}

TEST_F(web_end_to_end, a_request_trickled_a_byte_a_second_is_cut_off_at_the_deadline) {
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  auto sbs = connect_sbs_client();
  support::tcp_client slow(http_port, kWebWait);
  ASSERT_TRUE(slow.connected());
  const auto began = steady_clock::now();
  const std::string request = "GET /data/aircraft.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  bool cut = false;
  for (const char byte : request) {
    if (!slow.send(std::string(1, byte)) || slow.wait_closed(milliseconds(1000))) {
      cut = true;
      break;
    }
    // Others are served meanwhile.
    if (steady_clock::now() - began < milliseconds(1500)) {
      EXPECT_EQ(get("/").status, 200);
    }
  }
  const auto lasted = steady_clock::now() - began;
  EXPECT_TRUE(cut);
  EXPECT_GE(lasted, kHttpRequestDeadline - milliseconds(300));
  EXPECT_LE(lasted, kHttpRequestDeadline + kCutSlack);
  expect_decoding_goes_on(line, *sbs);
  EXPECT_EQ(get("/data/aircraft.json").status, 200);
}

// Slow clients from a hundred addresses, more than there are connection slots:
// the server makes room for a real request, which is answered within a second.
TEST_F(web_end_to_end, real_requests_are_answered_under_slow_clients_from_many_addresses) {
  constexpr std::uint32_t kAddresses = 100;
  constexpr std::size_t kPerAddress = 12;
  constexpr std::size_t kRequests = 10;
  constexpr milliseconds kAnswerBound{1000};
  if (!allow_descriptors(kAddresses * kPerAddress + 200)) {
    GTEST_SKIP() << "the open-files limit is below " << kAddresses * kPerAddress + 200;
  }
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  const std::size_t sockets_before = open_sockets(program->pid());
  trickling_clients slow(http_port, kAddresses, kPerAddress);
  // The slots are full and the slow clients knock again as fast as they are cut.
  ASSERT_TRUE(support::wait_until(
      [&] { return open_sockets(program->pid()) >= sockets_before + kHttpBusyConnections; },
      kWebWait));
  ASSERT_TRUE(support::wait_until([&] { return slow.reopened() >= kAddresses * kPerAddress; },
                                  2 * kWebWait));

  std::vector<milliseconds> took;
  const auto asked = steady_clock::now();
  // A server that keeps real requests waiting fails after a few of them.
  while (took.size() < kRequests && steady_clock::now() - asked < kRequests * kAnswerBound) {
    const auto began = steady_clock::now();
    EXPECT_EQ(get("/data/aircraft.json").status, 200);
    took.push_back(std::chrono::duration_cast<milliseconds>(steady_clock::now() - began));
  }
  ASSERT_EQ(took.size(), kRequests) << "the first took " << took.front().count() << " ms";
  std::sort(took.begin(), took.end());
  EXPECT_LT(took[kRequests / 2], kAnswerBound) << "median " << took[kRequests / 2].count() << " ms";
  EXPECT_LE(open_sockets(program->pid()), sockets_before + kHttpMaxConnections);
}

// With its connection slots full the server's thread has nothing to wake it before
// its idle timeout; a stop must not wait for that.
TEST_F(web_end_to_end, a_stop_ends_within_a_second_with_every_slot_taken) {
  constexpr milliseconds kStopBound{1000};
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  const std::size_t sockets_before = open_sockets(program->pid());
  std::vector<std::unique_ptr<idle_connections>> full;
  const std::uint32_t sources = kHttpMaxConnections / kHttpMaxConnectionsPerAddress;
  for (std::uint32_t i = 0; i < sources; ++i) {
    full.push_back(std::make_unique<idle_connections>(http_port, kHttpMaxConnectionsPerAddress,
                                                      INADDR_LOOPBACK + i));
  }
  ASSERT_TRUE(support::wait_until(
      [&] {
        return open_sockets(program->pid()) >= sockets_before + kHttpBusyConnections;
      },
      kWebWait));

  const auto asked = steady_clock::now();
  ASSERT_EQ(::kill(program->pid(), SIGTERM), 0);
  const std::optional<int> status = program->wait_for_exit(kWebWait);
  const auto took = steady_clock::now() - asked;
  EXPECT_EQ(status, std::optional<int>(0));
  EXPECT_LT(took, kStopBound) << std::chrono::duration_cast<milliseconds>(took).count() << " ms";
}

}  // namespace
