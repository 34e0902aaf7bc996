// aircraft.json from the running binary: the same aircraft, positions, altitudes
// and callsigns as the SBS-1 lines of the same frames, and valid JSON while the
// table changes.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "support/frame_lines.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "web_fixture.h"

namespace {

using std::chrono::milliseconds;

// Identification of KLM1023, an all-call reply, an airborne position pair (the
// odd frame, the later one, gives 52.26578 3.93891 at 38000 ft) and a velocity
// message of another aircraft.
const std::string kIdentification = "*8D4840D6202CC371C32CE0576098;";
const std::string kAllCall = "*5D3981E46DC8E0;";
const std::string kPositionEven = "*8D40621D58C382D690C8AC2863A7;";
const std::string kPositionOdd = "*8D40621D58C386435CC412692AD6;";
const std::string kVelocity = "*8D485020994409940838175B284F;";

// An identity reply of 4840D6 with the code 7700 (A4 A2 A1 B4 B2 B1).
std::string identity_reply_7700() {
  return avr_line({0x28, 0x00, 0x0A, 0xAA}, 0x4840D6) + ";";
}

TEST_F(web_end_to_end, aircraft_json_shows_what_the_sbs_lines_show) {
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  auto sbs = connect_sbs_client();
  ASSERT_TRUE(line.write(kIdentification + "\n" + kAllCall + "\n" + identity_reply_7700() + "\n" +
                         kVelocity + "\n" + kPositionEven + "\n" + kPositionOdd + "\n"));
  const std::string sbs_text = sbs->read_until("3.93891,", kWebWait);
  ASSERT_NE(sbs_text.find("3.93891,"), std::string::npos) << sbs_text;

  const support::http_response response = get("/data/aircraft.json");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("Content-Type"), "application/json");
  EXPECT_EQ(response.header("Cache-Control"), "no-cache");
  const auto json = support::parse_json(response.body);
  ASSERT_TRUE(json.has_value()) << response.body;
  EXPECT_EQ((*json)["aircraft"].items.size(), 4U);
  EXPECT_GE((*json)["messages"].number, 5);
  expect_same_aircraft(*json, sbs_summary(sbs_text));

  for (const support::json_value& plane : (*json)["aircraft"].items) {
    // AVR lines carry no signal level.
    EXPECT_FALSE(plane.has("rssi")) << plane["hex"].text;
    if (plane["hex"].text == "4840d6") {
      EXPECT_EQ(plane["squawk"].text, "7700");
      EXPECT_EQ(plane["type"].text, "adsb_icao");
    }
    if (plane["hex"].text == "3981e4") {
      EXPECT_EQ(plane["type"].text, "mode_s");
    }
    if (plane["hex"].text == "485020") {
      EXPECT_EQ(plane["baro_rate"].number, -832);
    }
    if (plane["hex"].text == "40621d") {
      EXPECT_EQ(plane["alt_baro"].number, 38000);
      EXPECT_NEAR(plane["lat"].number, 52.26578, 0.000006);
    }
  }
}

// A recorded session through the real binary as fast as the line takes it, while
// a client asks for aircraft.json again and again: every answer is valid JSON, and
// the last one agrees with the SBS-1 lines aircraft by aircraft.
TEST_F(web_end_to_end, a_fast_replay_gives_valid_json_throughout_and_the_same_aircraft) {
  const std::filesystem::path recording =
      std::filesystem::path(BEASTFEED_DATA_DIR) / "beast_ulss7_2018.avr";
  if (!std::filesystem::exists(recording)) {
    GTEST_SKIP() << "recorded frames not found in " << BEASTFEED_DATA_DIR;
  }
  // The recording was made near St Petersburg.
  ASSERT_TRUE(start("59.800", "30.300")) << dir.read_file("beast.log");
  auto sbs = connect_sbs_client();

  std::atomic<bool> replaying{true};
  std::atomic<int> answers{0};
  std::atomic<int> invalid{0};
  std::thread asking([&] {
    while (replaying) {
      const support::http_response response = get("/data/aircraft.json");
      if (response.status != 200 || !support::parse_json(response.body)) ++invalid;
      ++answers;
    }
  });
  // The last line, an aircraft not in the recording, marks the end of the replay.
  const std::string frames = support::read_whole_file(recording.string()) + kIdentification + "\n";
  const bool written = line.write(frames);
  const std::string sbs_text = sbs->read_until("KLM1023", std::chrono::seconds(30));
  replaying = false;
  asking.join();
  ASSERT_TRUE(written);
  ASSERT_NE(sbs_text.find("KLM1023"), std::string::npos);

  EXPECT_EQ(invalid, 0);
  EXPECT_GT(answers, 0);
  const auto json = aircraft_json();
  ASSERT_TRUE(json.has_value());
  const auto summary = sbs_summary(sbs_text);
  EXPECT_EQ(summary.size(), 12U);  // the recording's 11 aircraft and KLM1023
  expect_same_aircraft(*json, summary);
}

}  // namespace
