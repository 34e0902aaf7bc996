// The JSON folder (json_dir) from the running binary, as map front-ends and
// graphing tools read it: the same aircraft as the SBS-1 lines, files that are
// always whole, the history ring and its wrap-around, and the same files over
// HTTP under /data/.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "support/beast_stream.h"
#include "support/frame_lines.h"
#include "support/scoped_environment.h"
#include "support/wait.h"
#include "web_fixture.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const std::string kIdentification = "*8D4840D6202CC371C32CE0576098;";
const std::string kPositionEven = "*8D40621D58C382D690C8AC2863A7;";
const std::string kPositionOdd = "*8D40621D58C386435CC412692AD6;";
const std::string kVelocity = "*8D485020994409940838175B284F;";

using support::scoped_environment;

class json_folder : public web_end_to_end {
 protected:
  bool start_with_folder(const std::string& extra = "") {
    std::filesystem::create_directory(dir.file("json"));
    return start("52.3000", "4.7600", "json_dir = json\n" + extra);
  }
  std::optional<support::json_value> file_json(const std::string& name) const {
    return support::parse_json(dir.read_file("json/" + name));
  }
  // Waits until the file parses and `ready` holds for it.
  template <typename check>
  std::optional<support::json_value> wait_for_file(const std::string& name, check ready,
                                                   std::chrono::milliseconds timeout = kWebWait) {
    std::optional<support::json_value> found;
    support::wait_until(
        [&] {
          found = file_json(name);
          return found && ready(*found);
        },
        timeout);
    return found;
  }
};

TEST_F(json_folder, receiver_and_aircraft_files_show_what_the_sbs_lines_show) {
  ASSERT_TRUE(start_with_folder()) << dir.read_file("beast.log");
  const auto receiver = file_json("receiver.json");
  ASSERT_TRUE(receiver) << dir.read_file("json/receiver.json");
  EXPECT_EQ((*receiver)["version"].text, "beastfeed " BEASTFEED_VERSION);
  EXPECT_EQ((*receiver)["refresh"].number, 1000);
  EXPECT_EQ((*receiver)["history"].type, support::json_value::kind::number);
  EXPECT_NEAR((*receiver)["lat"].number, 52.3, 1e-6);
  EXPECT_NEAR((*receiver)["lon"].number, 4.76, 1e-6);
  EXPECT_EQ(receiver->members.size(), 5u) << dir.read_file("json/receiver.json");

  auto sbs = connect_sbs_client();
  ASSERT_TRUE(line.write(kIdentification + "\n" + kVelocity + "\n" + kPositionEven + "\n" +
                         kPositionOdd + "\n"));
  const std::string sbs_text = sbs->read_until("3.93891,", kWebWait);
  ASSERT_NE(sbs_text.find("3.93891,"), std::string::npos) << sbs_text;
  const auto aircraft = wait_for_file("aircraft.json", [](const support::json_value& json) {
    return json["aircraft"].items.size() == 3;
  });
  ASSERT_TRUE(aircraft) << dir.read_file("json/aircraft.json");
  EXPECT_EQ((*aircraft)["now"].type, support::json_value::kind::number);
  EXPECT_GE((*aircraft)["messages"].number, 4);
  expect_same_aircraft(*aircraft, sbs_summary(sbs_text));
  for (const support::json_value& plane : (*aircraft)["aircraft"].items) {
    EXPECT_EQ(plane["type"].text, "adsb_icao");
    EXPECT_EQ(plane["seen"].type, support::json_value::kind::number);
    EXPECT_EQ(plane["messages"].type, support::json_value::kind::number);
  }
  // No temporary file is left behind once a file is in place.
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("json"))) {
    EXPECT_EQ(entry.path().extension(), ".json") << entry.path();
  }

  // The same files over HTTP, from memory.
  const support::http_response served = get("/data/receiver.json");
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.header("Content-Type"), "application/json");
  EXPECT_EQ(served.body, dir.read_file("json/receiver.json"));
  EXPECT_EQ(get("/data/history_0.json").status, 404);  // none taken yet
  EXPECT_EQ(get("/data/nothing.json").status, 404);
}

// A recording as fast as the line takes it while readers read the files in a
// loop: every read is a whole, valid file (never half-written), and the last
// aircraft.json names the same aircraft as the SBS-1 lines.
TEST_F(json_folder, files_stay_whole_for_readers_during_a_fast_replay) {
  const std::filesystem::path recording =
      std::filesystem::path(BEASTFEED_DATA_DIR) / "beast_ulss7_2018.avr";
  if (!std::filesystem::exists(recording)) {
    GTEST_SKIP() << "recorded frames not found in " << BEASTFEED_DATA_DIR;
  }
  scoped_environment history("BEASTFEED_TEST_HISTORY_INTERVAL_MS", "200");
  std::filesystem::create_directory(dir.file("json"));
  ASSERT_TRUE(start("59.800", "30.300", "json_dir = json\n")) << dir.read_file("beast.log");
  auto sbs = connect_sbs_client();

  std::atomic<bool> replaying{true};
  std::atomic<int> reads{0};
  std::atomic<int> broken{0};
  std::vector<std::thread> readers;
  for (const char* name : {"aircraft.json", "receiver.json", "history_0.json", "aircraft.json"}) {
    readers.emplace_back([&, name] {
      while (replaying) {
        const std::string text = dir.read_file(std::string("json/") + name);
        if (text.empty()) continue;  // not written yet
        if (!support::parse_json(text)) ++broken;
        ++reads;
      }
    });
  }
  const std::string frames = support::read_whole_file(recording.string()) + kIdentification + "\n";
  const bool written = line.write(frames);
  const std::string sbs_text = sbs->read_until("KLM1023", seconds(30));
  // Long enough for a few more rounds of files.
  std::this_thread::sleep_for(milliseconds(1500));
  replaying = false;
  for (std::thread& reader : readers) reader.join();
  ASSERT_TRUE(written);
  ASSERT_NE(sbs_text.find("KLM1023"), std::string::npos);
  EXPECT_EQ(broken, 0);
  EXPECT_GT(reads, 0);

  const auto summary = sbs_summary(sbs_text);
  const auto aircraft = wait_for_file("aircraft.json", [&](const support::json_value& json) {
    return json["aircraft"].items.size() == summary.size();
  });
  ASSERT_TRUE(aircraft);
  expect_same_aircraft(*aircraft, summary);
}

// With copies every 40 ms, the ring fills its 120 slots, receiver.json announces
// them, no 121st file appears, and slot 0 is written again with what came after
// its first copy.
TEST_F(json_folder, the_history_ring_fills_then_wraps_around) {
  scoped_environment history("BEASTFEED_TEST_HISTORY_INTERVAL_MS", "40");
  ASSERT_TRUE(start_with_folder()) << dir.read_file("beast.log");
  ASSERT_TRUE(support::wait_until(
      [&] { return std::filesystem::exists(dir.file("json/history_0.json")); }, kWebWait));
  const auto first = file_json("history_0.json");
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["aircraft"].items.size(), 0u);

  ASSERT_TRUE(line.write(kIdentification + "\n"));
  const auto wrapped = wait_for_file(
      "history_0.json",
      [](const support::json_value& json) { return json["aircraft"].items.size() == 1; },
      seconds(30));
  ASSERT_TRUE(wrapped) << dir.read_file("json/history_0.json");
  EXPECT_EQ((*wrapped)["aircraft"].items[0]["flight"].text, "KLM1023");
  EXPECT_EQ((*wrapped)["now"].type, support::json_value::kind::number);

  EXPECT_EQ((*file_json("receiver.json"))["history"].number, 120);
  EXPECT_TRUE(std::filesystem::exists(dir.file("json/history_119.json")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("json/history_120.json")));
  // Served from memory as well, with the same bounds.
  const support::http_response last = get("/data/history_119.json");
  EXPECT_EQ(last.status, 200);
  EXPECT_TRUE(support::parse_json(last.body));
  EXPECT_EQ(get("/data/history_120.json").status, 404);
  EXPECT_EQ(get("/data/history_01.json").status, 404);
}

// stats.json (every 300 ms here) in the layout graphing tools read, from binary
// records of a serial receiver: the counts of the frames sent, their signal level,
// the positions and tracks; and outline.json with the decoded position.
TEST_F(json_folder, stats_and_outline_files_count_what_was_received) {
  scoped_environment interval("BEASTFEED_TEST_JSON_STATS_INTERVAL_MS", "300");
  ASSERT_TRUE(start_with_folder()) << dir.read_file("beast.log");
  // Level 0x80: 20 log10(128/255) = -6.0 dBFS.
  const std::string frames = kIdentification + "\n" + kVelocity + "\n" + kPositionEven + "\n" +
                             kPositionOdd + "\n";
  ASSERT_TRUE(line.write(support::binary_stream(frames, {0x80, false, ""})));
  const auto stats = wait_for_file("stats.json", [](const support::json_value& json) {
    return json["total"]["messages"].number == 4;
  });
  ASSERT_TRUE(stats) << dir.read_file("json/stats.json");
  for (const char* name : {"latest", "last1min", "last5min", "last15min", "total"}) {
    SCOPED_TRACE(name);
    const support::json_value& window = (*stats)[name];
    EXPECT_EQ(window["start"].type, support::json_value::kind::number);
    EXPECT_GE(window["end"].number, window["start"].number);
    EXPECT_FALSE(window.has("remote"));
    const support::json_value& local = window["local"];
    EXPECT_EQ(local["accepted"].items.size(), 4u);
    for (const char* count : {"modes", "bad", "strong_signals"}) {
      EXPECT_EQ(local[count].type, support::json_value::kind::number) << count;
    }
    for (const char* count : {"global_ok", "global_bad", "global_range", "global_skipped",
                              "local_ok"}) {
      EXPECT_EQ(window["cpr"][count].type, support::json_value::kind::number) << count;
    }
    EXPECT_EQ(window["tracks"]["all"].type, support::json_value::kind::number);
    EXPECT_EQ(window["cpu"]["reader"].type, support::json_value::kind::number);
    EXPECT_EQ(window["cpu"]["background"].type, support::json_value::kind::number);
    EXPECT_EQ(window["tracks"]["single_message"].type, support::json_value::kind::number);
  }
  const support::json_value& total = (*stats)["total"];
  EXPECT_EQ(total["local"]["accepted"].items[0].number, 4);
  EXPECT_EQ(total["local"]["modes"].number, 4);
  EXPECT_EQ(total["local"]["bad"].number, 0);
  EXPECT_NEAR(total["local"]["signal"].number, -6.0, 0.05);
  EXPECT_NEAR(total["local"]["peak_signal"].number, -6.0, 0.05);
  EXPECT_EQ(total["local"]["strong_signals"].number, 0);
  EXPECT_EQ(total["cpr"]["global_ok"].number, 1);
  EXPECT_EQ(total["cpr"]["local_ok"].number, 0);
  EXPECT_EQ(total["tracks"]["all"].number, 3);
  EXPECT_EQ((*stats)["messages"].number, 4);

  const auto outline = wait_for_file("outline.json", [](const support::json_value& json) {
    return !json["actualRange"]["last24h"]["points"].items.empty();
  });
  ASSERT_TRUE(outline) << dir.read_file("json/outline.json");
  const auto& points = (*outline)["actualRange"]["last24h"]["points"].items;
  ASSERT_EQ(points.size(), 1u);
  EXPECT_NEAR(points[0].items[0].number, 52.26578, 0.00001);
  EXPECT_NEAR(points[0].items[1].number, 3.93891, 0.00001);
  const support::http_response served = get("/data/outline.json");
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(support::parse_json(served.body)->members.size(), 1u);

  // The aircraft carry the mean level of their records.
  const auto aircraft = wait_for_file("aircraft.json", [](const support::json_value& json) {
    return json["aircraft"].items.size() == 3;
  });
  ASSERT_TRUE(aircraft);
  for (const support::json_value& plane : (*aircraft)["aircraft"].items) {
    EXPECT_NEAR(plane["rssi"].number, -6.0, 0.05) << plane["hex"].text;
  }
}

// Without the web page the folder is kept all the same; a folder that cannot be
// written is told once in the system log, not once a second.
TEST_F(json_folder, the_folder_is_kept_without_the_web_page_and_a_missing_one_is_told_once) {
  std::filesystem::create_directory(dir.file("json"));
  dir.write_file("beast.cfg",
                 "log_level = 3\nlog_name = beast.log\n"
                 "tarvo_name =\ntarvo_login =\ntarvo_password =\n"
                 "home_lat = 52.3000\nhome_lon = 4.7600\nbaudrate = 3000000\n"
                 "json_dir = json\n");
  program.emplace(support::start_beastfeed({line.slave_path()}, dir.path()));
  ASSERT_TRUE(log_shows("Process started.")) << dir.read_file("beast.log");
  ASSERT_TRUE(line.write(kIdentification + "\n"));
  const auto aircraft = wait_for_file("aircraft.json", [](const support::json_value& json) {
    return json["aircraft"].items.size() == 1;
  });
  ASSERT_TRUE(aircraft) << dir.read_file("json/aircraft.json");
  EXPECT_EQ((*aircraft)["aircraft"].items[0]["flight"].text, "KLM1023");
  EXPECT_TRUE(file_json("receiver.json"));
  EXPECT_EQ(dir.read_file("beast.log").find("HTTP server"), std::string::npos);

  // The folder goes away: one message, however many files fail after it.
  std::filesystem::remove_all(dir.file("json"));
  const std::string message = "Unable to write JSON file json/aircraft.json";
  ASSERT_TRUE(log_shows(message)) << dir.read_file("beast.log");
  std::this_thread::sleep_for(milliseconds(2500));
  const std::string log = dir.read_file("beast.log");
  EXPECT_EQ(log.find(message), log.rfind(message)) << log;
  EXPECT_EQ(log.find("Unable to write JSON file json/"), log.find(message)) << log;
}

}  // namespace
