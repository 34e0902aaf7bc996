// A network feed as the receiver, end to end: the real binary connects to a feed
// on 127.0.0.1, decodes AVR lines and binary records from it, connects again when
// the feed goes away or is not there yet, and serves its SBS-1 clients throughout.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>

#include "support/beast_stream.h"
#include "support/feed_server.h"
#include "support/feeder_run.h"
#include "support/process.h"
#include "support/scoped_environment.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait{5000};
// The first attempts come 1 and 2 s apart; this covers them under the sanitizers.
constexpr milliseconds kReconnectWait{8000};

const std::string kIdentification = "*8D4840D6202CC371C32CE0576098;\n";
const std::string kIdentificationSbs =
    "MSG,1,111,11111,4840D6,111111,<ts>,<ts>,KLM1023 ,,,,,,,,0,0,0,0\n";
const std::string kAllCall = "@0000182135285D3981E46DC8E0;";
const std::string kAllCallSbs = "MSG,3,111,11111,3981E4,111111,<ts>,<ts>,,,,,,,,,0,0,0,0\n";

std::string feed_argument(int port) { return "tcp:127.0.0.1:" + std::to_string(port); }

// SBS-1 text up to `needle` and whatever follows it at once, times masked.
std::string sbs_through(const support::tcp_client& client, const std::string& needle) {
  std::string text = client.read_until(needle, kWait);
  text += client.read_available(milliseconds(300));
  return support::mask_sbs_times(text);
}

TEST(feed_end_to_end, text_and_binary_from_a_feed_that_closes_and_comes_back) {
  support::feed_server feed;
  ASSERT_TRUE(feed.listening());
  support::feeder_run run;
  ASSERT_TRUE(run.start(feed_argument(feed.port()))) << run.dir.read_file("beast.log");
  const auto client = run.connect_client();
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(feed.accept_client(kWait));
  const std::string name = "127.0.0.1:" + std::to_string(feed.port());
  EXPECT_TRUE(run.log_shows(" 1 Connected to feed " + name + "\n", kWait));

  ASSERT_TRUE(feed.send(kIdentification));
  ASSERT_TRUE(feed.send(support::binary_stream(kAllCall)));
  EXPECT_EQ(sbs_through(*client, "3981E4"), kIdentificationSbs + kAllCallSbs);
  const std::string relayed = "AV" + kIdentification + "AV" + kAllCall + "\n";
  EXPECT_EQ(run.relay.receive_bytes(relayed.size(), kWait), relayed);

  feed.close_client();
  EXPECT_TRUE(run.log_shows(
      " 2 Feed " + name + ": the feed closed the connection; next attempt in 1 s\n", kWait))
      << run.dir.read_file("beast.log");
  ASSERT_TRUE(feed.accept_client(kReconnectWait));
  ASSERT_TRUE(feed.send(support::binary_stream(kIdentification)));
  EXPECT_EQ(sbs_through(*client, "KLM1023"), kIdentificationSbs);
  EXPECT_EQ(feed.received(), "") << "nothing is ever sent to the feed";
  EXPECT_TRUE(run.program->running());
}

TEST(feed_end_to_end, a_feed_that_is_not_there_yet_is_tried_again_until_it_answers) {
  const int port = support::free_tcp_port();
  support::feeder_run run;
  ASSERT_TRUE(run.start(feed_argument(port))) << run.dir.read_file("beast.log");
  const std::string name = "127.0.0.1:" + std::to_string(port);
  EXPECT_TRUE(run.log_shows(
      " 2 Feed " + name + ": cannot connect: Connection refused; next attempt in 1 s\n", kWait))
      << run.dir.read_file("beast.log");
  // The SBS-1 server works while there is no feed.
  const auto client = run.connect_client();
  ASSERT_NE(client, nullptr);

  support::feed_server feed(port);
  ASSERT_TRUE(feed.listening());
  ASSERT_TRUE(feed.accept_client(kReconnectWait)) << run.dir.read_file("beast.log");
  ASSERT_TRUE(feed.send(kIdentification));
  EXPECT_EQ(sbs_through(*client, "KLM1023"), kIdentificationSbs);
}

TEST(feed_end_to_end, a_malformed_feed_address_ends_start_up) {
  for (const std::string argument :
       {"tcp:", "tcp:localhost", "tcp:localhost:", "tcp::30002", "tcp:localhost:0",
        "tcp:localhost:65536", "tcp:localhost:30x02"}) {
    support::feeder_run run;
    const support::process_result result = support::run_beastfeed({argument}, run.dir.path());
    EXPECT_EQ(result.status, 1) << argument;
    const std::string log = run.dir.read_file("beast.log");
    EXPECT_NE(log.find(" 2 Invalid feed address: " + argument +
                       " (expected tcp:HOST:PORT, port 1 to 65535)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Process started."), std::string::npos) << log;
  }
}

using support::scoped_environment;

// One second of the feed's silence bounds lasts this long in these tests: the
// warning comes after 1.2 s, the end of a text feed after 6 s, of a binary one
// after 2.4 s.
constexpr char kShortSecond[] = "20";
constexpr milliseconds kSilenceWait{20'000};

struct silence_case {
  const char* what;
  std::string bytes;  // what the feed sends before it falls silent
  int limit;          // seconds of silence that end the connection
};

void PrintTo(const silence_case& c, std::ostream* os) { *os << c.what; }

class feed_silence : public ::testing::TestWithParam<silence_case> {};

// A feed that accepts and then sends nothing is told about, then closed and
// connected again, with its messages in this order.
TEST_P(feed_silence, is_told_then_closed_and_connected_again) {
  const scoped_environment short_seconds("BEASTFEED_TEST_FEED_SECOND_MS", kShortSecond);
  support::feed_server feed;
  ASSERT_TRUE(feed.listening());
  support::feeder_run run;
  ASSERT_TRUE(run.start(feed_argument(feed.port()))) << run.dir.read_file("beast.log");
  ASSERT_TRUE(feed.accept_client(kWait));
  ASSERT_TRUE(feed.send(GetParam().bytes));

  const std::string name = "127.0.0.1:" + std::to_string(feed.port());
  const std::string limit = std::to_string(GetParam().limit);
  const std::string connected = " 1 Connected to feed " + name + "\n";
  const std::string told = " 3 Feed " + name +
                           ": no byte for 60 s; the connection is closed after " + limit +
                           " s of silence\n";
  const std::string closed =
      " 2 Feed " + name + ": no byte for " + limit + " s, connection closed; next attempt in 1 s\n";
  ASSERT_TRUE(feed.accept_client(kSilenceWait)) << run.dir.read_file("beast.log");
  ASSERT_TRUE(run.log_shows(connected, kWait, 2)) << run.dir.read_file("beast.log");

  const std::string log = run.dir.read_file("beast.log");
  const std::size_t first = log.find(connected);
  const std::size_t warning = log.find(told);
  const std::size_t end = log.find(closed);
  const std::size_t second = log.find(connected, first + 1);
  ASSERT_NE(warning, std::string::npos) << log;
  ASSERT_NE(end, std::string::npos) << log;
  EXPECT_LT(first, warning) << log;
  EXPECT_LT(warning, end) << log;
  EXPECT_LT(end, second) << log;
  EXPECT_EQ(run.count_in_log(told), 1u) << log;
  EXPECT_TRUE(run.program->running());
}

INSTANTIATE_TEST_SUITE_P(
    table, feed_silence,
    ::testing::Values(silence_case{"avr_lines", kIdentification, 300},
                      silence_case{"binary_records", support::binary_stream(kAllCall), 120}),
    [](const ::testing::TestParamInfo<silence_case>& info) { return info.param.what; });

}  // namespace
