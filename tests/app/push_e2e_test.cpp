// Pushing the receiver's binary records to other hosts, end to end: the real
// binary reads binary records from a pseudo-terminal and sends every accepted
// frame's record to the hosts of beast_connect (loopback servers of the test).
// A host that refuses, accepts then closes, or never reads is handled on its own
// while the others keep getting everything; an idle host gets heartbeats; a stop
// is not held up by a hung host; a malformed list stops the start.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "beast_records.h"
#include "support/feed_server.h"
#include "support/feeder_run.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
constexpr milliseconds kWait{5000};
// The first attempts come 1 and 2 s apart; this covers them on a loaded machine.
constexpr milliseconds kReconnectWait{8000};
// A stop takes one pass; a reader held up by a host would only end with the
// signal thread's forced stop, 2 s after the signal.
constexpr milliseconds kStopBound{1000};

// Frames every check accepts: an identification, an airborne position and an
// all-call reply.
const std::vector<std::string> kFrames = {
    "8D4840D6202CC371C32CE0576098",
    "8D40621D58C382D690C8AC2863A7",
    "5D3981E46DC8E0",
};

// `count` records of the accepted frames in turn, with stamps that rise by
// 0x1A1A (so 0x1A bytes fall inside the stamps) and signal bytes that include 0x1A.
std::string records(std::size_t count, std::uint64_t first_stamp = 0x1A0000000000) {
  std::string bytes;
  char stamp_text[13];
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t stamp = first_stamp + i * 0x1A1A;
    std::snprintf(stamp_text, sizeof stamp_text, "%012llX",
                  static_cast<unsigned long long>(stamp & kStampMask));
    const auto signal = static_cast<std::uint8_t>(i % 2 == 0 ? 0x1A : 0x80 + i % 64);
    append_record_from_avr_line(bytes, "@" + std::string(stamp_text) + kFrames[i % kFrames.size()],
                                signal);
  }
  return bytes;
}

std::string host_of(int port) { return "127.0.0.1:" + std::to_string(port); }

// The feeder of feeder_run with beast_connect set.
void push_to(support::feeder_run& run, const std::string& hosts) {
  run.dir.write_file("beast.cfg", run.dir.read_file("beast.cfg") + "beast_connect = " + hosts + "\n");
}

// A port of 127.0.0.1 bound but not listening: connections to it are refused,
// and no other socket (an outgoing connection's local end, another test's
// server) can take it until it is let go for a server of the test.
class refusing_port {
 public:
  refusing_port() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~refusing_port() { let_go(); }
  refusing_port(const refusing_port&) = delete;
  refusing_port& operator=(const refusing_port&) = delete;

  int port() const { return port_; }
  void let_go() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  int port_ = 0;
};

// What a host got until it ends with `tail` or kReconnectWait passed.
std::string read_host_until(const support::feed_server& host, const std::string& tail) {
  std::string got;
  support::wait_until([&] {
    got += host.received();
    return got.ends_with(tail);
  }, kReconnectWait);
  return got;
}

// Whether `bytes` begin with a frame record: 0x1A and the type of a short or long
// frame (inside a record every 0x1A is doubled).
bool starts_a_record(const std::string& bytes) {
  return bytes.size() >= 2 && bytes[0] == '\x1A' && (bytes[1] == '2' || bytes[1] == '3');
}

// What a host got until it holds `bytes` bytes or kWait passed.
std::string read_host(const support::feed_server& host, std::size_t bytes,
                      milliseconds timeout = kWait) {
  std::string got;
  support::wait_until([&] {
    got += host.received();
    return got.size() >= bytes;
  }, timeout);
  return got;
}

using support::scoped_environment;

TEST(push_end_to_end, two_hosts_get_the_records_of_a_replay_byte_for_byte) {
  support::feed_server first;
  support::feed_server second;
  ASSERT_TRUE(first.listening() && second.listening());
  support::pseudo_terminal line;
  support::feeder_run run;
  push_to(run, host_of(first.port()) + ", " + host_of(second.port()));
  ASSERT_TRUE(run.start(line.slave_path())) << run.dir.read_file("beast.log");
  ASSERT_TRUE(first.accept_client(kWait));
  ASSERT_TRUE(second.accept_client(kWait));
  for (const int port : {first.port(), second.port()}) {
    EXPECT_TRUE(run.log_shows(" 1 Connected to push host " + host_of(port) + "\n", kWait))
        << run.dir.read_file("beast.log");
  }
  // Whatever a host sends is ignored.
  ASSERT_TRUE(first.send("hello\n"));

  // Between the accepted frames, a reply whose address is no aircraft heard (not
  // sent) and a Mode A/C record (sent unchanged).
  const std::string before = records(10);
  const std::string after = records(290, 0x1B0000000000);
  std::string mode_ac;
  append_mode_ac_record(mode_ac, 0x1A1A1A1A1A1A, 0x7700);
  std::string replay = before;
  append_record_from_avr_line(replay, "@00000000000128001234567890");
  replay += mode_ac + after;
  ASSERT_TRUE(line.write(replay));
  const std::string expected = before + mode_ac + after;
  EXPECT_EQ(read_host(first, expected.size()), expected);
  EXPECT_EQ(read_host(second, expected.size()), expected);
}

TEST(push_end_to_end, hosts_that_refuse_close_or_never_read_leave_the_others_everything) {
  refusing_port refused_until_later;
  const int refusing_port = refused_until_later.port();
  ASSERT_NE(refusing_port, 0);
  support::feed_server closing;
  support::feed_server stalled;
  support::feed_server reading;
  ASSERT_TRUE(closing.listening() && stalled.listening() && reading.listening());
  support::pseudo_terminal line;
  support::feeder_run run;
  push_to(run, host_of(refusing_port) + "," + host_of(closing.port()) + "," +
                   host_of(stalled.port()) + "," + host_of(reading.port()));
  ASSERT_TRUE(run.start(line.slave_path())) << run.dir.read_file("beast.log");
  ASSERT_TRUE(closing.accept_client(kWait));
  ASSERT_TRUE(stalled.accept_client(kWait));
  ASSERT_TRUE(reading.accept_client(kWait));
  closing.close_client();

  const std::string refused =
      " 2 Push host " + host_of(refusing_port) + ": cannot connect: Connection refused; next attempt in 1 s\n";
  const std::string closed = " 2 Push host " + host_of(closing.port()) +
                             ": the host closed the connection; next attempt in 1 s\n";
  EXPECT_TRUE(run.log_shows(refused, kWait)) << run.dir.read_file("beast.log");
  EXPECT_TRUE(run.log_shows(closed, kWait)) << run.dir.read_file("beast.log");

  // The stalled host takes nothing; the reading one gets every record all along.
  const std::string first_batch = records(20'000);
  ASSERT_TRUE(line.write(first_batch));
  EXPECT_EQ(read_host(reading, first_batch.size()), first_batch);

  // The closing host and the refusing one (listening now) come back.
  refused_until_later.let_go();
  support::feed_server refusing(refusing_port);
  ASSERT_TRUE(refusing.listening());
  ASSERT_TRUE(closing.accept_client(kReconnectWait));
  ASSERT_TRUE(refusing.accept_client(kReconnectWait));
  for (const int port : {refusing_port, closing.port()}) {
    EXPECT_TRUE(run.log_shows(" 1 Connected to push host " + host_of(port) + "\n", kWait));
  }
  const std::string second_batch = records(500, 0x200000000000);
  ASSERT_TRUE(line.write(second_batch));
  EXPECT_EQ(read_host(reading, second_batch.size()), second_batch);
  // The closing host may have come back while the first batch was still being
  // shared (on a slow machine): it then gets the rest of that batch first, from a
  // record's start.
  const std::string closing_got = read_host_until(closing, second_batch);
  ASSERT_TRUE(closing_got.ends_with(second_batch));
  const std::string rest_of_first = closing_got.substr(0, closing_got.size() - second_batch.size());
  EXPECT_TRUE(first_batch.ends_with(rest_of_first));
  EXPECT_TRUE(rest_of_first.empty() || starts_a_record(rest_of_first));
  EXPECT_EQ(read_host(refusing, second_batch.size()), second_batch);
  // Each failure was told once at level 2, however often it repeated.
  EXPECT_EQ(run.count_in_log(refused), 1u);
  EXPECT_EQ(run.count_in_log(closed), 1u);
}

TEST(push_end_to_end, a_stop_is_not_held_up_by_a_host_that_never_reads) {
  support::feed_server stalled;
  support::feed_server reading;
  ASSERT_TRUE(stalled.listening() && reading.listening());
  support::pseudo_terminal line;
  support::feeder_run run;
  push_to(run, host_of(stalled.port()) + "," + host_of(reading.port()));
  ASSERT_TRUE(run.start(line.slave_path())) << run.dir.read_file("beast.log");
  ASSERT_TRUE(stalled.accept_client(kWait));
  ASSERT_TRUE(reading.accept_client(kWait));
  // Once the reading host has every record, so has the stalled one's socket or
  // queue.
  const std::string replay = records(40'000);
  ASSERT_TRUE(line.write(replay));
  ASSERT_EQ(read_host(reading, replay.size()).size(), replay.size());

  const auto signalled = steady_clock::now();
  ASSERT_EQ(::kill(run.program->pid(), SIGTERM), 0);
  EXPECT_EQ(run.program->wait_for_exit(kWait), std::optional<int>(0));
  EXPECT_LT(steady_clock::now() - signalled, kStopBound);
  EXPECT_TRUE(run.log_shows(" 1 Process stopped.\n", kWait));
}

TEST(push_end_to_end, an_idle_host_gets_heartbeats_and_the_statistics_show_each_host) {
  const scoped_environment heartbeat("BEASTFEED_TEST_HEARTBEAT_MS", "300");
  const scoped_environment statistics("BEASTFEED_TEST_STATS_INTERVAL_MS", "500");
  support::feed_server host;
  ASSERT_TRUE(host.listening());
  const int absent_port = support::free_tcp_port();
  support::pseudo_terminal line;
  support::feeder_run run(1);
  push_to(run, host_of(host.port()) + "," + host_of(absent_port));
  ASSERT_TRUE(run.start(line.slave_path())) << run.dir.read_file("beast.log");
  ASSERT_TRUE(host.accept_client(kWait));

  const std::string heartbeat_record("\x1A" "1\0\0\0\0\0\0\0\0\0", 11);
  EXPECT_EQ(read_host(host, 2 * heartbeat_record.size()), heartbeat_record + heartbeat_record);
  EXPECT_TRUE(run.log_shows(" push:" + host_of(host.port()) + "=connected,sent=", kWait));
  EXPECT_TRUE(run.log_shows(" push:" + host_of(absent_port) + "=waiting,sent=0,heartbeats=0,dropped=0",
                            kWait))
      << run.dir.read_file("beast.log");
}

TEST(push_end_to_end, a_malformed_host_list_stops_the_start) {
  for (const std::string hosts :
       {"hub.example", "hub.example:0", "a:1,,b:2", "1:1,2:2,3:3,4:4,5:5,6:6,7:7,8:8,9:9"}) {
    support::feeder_run run;
    push_to(run, hosts);
    const support::process_result result = support::run_beastfeed({"/dev/null"}, run.dir.path());
    EXPECT_EQ(result.status, 1) << hosts;
    EXPECT_NE(result.err.find("Invalid beast_connect: " + hosts +
                              " (expected up to 8 HOST:PORT separated by commas, port 1 to 65535)"),
              std::string::npos)
        << hosts << ": " << result.err;
  }
}

}  // namespace
