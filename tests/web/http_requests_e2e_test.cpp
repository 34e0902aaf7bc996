// What the HTTP server answers to requests a browser or a hostile client may make.

#include <gtest/gtest.h>

#include <signal.h>

#include <ctime>
#include <string>

#include "support/wait.h"
#include "web_fixture.h"

namespace {

// One row of the table: the method sent, the path, the status expected and, when not empty, the
// exact Content-Type expected.
struct request_case {
  const char* method;
  const char* path;
  int status;
  const char* content_type;  // checked when not empty
};

// Each row is sent as it stands. The body of every response is also checked not to contain
// "root:", whatever its status, so no path (traversal or not) leaks the password file.
TEST_F(web_end_to_end, only_the_listed_paths_and_read_methods_are_served) {
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  const request_case cases[] = {
      {"GET", "/", 200, "text/html; charset=utf-8"},
      {"GET", "/map.js", 200, "text/javascript; charset=utf-8"},
      {"GET", "/map.css", 200, "text/css; charset=utf-8"},
      {"GET", "/data/aircraft.json", 200, "application/json"},
      {"GET", "/data/aircraft.json?_=12345", 200, "application/json"},
      {"HEAD", "/data/aircraft.json", 200, "application/json"},
      {"GET", "/data/trails.json", 200, "application/json"},
      {"GET", "/data/map.json", 200, "application/json"},
      {"GET", "/index.html", 404, ""},
      {"GET", "/data/", 404, ""},
      {"GET", "/../../../../etc/passwd", 404, ""},
      {"GET", "/leaflet/../../../../etc/passwd", 404, ""},
      {"GET", "/leaflet/%2e%2e/%2e%2e/%2e%2e/etc/passwd", 404, ""},
      {"GET", "/leaflet/..%2f..%2f..%2fetc%2fpasswd", 404, ""},
      {"GET", "/beast.cfg", 404, ""},
      {"POST", "/data/aircraft.json", 405, ""},
      {"PUT", "/", 405, ""},
      {"DELETE", "/data/aircraft.json", 405, ""},
      {"OPTIONS", "/", 405, ""},
  };
  // SCOPED_TRACE puts the method and path into any failure message, so a failing row can be told
  // apart from the others.
  for (const request_case& example : cases) {
    SCOPED_TRACE(std::string(example.method) + " " + example.path);
    const support::http_response response = get(example.path, example.method);
    EXPECT_EQ(response.status, example.status);
    // An empty content_type skips the header check: 404 and 405 rows only have their status
    // checked.
    if (example.content_type[0] != '\0') {
      EXPECT_EQ(response.header("Content-Type"), example.content_type);
    }
    // A refused method must also be told which methods are allowed, exactly "GET, HEAD".
    if (example.status == 405) {
      EXPECT_EQ(response.header("Allow"), "GET, HEAD");
    }
    // A HEAD answer carries the Content-Type of the GET answer but no body.
    if (std::string(example.method) == "HEAD") {
      EXPECT_EQ(response.body, "");
    }
    EXPECT_EQ(response.body.find("root:"), std::string::npos);
  }
}

}  // namespace

namespace {

// The map is an extra: a port already taken is reported and decoding goes on.
TEST_F(web_end_to_end, a_taken_port_is_reported_and_the_feeder_goes_on) {
  // The holder keeps the port bound for the whole test, so the feeder's own bind on it fails.
  const support::tcp_port_holder taken;
  http_port = taken.port();
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  // The log line must name the address and port tried and the system's error text.
  EXPECT_TRUE(log_shows("2 Unable to start HTTP server on 127.0.0.1:" +
                        std::to_string(http_port) + ": Address already in use"))
      << dir.read_file("beast.log");
  auto sbs = connect_sbs_client();
  // The frame is written after the HTTP failure, so an SBS-1 line for it shows decoding was not
  // stopped by it.
  ASSERT_TRUE(line.write("*8D4840D6202CC371C32CE0576098;\n"));
  EXPECT_NE(sbs->read_until("KLM1023", kWebWait).find("KLM1023"), std::string::npos);
}

}  // namespace

namespace {

// The statistics as JSON for the page and as Prometheus text, and the range kept
// in the working directory from an earlier run.
TEST_F(web_end_to_end, statistics_and_the_kept_range_are_served) {
  // Whole hours since the epoch, the hour field the kept range line carries.
  const long long hour = static_cast<long long>(std::time(nullptr) / 3600);
  // The header line, then one entry as sector, hour, distance, lat, lon. Sector 9 is read back
  // below as bearing 90 and distance_nm 80.
  dir.write_file("beastfeed-range.txt",
                 "beastfeed range 1\n9 " + std::to_string(hour) + " 80.0 52.300000 6.940000\n");
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  auto sbs = connect_sbs_client();
  // Two frames from two aircraft. Waiting for the second one's address on the SBS-1 side makes
  // sure both were counted before the statistics are read.
  ASSERT_TRUE(line.write("*8D4840D6202CC371C32CE0576098;\n*5D3981E46DC8E0;\n"));
  ASSERT_NE(sbs->read_until("3981E4", kWebWait).find("3981E4"), std::string::npos);

  const support::http_response stats = get("/data/stats.json");
  EXPECT_EQ(stats.status, 200);
  const auto json = support::parse_json(stats.body);
  ASSERT_TRUE(json.has_value()) << stats.body;
  EXPECT_EQ((*json)["counters"]["frames_clean"].number, 2);
  EXPECT_EQ((*json)["gauges"]["aircraft"].number, 2);
  EXPECT_NEAR((*json)["home"]["lat"].number, 52.3, 0.00001);
  EXPECT_NEAR((*json)["home"]["lon"].number, 4.76, 0.00001);
  EXPECT_EQ((*json)["rate"]["interval"].number, 10);
  ASSERT_EQ((*json)["range"].items.size(), 1U);
  EXPECT_EQ((*json)["range"].items[0]["bearing"].number, 90);
  EXPECT_EQ((*json)["range"].items[0]["distance_nm"].number, 80);

  // The Prometheus text exposition format, version 0.0.4. Below, each metric is searched with a
  // newline on both sides, so a name that is a prefix of another name cannot match.
  const support::http_response metrics = get("/metrics");
  EXPECT_EQ(metrics.status, 200);
  EXPECT_EQ(metrics.header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_NE(metrics.body.find("\nbeastfeed_frames_clean_total 2\n"), std::string::npos)
      << metrics.body;
  EXPECT_NE(metrics.body.find("\nbeastfeed_aircraft 2\n"), std::string::npos);
}

}  // namespace

namespace {

// A clean stop writes the range kept so far into the working directory, whole.
TEST_F(web_end_to_end, a_clean_stop_writes_the_range_file) {
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  ASSERT_TRUE(line.write("*8D40621D58C382D690C8AC2863A7;\n*8D40621D58C386435CC412692AD6;\n"));
  // The position is taken into the range within a second or so.
  ASSERT_TRUE(support::wait_until(
      [&] {
        // The even and odd position frames give one decoded position, which shows up as the
        // range's single entry.
        const auto json = support::parse_json(get("/data/stats.json").body);
        return json && (*json)["range"].items.size() == 1;
      },
      kWebWait));
  // A clean stop on SIGTERM must exit with status 0 before the range file is checked.
  ASSERT_EQ(::kill(program->pid(), SIGTERM), 0);
  ASSERT_EQ(program->wait_for_exit(kWebWait), 0);

  const std::string range = dir.read_file("beastfeed-range.txt");
  // 52.26578 3.93891 lies west of home (52.3, 4.76), 30.2 NM away: sector 27
  // (265 to 275 degrees), in the current hour.
  const std::string line_end = " 30.229 52.265781 3.938912\n";
  // 21 characters: the 18 of "beastfeed range 1\n" plus "27 " for the sector.
  EXPECT_EQ(range.substr(0, 21), "beastfeed range 1\n27 ") << range;
  ASSERT_GT(range.size(), line_end.size());
  // Only the tail is compared exactly, since the hour in the middle depends on when the test runs.
  EXPECT_EQ(range.substr(range.size() - line_end.size()), line_end) << range;
  // The temporary file the range is written through must not be left behind.
  EXPECT_FALSE(dir.exists("beastfeed-range.txt.new"));
}

}  // namespace
