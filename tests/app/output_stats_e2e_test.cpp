// The outputs in the statistics, end to end: the statistics line and the
// Prometheus file count the clients of each output, the records and lines
// written and the heartbeats sent.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <string>

#include "beast_records.h"
#include "support/output_run.h"
#include "support/wait.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait{10'000};

const std::string kKnown = "*8D4840D6202CC371C32CE0576098;\n";  // DF17 of 4840D6, sound
const std::string kKnownLine = "@0000000000008D4840D6202CC371C32CE0576098;\n";  // as AVR output

TEST(output_stats, the_statistics_count_clients_records_lines_and_heartbeats) {
  ::setenv("BEASTFEED_TEST_STATS_INTERVAL_MS", "200", 1);
  ::setenv("BEASTFEED_TEST_HEARTBEAT_MS", "300", 1);
  support::output_run run("stats_file = beastfeed.prom\n");
  const bool started = run.start();
  ::unsetenv("BEASTFEED_TEST_STATS_INTERVAL_MS");
  ::unsetenv("BEASTFEED_TEST_HEARTBEAT_MS");
  ASSERT_TRUE(started) << run.log();
  auto beast = run.connect_beast_client();
  auto avr = run.connect_avr_client();
  ASSERT_NE(beast, nullptr) << run.log();
  ASSERT_NE(avr, nullptr) << run.log();

  // Two frames and a Mode A/C record, as binary records: three records, two AVR
  // lines.
  std::string input = records_from_avr_text(kKnown + kKnown);
  append_mode_ac_record(input, 1, 0x7700);
  ASSERT_TRUE(run.line.write(input));
  ASSERT_EQ(avr->read_bytes(2 * kKnownLine.size(), kWait), kKnownLine + kKnownLine);
  // Then the stream idles: heartbeats follow.
  const auto file_shows = [&](const std::string& sample) {
    return run.dir.read_file("beastfeed.prom").find("\n" + sample + "\n") != std::string::npos;
  };
  EXPECT_TRUE(support::wait_until(
      [&] {
        return file_shows("beastfeed_beast_records_sent_total 3") &&
               file_shows("beastfeed_avr_lines_sent_total 2") &&
               file_shows("beastfeed_beast_clients 1") && file_shows("beastfeed_avr_clients 1") &&
               !file_shows("beastfeed_beast_heartbeats_total 0");
      },
      kWait))
      << run.dir.read_file("beastfeed.prom");
  EXPECT_TRUE(run.log_shows(" log_write_errors=0 aircraft=1 sbs_clients=0 beast_records_sent=3"
                            " avr_lines_sent=2 beast_heartbeats=",
                            kWait))
      << run.log();

  beast.reset();
  avr.reset();
  EXPECT_TRUE(support::wait_until(
      [&] { return file_shows("beastfeed_beast_clients 0") && file_shows("beastfeed_avr_clients 0"); },
      kWait))
      << run.dir.read_file("beastfeed.prom");
}

}  // namespace
