// Pushing binary records to other hosts, as a host on the wire sees it: every
// byte of every pass in order once connected, a heartbeat record after an idle
// interval, what it sends ignored, and a host that refuses, closes or stops
// reading handled on its own while another keeps getting everything. The
// messages are read back from the system log; the statistics show each host.

#include "serve/push_links.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/byte_queue.h"
#include "base/log.h"
#include "base/stats.h"
#include "base/stats_text.h"
#include "support/feed_server.h"
#include "support/log_file.h"
#include "support/loopback.h"
#include "support/temp_dir.h"

namespace {

using std::chrono::milliseconds;
using clock_type = push_link::clock;

constexpr milliseconds kWait{5000};
// Far more than any test runs, so that only the tests that want one see a heartbeat.
constexpr milliseconds kNoHeartbeat{3'600'000};
const std::string kHeartbeat("\x1A" "1\0\0\0\0\0\0\0\0\0", 11);

std::string host_of(int port) { return "127.0.0.1:" + std::to_string(port); }

std::vector<push_host> hosts_of(const std::string& text) {
  std::optional<std::vector<push_host>> hosts = parse_push_hosts(text);
  EXPECT_TRUE(hosts.has_value()) << text;
  return hosts.value_or(std::vector<push_host>{});
}

class push_links_test : public testing::Test {
 protected:
  void SetUp() override {
    stats_reset();
    ASSERT_TRUE(log_open(log_path().c_str()));
    log_set_level(log_level::debug);
  }
  void TearDown() override {
    log_reset();
    stats_reset();
  }

  std::string log_path() const { return dir.path() + "/push.log"; }

  // The messages that name the host at levels 1 and 2 (repeats go to level 5).
  std::vector<std::string> messages_about(const std::string& name) const {
    std::vector<std::string> found;
    for (const std::string& message : support::log_messages(log_path())) {
      const bool told = message.starts_with("1 ") || message.starts_with("2 ");
      if (told && message.find(name) != std::string::npos) found.push_back(message);
    }
    return found;
  }

  // The next pass's records.
  void queue(const std::string& bytes) {
    byte_queue_append(records, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }

  // Passes (the pass's records then dropped) until `done` holds or kWait passed,
  // with a clock that moves on by `step` each pass.
  template <typename Done>
  bool pass_until(push_links& links, Done done, milliseconds step = milliseconds(5)) {
    const auto deadline = clock_type::now() + kWait;
    while (clock_type::now() < deadline) {
      links.pass(records, now);
      byte_queue_consume(records, nullptr, records.length);
      if (done()) return true;
      now += step;
      std::this_thread::sleep_for(milliseconds(2));
    }
    return false;
  }

  support::temp_dir dir;
  byte_queue records;
  clock_type::time_point now = clock_type::now();
};

TEST(push_hosts, host_lists_are_read_and_malformed_ones_refused) {
  struct host_case {
    std::string text;
    std::optional<std::vector<std::string>> names;  // none: refused
  };
  const std::vector<host_case> cases = {
      {"", std::vector<std::string>{}},
      {"  ", std::vector<std::string>{}},
      {"hub.example:30004", std::vector<std::string>{"hub.example:30004"}},
      {" a:1 ,\tb:65535 ", std::vector<std::string>{"a:1", "b:65535"}},
      {"[::1]:30005,10.0.0.2:30004", std::vector<std::string>{"[::1]:30005", "10.0.0.2:30004"}},
      {"1:1,2:2,3:3,4:4,5:5,6:6,7:7,8:8",
       std::vector<std::string>{"1:1", "2:2", "3:3", "4:4", "5:5", "6:6", "7:7", "8:8"}},
      {"1:1,2:2,3:3,4:4,5:5,6:6,7:7,8:8,9:9", std::nullopt},
      {"hub.example", std::nullopt},
      {"hub.example:0", std::nullopt},
      {"hub.example:65536", std::nullopt},
      {"a:1,", std::nullopt},
      {",a:1", std::nullopt},
      {"a:1,,b:2", std::nullopt},
      {":30004", std::nullopt},
  };
  for (const host_case& c : cases) {
    const std::optional<std::vector<push_host>> hosts = parse_push_hosts(c.text);
    ASSERT_EQ(hosts.has_value(), c.names.has_value()) << c.text;
    if (!hosts) continue;
    std::vector<std::string> names;
    for (const push_host& host : *hosts) names.push_back(host.name);
    EXPECT_EQ(names, *c.names) << c.text;
  }
}

TEST_F(push_links_test, a_host_gets_every_pass_in_order_and_what_it_sends_is_ignored) {
  support::feed_server host;
  ASSERT_TRUE(host.listening());
  const std::string name = host_of(host.port());
  push_links links(hosts_of(name), kNoHeartbeat);
  ASSERT_TRUE(pass_until(links, [&] { return links.connected_count() == 1; }));
  ASSERT_TRUE(host.accept_client(kWait));
  ASSERT_TRUE(host.send("anything at all\n"));

  // Arbitrary bytes, escape bytes among them: the links pass them on unchanged.
  std::string expected;
  for (int pass = 0; pass < 50; ++pass) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) bytes += static_cast<char>((pass * 7 + i * 13) & 0xFF);
    queue(bytes);
    links.pass(records, now);
    byte_queue_consume(records, nullptr, records.length);
    expected += bytes;
  }
  std::string got;
  ASSERT_TRUE(pass_until(links, [&] {
    got += host.received();
    return got.size() >= expected.size();
  }));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(messages_about(name), std::vector<std::string>{"1 Connected to push host " + name});

  const stats_snapshot stats = stats_read();
  ASSERT_EQ(stats.push_hosts.size(), 1u);
  EXPECT_EQ(stats.push_hosts[0].state, push_link_state::connected);
  EXPECT_EQ(stats.push_hosts[0].bytes_sent, expected.size());
  EXPECT_NE(stats_line(stats).find(" push:" + name + "=connected,sent=" +
                                   std::to_string(expected.size()) + ",heartbeats=0,dropped=0"),
            std::string::npos)
      << stats_line(stats);
  EXPECT_NE(stats_prometheus(stats).find("beastfeed_push_connected{host=\"" + name + "\"} 1\n"),
            std::string::npos);
}

TEST_F(push_links_test, an_idle_host_gets_a_heartbeat_record_per_interval) {
  support::feed_server host;
  ASSERT_TRUE(host.listening());
  push_links links(hosts_of(host_of(host.port())), milliseconds(1000));
  ASSERT_TRUE(pass_until(links, [&] { return links.connected_count() == 1; }));
  ASSERT_TRUE(host.accept_client(kWait));

  // Records keep the heartbeat away; a quiet interval brings one, and only one.
  queue("\x1A" "2record");
  links.pass(records, now);
  byte_queue_consume(records, nullptr, records.length);
  now += milliseconds(999);
  links.pass(records, now);
  std::string got;
  ASSERT_TRUE(pass_until(links, [&] {
    got += host.received();
    return got.size() >= 8;
  }, milliseconds(0)));
  now += milliseconds(1);
  links.pass(records, now);
  links.pass(records, now);
  ASSERT_TRUE(pass_until(links, [&] {
    got += host.received();
    return got.size() >= 8 + kHeartbeat.size();
  }, milliseconds(0)));
  EXPECT_EQ(got, "\x1A" "2record" + kHeartbeat);
  EXPECT_EQ(stats_read().push_hosts.at(0).heartbeats, 1u);
}

TEST_F(push_links_test, a_refusing_host_is_told_once_and_tried_again_until_it_listens) {
  const int port = support::free_tcp_port();
  const std::string name = host_of(port);
  push_links links(hosts_of(name), kNoHeartbeat);
  // Three refusals, 1 and 2 s of clock apart: the first is told, the others
  // only at the debug level.
  const std::string refused = "Push host " + name + ": cannot connect: Connection refused; ";
  ASSERT_TRUE(pass_until(links, [&] {
    return support::log_messages(log_path()).back() == "5 " + refused + "next attempt in 4 s";
  }, milliseconds(100)));
  EXPECT_EQ(messages_about(name), std::vector<std::string>{"2 " + refused + "next attempt in 1 s"});

  support::feed_server host(port);
  ASSERT_TRUE(host.listening());
  ASSERT_TRUE(pass_until(links, [&] { return links.connected_count() == 1; }, milliseconds(100)));
  EXPECT_EQ(messages_about(name).back(), "1 Connected to push host " + name);
  EXPECT_EQ(messages_about(name).size(), 2u);
}

TEST_F(push_links_test, a_host_that_closes_or_stops_reading_never_holds_up_another) {
  support::feed_server closing;
  support::feed_server stalled;
  support::feed_server reading;
  for (const auto* host : {&closing, &stalled, &reading}) ASSERT_TRUE(host->listening());
  push_links links(hosts_of(host_of(closing.port()) + "," + host_of(stalled.port()) + "," +
                            host_of(reading.port())),
                   kNoHeartbeat);
  ASSERT_TRUE(pass_until(links, [&] { return links.connected_count() == 3; }));
  ASSERT_TRUE(closing.accept_client(kWait));
  ASSERT_TRUE(stalled.accept_client(kWait));
  ASSERT_TRUE(reading.accept_client(kWait));
  closing.close_client();

  // 64 KiB a pass: once the socket buffers are full, the stalled host falls 2 MB
  // behind within a few dozen passes.
  const std::string pass_bytes(64 * 1024, '\x1A');
  std::string got;
  const std::size_t passes = 250;
  for (std::size_t pass = 0; pass < passes; ++pass) {
    queue(pass_bytes);
    const auto started = clock_type::now();
    links.pass(records, now);
    EXPECT_LT(clock_type::now() - started, milliseconds(500)) << "a pass waited";
    byte_queue_consume(records, nullptr, records.length);
    got += reading.received();
  }
  ASSERT_TRUE(pass_until(links, [&] {
    got += reading.received();
    return got.size() >= passes * pass_bytes.size();
  }, milliseconds(0)));
  EXPECT_EQ(got.size(), passes * pass_bytes.size());
  EXPECT_EQ(got.find_first_not_of('\x1A'), std::string::npos);

  const std::string closing_name = host_of(closing.port());
  const std::string stalled_name = host_of(stalled.port());
  EXPECT_EQ(messages_about(closing_name).back(),
            "2 Push host " + closing_name + ": the host closed the connection; next attempt in 1 s");
  EXPECT_EQ(messages_about(stalled_name).back(),
            "2 Push host " + stalled_name +
                ": cannot keep up, more than 2 MB waiting; next attempt in 1 s");
  EXPECT_EQ(stats_read().push_hosts.at(1).dropped, 1u);

  // Both come back after their wait.
  now += milliseconds(1000);
  ASSERT_TRUE(pass_until(links, [&] { return links.connected_count() == 3; }));
  EXPECT_TRUE(closing.accept_client(kWait));
  EXPECT_EQ(messages_about(closing_name).back(), "1 Connected to push host " + closing_name);
}

}  // namespace
