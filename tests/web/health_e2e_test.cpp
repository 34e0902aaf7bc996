// /health from the running binary as a monitoring system polls it: 200 while
// frames arrive, 503 with the reason once the receiver has been quiet for the
// limit (1.5 s here, through the test variable), 200 again when frames return;
// the same verdict at the end of the statistics line and in /metrics.

#include <gtest/gtest.h>

#include <stdlib.h>

#include "support/wait.h"
#include "web_fixture.h"

namespace {

using std::chrono::seconds;

const std::string kIdentification = "*8D4840D6202CC371C32CE0576098;\n";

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
  EXPECT_EQ((*json)["receiver"]["bytes_last_minute"].number,
            static_cast<double>(kIdentification.size()));
  EXPECT_LT((*json)["receiver"]["seconds_since_frame"].number, 1.5);
  EXPECT_FALSE((*json)["uploads"]["configured"].flag);
  EXPECT_EQ((*json)["outputs"]["sbs"]["clients"].number, 0);

  response = wait_for_status(503);
  ASSERT_EQ(response.status, 503) << response.body;
  json = support::parse_json(response.body);
  ASSERT_TRUE(json) << response.body;
  EXPECT_FALSE((*json)["healthy"].flag);
  ASSERT_EQ((*json)["problems"].items.size(), 1u) << response.body;
  EXPECT_EQ((*json)["problems"].items[0].text.rfind("no frame accepted for ", 0), 0u);
  EXPECT_TRUE(log_shows(" healthy=0\n"));
  EXPECT_NE(get("/metrics").body.find("\nbeastfeed_healthy 0\n"), std::string::npos);

  ASSERT_TRUE(line.write(kIdentification));
  response = wait_for_status(200);
  EXPECT_EQ(response.status, 200) << response.body;
  EXPECT_NE(get("/metrics").body.find("\nbeastfeed_healthy 1\n"), std::string::npos);
}

}  // namespace
