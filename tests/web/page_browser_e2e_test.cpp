// The map page in a real headless browser (Debian's chromium) against the running
// binary: after a replay, one table row per aircraft, one marker per aircraft with
// a position, the home location and the range outline. A screenshot is kept in the
// build directory. Name resolution is switched off in the browser, so the map
// tiles fail and nothing but loopback is contacted.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/wait.h"
#include "web_fixture.h"

namespace {

using std::chrono::milliseconds;

constexpr char kChromium[] = "/usr/bin/chromium";
constexpr char kLeafletScript[] = "/usr/share/javascript/leaflet/leaflet.js";
// Virtual time the page gets to load, fetch its data and draw (a few refreshes).
constexpr int kVirtualTimeBudgetMs = 4000;
// A cold browser start under load may take a while.
constexpr milliseconds kBrowserTimeout{90'000};

const std::string kIdentification = "*8D4840D6202CC371C32CE0576098;\n";
const std::string kAllCall = "*5D3981E46DC8E0;\n";
const std::string kPositionPair =
    "*8D40621D58C382D690C8AC2863A7;\n*8D40621D58C386435CC412692AD6;\n";
const std::string kVelocity = "*8D485020994409940838175B284F;\n";

std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

// The browser's own complaints (no system bus and the like) are long; the end
// of them tells why a page did not load.
std::string last_lines(const std::string& text) {
  constexpr std::size_t kShown = 2000;
  return text.size() > kShown ? text.substr(text.size() - kShown) : text;
}

class page_in_browser : public web_end_to_end {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kChromium)) GTEST_SKIP() << "chromium is not installed";
    if (!std::filesystem::exists(kLeafletScript)) {
      GTEST_SKIP() << "libjs-leaflet is not installed (" << kLeafletScript << ")";
    }
  }

  support::process_result browse(const std::vector<std::string>& action) {
    std::vector<std::string> args = {
        "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        // Every host name fails: the tiles' server is never contacted.
        "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
        "--user-data-dir=" + dir.file("browser-profile-" + std::to_string(runs_++)),
        "--window-size=1280,800",
        "--virtual-time-budget=" + std::to_string(kVirtualTimeBudgetMs)};
    args.insert(args.end(), action.begin(), action.end());
    args.push_back("http://127.0.0.1:" + std::to_string(http_port) + "/");
    return support::run_process(kChromium, args, dir.path(), kBrowserTimeout);
  }

  int runs_ = 0;
};

TEST_F(page_in_browser, shows_every_aircraft_in_the_table_and_on_the_map_with_the_range) {
  // A range kept from an earlier run in this hour: three sectors north, east and
  // south of home, read back at start.
  const long long hour = static_cast<long long>(std::time(nullptr) / 3600);
  dir.write_file("beastfeed-range.txt",
                 "beastfeed range 1\n"
                 "0 " + std::to_string(hour) + " 60.0 53.300000 4.760000\n"
                 "9 " + std::to_string(hour) + " 80.0 52.300000 6.940000\n"
                 "18 " + std::to_string(hour) + " 70.0 51.133000 4.760000\n");
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  auto sbs = connect_sbs_client();
  ASSERT_TRUE(line.write(kIdentification + kAllCall + kVelocity + kPositionPair));
  ASSERT_NE(sbs->read_until("3.93891,", kWebWait).find("3.93891,"), std::string::npos);

  const support::process_result page = browse({"--dump-dom"});
  ASSERT_FALSE(page.timed_out);
  const std::string& dom = page.out;
  ASSERT_NE(dom.find("<tbody>"), std::string::npos) << last_lines(page.err);
  // 4840D6, 3981E4, 485020 and 40621D; only 40621D has a position.
  EXPECT_EQ(count_of(dom, "<tr data-hex="), 4U) << dom;
  for (const char* hex : {"4840d6", "3981e4", "485020", "40621d"}) {
    EXPECT_NE(dom.find(std::string("<tr data-hex=\"") + hex + "\">"), std::string::npos) << hex;
  }
  EXPECT_NE(dom.find("KLM1023"), std::string::npos);
  EXPECT_EQ(count_of(dom, "aircraft-marker"), 1U) << dom;
  EXPECT_EQ(count_of(dom, "home-marker"), 1U);
  EXPECT_EQ(count_of(dom, "range-outline"), 1U) << dom;
  EXPECT_NE(dom.find("4 aircraft, 1 with a position"), std::string::npos);

  const std::filesystem::path artifacts(BEASTFEED_TEST_ARTIFACTS);
  std::filesystem::create_directories(artifacts);
  const std::filesystem::path screenshot = artifacts / "map_page.png";
  std::filesystem::remove(screenshot);
  const support::process_result shot = browse({"--screenshot=" + screenshot.string()});
  EXPECT_FALSE(shot.timed_out);
  EXPECT_TRUE(std::filesystem::exists(screenshot)) << last_lines(shot.err);
}

}  // namespace
