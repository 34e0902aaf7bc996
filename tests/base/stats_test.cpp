// The statistics as the log line and the Prometheus text show them.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/stats.h"
#include "base/stats_text.h"

namespace {

class StatsTest : public ::testing::Test {
 protected:
  // The statistics are process-wide, so they are reset before and after every test.
  void SetUp() override { stats_reset(); }
  void TearDown() override { stats_reset(); }
};

// getline drops the final newline, so text ending in "\n" gives no empty last line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST_F(StatsTest, LineListsTheOlderValuesThenTheOutputValues) {
  stats_count(stat_counter::bytes_read, 1234);
  stats_count(stat_counter::lines_read, 40);
  stats_count(stat_counter::frames_clean, 30);
  // Repair counts by bits fixed: 1, 2, 2, 3 and 5 give repaired_1=1, repaired_2=2 and
  // repaired_3=2, since 3 and 5 both fall under three.
  stats_count_repaired(1);
  stats_count_repaired(2);
  stats_count_repaired(2);
  stats_count_repaired(3);
  stats_count_repaired(5);  // more than three bits count with three
  stats_count(stat_counter::positions_decoded, 7);
  stats_count(stat_counter::uploads_failed);
  // Gauge adds are signed: 3 then -1 leaves aircraft=2.
  stats_gauge_add(stat_gauge::aircraft, 3);
  stats_gauge_add(stat_gauge::aircraft, -1);
  stats_gauge_set(stat_gauge::sbs_clients, 2);
  stats_count(stat_counter::beast_records_sent, 12);
  stats_count(stat_counter::beast_heartbeats, 3);
  stats_count(stat_counter::sbs_clients_dropped);
  stats_gauge_set(stat_gauge::beast_clients, 4);
  stats_gauge_set(stat_gauge::avr_clients, 1);

  // The older line stays as it was at its start; the outputs' values follow it.
  EXPECT_EQ(stats_line(stats_read()),
            "Statistics: bytes_read=1234 lines_read=40 binary_records=0 mode_ac_records=0 "
            "frames_clean=30 frames_repaired_1=1 frames_repaired_2=2 frames_repaired_3=2 "
            "frames_refused_parity=0 lines_refused_unknown=0 lines_refused_non_hex=0 "
            "positions_decoded=7 positions_no_pair=0 positions_zones_differ=0 "
            "positions_too_far=0 relay_datagrams=0 uploads_accepted=0 uploads_failed=1 "
            "log_write_errors=0 aircraft=2 sbs_clients=2 beast_records_sent=12 avr_lines_sent=0 "
            "beast_heartbeats=3 sbs_clients_dropped=1 beast_clients_dropped=0 "
            "avr_clients_dropped=0 beast_clients=4 avr_clients=1");
}

TEST_F(StatsTest, PrometheusTextHasHelpTypeAndSampleForEveryValue) {
  stats_count(stat_counter::bytes_read, 99);
  stats_gauge_set(stat_gauge::avr_clients, 4);
  const std::vector<std::string> lines = lines_of(stats_prometheus(stats_read()));
  // No push host is added, so the text holds only a HELP, TYPE and sample line for each counter
  // and gauge.
  ASSERT_EQ(lines.size(), 3 * (kStatCounters + kStatGauges));

  EXPECT_EQ(lines[0], "# HELP beastfeed_bytes_read_total Bytes taken from the receiver.");
  EXPECT_EQ(lines[1], "# TYPE beastfeed_bytes_read_total counter");
  EXPECT_EQ(lines[2], "beastfeed_bytes_read_total 99");
  // The last block is avr_clients, the final output gauge.
  const std::size_t last = lines.size() - 3;
  EXPECT_EQ(lines[last], "# HELP beastfeed_avr_clients Connected AVR clients.");
  EXPECT_EQ(lines[last + 1], "# TYPE beastfeed_avr_clients gauge");
  EXPECT_EQ(lines[last + 2], "beastfeed_avr_clients 4");

  // Every block names one metric three times: counters end in _total, gauges do
  // not. The file follows the line's order: older counters, older gauges, then
  // the outputs' counters and gauges.
  const std::size_t older_counters = static_cast<std::size_t>(kFirstSharingCounter);
  // A block counts as a counter when it falls among the first older_counters blocks, or after the
  // older gauges among the rest of the kStatCounters counters; if 19 counters and 2 gauges came
  // first, blocks 21 to 26 would hold the later counters.
  const std::size_t older_gauges = static_cast<std::size_t>(kFirstSharingGauge);
  for (std::size_t i = 0; i < lines.size(); i += 3) {
    const std::size_t block = i / 3;
    const bool counter = block < older_counters ||
                         (block >= older_counters + older_gauges &&
                          block < kStatCounters + older_gauges);
    // The metric name is the sample line up to its first space.
    const std::string name = lines[i + 2].substr(0, lines[i + 2].find(' '));
    // rfind with position 0 tests only for the prefix at the start.
    EXPECT_EQ(name.rfind("beastfeed_", 0), 0u) << name;
    EXPECT_EQ(name.ends_with("_total"), counter) << name;
    EXPECT_EQ(lines[i].rfind("# HELP " + name + " ", 0), 0u) << lines[i];
    EXPECT_EQ(lines[i + 1], "# TYPE " + name + (counter ? " counter" : " gauge"));
  }
}

// Four threads each add 10000 to one counter, and anything other than 40000 at the end means
// increments were lost.
TEST_F(StatsTest, CountsFromSeveralThreadsAreNotLost) {
  constexpr int kThreads = 4;
  constexpr int kEach = 10000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kEach; ++i) stats_count(stat_counter::uploads_accepted);
    });
  }
  // All threads are joined before the read, so every increment has finished.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(stats_read()[stat_counter::uploads_accepted], std::uint64_t{kThreads * kEach});
}

TEST_F(StatsTest, ResetClearsEverything) {
  stats_count(stat_counter::relay_datagrams, 5);
  stats_gauge_set(stat_gauge::aircraft, 5);
  // Reset must also empty the push host list, not only the counters and gauges.
  stats_push_host_add("hub.example:30004");
  stats_reset();
  const stats_snapshot snapshot = stats_read();
  for (std::uint64_t value : snapshot.counters) EXPECT_EQ(value, 0u);
  for (std::int64_t value : snapshot.gauges) EXPECT_EQ(value, 0);
  EXPECT_TRUE(snapshot.push_hosts.empty());
}

TEST_F(StatsTest, PushHostsFollowEveryOtherValueInBothTexts) {
  // Each add returns the host's index, and the later per-host calls take that index.
  const std::size_t hub = stats_push_host_add("hub.example:30004");
  const std::size_t local = stats_push_host_add("[::1]:30005");
  stats_push_host_state(hub, push_link_state::connected);
  stats_push_host_sent(hub, 1500);
  stats_push_host_heartbeat(hub);
  stats_push_host_state(local, push_link_state::connecting);
  stats_push_host_dropped(local);
  const stats_snapshot snapshot = stats_read();

  const std::string line = stats_line(snapshot);
  // Hosts follow avr_clients in order of adding, each as state, bytes sent, heartbeats and drops,
  // with colons and brackets in the host text kept.
  EXPECT_TRUE(line.ends_with(
      " avr_clients=0 push:hub.example:30004=connected,sent=1500,heartbeats=1,dropped=0"
      " push:[::1]:30005=connecting,sent=0,heartbeats=0,dropped=1"))
      << line;

  const std::string text = stats_prometheus(snapshot);
  // The Prometheus text groups by metric, not by host; each of the four metrics lists both hosts
  // under a host label, and connected is 1 only for the connected host, so connecting gives 0.
  const std::string hosts =
      "# HELP beastfeed_push_connected Whether the push host is connected (1) or not (0).\n"
      "# TYPE beastfeed_push_connected gauge\n"
      "beastfeed_push_connected{host=\"hub.example:30004\"} 1\n"
      "beastfeed_push_connected{host=\"[::1]:30005\"} 0\n"
      "# HELP beastfeed_push_bytes_sent_total Bytes of binary records sent to the push host.\n"
      "# TYPE beastfeed_push_bytes_sent_total counter\n"
      "beastfeed_push_bytes_sent_total{host=\"hub.example:30004\"} 1500\n"
      "beastfeed_push_bytes_sent_total{host=\"[::1]:30005\"} 0\n"
      "# HELP beastfeed_push_heartbeats_total Heartbeat records sent to the push host.\n"
      "# TYPE beastfeed_push_heartbeats_total counter\n"
      "beastfeed_push_heartbeats_total{host=\"hub.example:30004\"} 1\n"
      "beastfeed_push_heartbeats_total{host=\"[::1]:30005\"} 0\n"
      "# HELP beastfeed_push_dropped_total Connections to the push host dropped because it "
      "fell behind.\n"
      "# TYPE beastfeed_push_dropped_total counter\n"
      "beastfeed_push_dropped_total{host=\"hub.example:30004\"} 0\n"
      "beastfeed_push_dropped_total{host=\"[::1]:30005\"} 1\n";
  EXPECT_TRUE(text.ends_with("\nbeastfeed_avr_clients 0\n" + hosts)) << text;

  // A ninth host is not counted.
  for (std::size_t i = 2; i < kMostPushHosts; ++i) stats_push_host_add("more:1");
  // The extra add still returns an index, one past the last slot; a call with that index leaves
  // the snapshot at kMostPushHosts hosts.
  EXPECT_EQ(stats_push_host_add("ninth:1"), kMostPushHosts);
  stats_push_host_sent(kMostPushHosts, 10);
  EXPECT_EQ(stats_read().push_hosts.size(), kMostPushHosts);
}

}  // namespace
