// /health from the running binary as a monitoring system polls it: 200 while
// frames arrive, 503 with the reason once the receiver has been quiet for the
// limit (1.5 s here, through the test variable), 200 again when frames return;
// the same verdict at the end of the statistics line and in /metrics.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "support/feed_server.h"
#include "support/loopback.h"
#include "support/wait.h"
#include "web_fixture.h"

namespace {

using std::chrono::seconds;

const std::string kIdentification = "*8D4840D6202CC371C32CE0576098;\n";

// Sets the variables the started binary reads: a quiet limit of 1.5 s and a statistics line every
// 300 ms. TearDown clears them so later tests run with the defaults.
class health_end_to_end : public web_end_to_end {
 protected:
  void SetUp() override {
    ::setenv("BEASTFEED_TEST_HEALTH_LIMIT_MS", "1500", 1);
    ::setenv("BEASTFEED_TEST_STATS_INTERVAL_MS", "300", 1);
  }
  void TearDown() override {
    ::unsetenv("BEASTFEED_TEST_HEALTH_LIMIT_MS");
    ::unsetenv("BEASTFEED_TEST_STATS_INTERVAL_MS");
  }
  // Waits for /health to answer `status`; the last answer.
  support::http_response wait_for_status(int status) {
    // Returned even when the 15 s wait runs out, so the caller's assertion prints the last body
    // seen.
    support::http_response response;
    support::wait_until(
        [&] {
          response = get("/health");
          return response.status == status;
        },
        seconds(15));
    return response;
  }
};

TEST_F(health_end_to_end, a_quiet_receiver_turns_the_health_to_503_and_frames_turn_it_back) {
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  ASSERT_TRUE(line.write(kIdentification));
  support::http_response response;
  // The trailing comma makes the match exact: a count of 10 or 12 does not contain "1,".
  support::wait_until(
      [&] {
        response = get("/health");
        return response.body.find("\"frames_last_minute\":1,") != std::string::npos;
      },
      kWebWait);
  ASSERT_EQ(response.status, 200) << response.body;
  EXPECT_EQ(response.header("Content-Type"), "application/json");
  auto json = support::parse_json(response.body);
  ASSERT_TRUE(json) << response.body;
  EXPECT_TRUE((*json)["healthy"].flag);
  EXPECT_TRUE((*json)["problems"].items.empty());
  EXPECT_EQ((*json)["receiver"]["frames_last_minute"].number, 1);
  // The byte count includes the newline after the frame: 30 characters plus one gives 31.
  EXPECT_EQ((*json)["receiver"]["bytes_last_minute"].number,
            static_cast<double>(kIdentification.size()));
  EXPECT_LT((*json)["receiver"]["seconds_since_frame"].number, 1.5);
  EXPECT_FALSE((*json)["uploads"]["configured"].flag);
  EXPECT_EQ((*json)["outputs"]["sbs"]["clients"].number, 0);

  // No more frames are written, so once 1.5 s pass with none, the answer turns to 503.
  response = wait_for_status(503);
  ASSERT_EQ(response.status, 503) << response.body;
  json = support::parse_json(response.body);
  ASSERT_TRUE(json) << response.body;
  EXPECT_FALSE((*json)["healthy"].flag);
  ASSERT_EQ((*json)["problems"].items.size(), 1u) << response.body;
  // rfind with a start of 0 is a prefix test: the reason begins with that phrase, whatever
  // duration follows it.
  EXPECT_EQ((*json)["problems"].items[0].text.rfind("no frame accepted for ", 0), 0u);
  // The statistics line, written every 300 ms here, ends with the same verdict.
  EXPECT_TRUE(log_shows(" healthy=0\n"));
  EXPECT_NE(get("/metrics").body.find("\nbeastfeed_healthy 0\n"), std::string::npos);

  ASSERT_TRUE(line.write(kIdentification));
  response = wait_for_status(200);
  EXPECT_EQ(response.status, 200) << response.body;
  EXPECT_NE(get("/metrics").body.find("\nbeastfeed_healthy 1\n"), std::string::npos);
}

// A network feed: /health names it and tells whether it is connected and why
// not; the JSON folder's stats.json counts its frames as "remote".
TEST_F(health_end_to_end, a_network_feed_shows_its_connection_and_counts_as_remote) {
  ::setenv("BEASTFEED_TEST_JSON_STATS_INTERVAL_MS", "300", 1);
  support::feed_server feed;
  ASSERT_TRUE(feed.listening());
  // Set before start, so the binary takes its frames from the feed server on a loopback port.
  receiver_argument = "tcp:127.0.0.1:" + std::to_string(feed.port());
  std::filesystem::create_directory(dir.file("json"));
  // The stats interval variable is cleared right after start and before the assertion can leave
  // the test, so it never outlives this start.
  const bool started = start("52.3000", "4.7600", "json_dir = json\n");
  ::unsetenv("BEASTFEED_TEST_JSON_STATS_INTERVAL_MS");
  ASSERT_TRUE(started) << dir.read_file("beast.log");
  // The binary connects out to the feed server, which has to accept it before any frame can be
  // sent.
  ASSERT_TRUE(feed.accept_client(kWebWait));
  ASSERT_TRUE(feed.send(kIdentification));

  std::optional<support::json_value> health;
  // Polls until the feed's connected flag matches and the one frame is counted; leaves the last
  // parsed answer in health for the checks that follow.
  const auto wait_for_feed = [&](bool connected) {
    return support::wait_until(
        [&] {
          health = support::parse_json(get("/health").body);
          return health && (*health)["receiver"]["feed"]["connected"].flag == connected &&
                 (*health)["receiver"]["frames_last_minute"].number == 1;
        },
        kWebWait);
  };
  ASSERT_TRUE(wait_for_feed(true)) << get("/health").body;
  EXPECT_EQ((*health)["receiver"]["feed"]["address"].text,
            "127.0.0.1:" + std::to_string(feed.port()));
  EXPECT_FALSE((*health)["receiver"]["feed"].has("reason"));

  // Dropping the connection from the server side gives the reason checked below.
  feed.close_client();
  ASSERT_TRUE(wait_for_feed(false)) << get("/health").body;
  EXPECT_EQ((*health)["receiver"]["feed"]["reason"].text, "the feed closed the connection");

  std::optional<support::json_value> stats;
  support::wait_until(
      [&] {
        // stats.json is rewritten every 300 ms here; waits until it counts the one frame.
        stats = support::parse_json(dir.read_file("json/stats.json"));
        return stats && (*stats)["total"]["messages"].number == 1;
      },
      kWebWait);
  ASSERT_TRUE(stats) << dir.read_file("json/stats.json");
  EXPECT_EQ((*stats)["total"]["remote"]["accepted"].items[0].number, 1);
  EXPECT_FALSE((*stats)["total"].has("local"));
}

// Every output that shares the receiver: its clients, and each push host with its
// connection.
TEST_F(health_end_to_end, the_outputs_show_their_clients_and_each_push_host) {
  support::feed_server hub;
  ASSERT_TRUE(hub.listening());
  // Two free ports for the Beast and raw outputs, and the hub's address as the push target.
  const int beast_port = support::free_tcp_port();
  const std::string push_host = "127.0.0.1:" + std::to_string(hub.port());
  ASSERT_TRUE(start("52.3000", "4.7600",
                    "beast_port = " + std::to_string(beast_port) + "\nraw_port = " +
                        std::to_string(support::free_tcp_port()) + "\nbeast_connect = " +
                        push_host + "\n"))
      << dir.read_file("beast.log");
  // The binary pushes to the hub; once the hub accepts, the push host can report connected.
  ASSERT_TRUE(hub.accept_client(kWebWait));
  // One reader on the Beast port, so that output should count one client and the others none.
  support::tcp_client reader(beast_port, kWebWait);
  ASSERT_TRUE(reader.connected());

  std::optional<support::json_value> health;
  ASSERT_TRUE(support::wait_until(
      [&] {
        health = support::parse_json(get("/health").body);
        return health && (*health)["outputs"]["beast"]["clients"].number == 1 &&
               (*health)["outputs"]["push"].items.size() == 1 &&
               (*health)["outputs"]["push"].items[0]["state"].text == "connected";
      },
      kWebWait))
      << get("/health").body;
  EXPECT_EQ((*health)["outputs"]["avr"]["clients"].number, 0);
  EXPECT_EQ((*health)["outputs"]["sbs"]["clients"].number, 0);
  EXPECT_EQ((*health)["outputs"]["push"].items[0]["host"].text, push_host);

  // Only requires the state to leave "connected", whatever name the next state has.
  hub.close_client();
  EXPECT_TRUE(support::wait_until(
      [&] {
        health = support::parse_json(get("/health").body);
        return health && (*health)["outputs"]["push"].items.size() == 1 &&
               (*health)["outputs"]["push"].items[0]["state"].text != "connected";
      },
      kWebWait))
      << get("/health").body;
}

}  // namespace
