// A network feed as the receiver, end to end: the real binary connects to a feed
// on 127.0.0.1, decodes AVR lines and binary records from it, connects again when
// the feed goes away or is not there yet, and serves its SBS-1 clients throughout.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/beast_stream.h"
#include "support/feed_server.h"
#include "support/feeder_run.h"
#include "support/process.h"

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

}  // namespace
