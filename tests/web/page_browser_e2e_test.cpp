// The map page in a real headless browser (Debian's chromium) against the running
// binary: after a replay, one table row per aircraft, one marker per aircraft with
// a position, the home location and the range outline; trails of moving aircraft;
// range rings and grid with the tiles unreachable; the page on a phone; a click
// selecting an aircraft. A screenshot is kept in the build directory. Name
// resolution is switched off in the browser, so the public map tiles fail and
// nothing but loopback is contacted.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/browser.h"
#include "support/process.h"
#include "support/scoped_environment.h"
#include "support/wait.h"
#include "page_frames.h"
#include "web/trails.h"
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

  // A browser driven through its DevTools pipe, showing the page.
  std::unique_ptr<support::headless_browser> open_page(support::browser_window window) {
    const std::string profile = dir.file("browser-profile-" + std::to_string(runs_++));
    auto browser = std::make_unique<support::headless_browser>(profile, window, kBrowserTimeout);
    EXPECT_TRUE(browser->ready()) << browser->error() << "\n"
                                  << last_lines(dir.read_file("browser-profile-" +
                                                              std::to_string(runs_ - 1) + ".log"));
    EXPECT_TRUE(browser->open("http://127.0.0.1:" + std::to_string(http_port) + "/"));
    return browser;
  }

  // Kept in the build directory for a look at the page.
  static void keep_screenshot(support::headless_browser& browser, const std::string& name) {
    const std::filesystem::path artifacts(BEASTFEED_TEST_ARTIFACTS);
    std::filesystem::create_directories(artifacts);
    EXPECT_TRUE(browser.screenshot((artifacts / name).string())) << name;
  }

  int runs_ = 0;
};

using support::scoped_environment;

constexpr support::browser_window kDesktop{1280, 800, false};
constexpr support::browser_window kPhone{390, 844, true};
// Long enough for the page to load, fetch its data and draw under load.
constexpr milliseconds kPageWait{30'000};

// A number the page reports, or -1.
double number_in(const std::optional<support::json_value>& value) {
  return value && value->type == support::json_value::kind::number ? value->number : -1;
}

std::string text_in(const std::optional<support::json_value>& value) {
  return value ? value->text : std::string("(no answer)");
}

// The aircraft with everything the details show: KLM1023 (4840D6) on the standard
// frames has only a callsign, this one has all.
constexpr std::uint32_t kFullAircraft = 0x4CA7B2;

std::string full_aircraft_frames() {
  return page_frames::identification(kFullAircraft, "EIN12AB") +
         page_frames::velocity(kFullAircraft, 300, 400) +
         page_frames::position_pair(kFullAircraft, 52.4, 4.9, 37000) +
         // Squawk 1234: A1, B2, C1 C2, D4 of C1 A1 C2 A2 C4 A4 X B1 D1 B2 D2 B4 D4.
         page_frames::identity_reply(kFullAircraft, 0x1C09);
}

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
  // The public tiles by default (which this browser cannot reach).
  EXPECT_GT(count_of(dom, "src=\"https://tile.openstreetmap.org/"), 0U);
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

namespace {

// Three aircraft climbing north for a few seconds, one heard at a single place.
constexpr std::uint32_t kMovingAircraft[] = {0x4CA001, 0x4CA002, 0x4CA003};
constexpr std::uint32_t kStillAircraft = 0x4CA004;
constexpr int kMovingSteps = 6;
constexpr milliseconds kStepPause{1100};

const support::json_value* trail_in(const support::json_value& json, const std::string& hex) {
  for (const support::json_value& trail : json["trails"].items) {
    if (trail["hex"].text == hex) return &trail;
  }
  return nullptr;
}

std::string upper_hex_of(std::uint32_t address) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(address));
  return text;
}

std::string hex_of(std::uint32_t address) {
  char text[8];
  std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(address));
  return text;
}

TEST_F(page_in_browser, draws_a_trail_coloured_by_altitude_for_each_aircraft_with_a_history) {
  // One point per second instead of per 30 seconds.
  const scoped_environment interval(kTrailIntervalVariable, "1");
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  ASSERT_TRUE(line.write(page_frames::position_pair(kStillAircraft, 52.1, 4.5, 12000)));
  for (int step = 0; step < kMovingSteps; ++step) {
    std::string frames;
    for (std::size_t i = 0; i < std::size(kMovingAircraft); ++i) {
      frames += page_frames::position_pair(kMovingAircraft[i], 52.0 + 0.3 * static_cast<double>(i) +
                                                                   0.02 * step,
                                           4.2 + 0.3 * static_cast<double>(i), 2000 + 1500 * step);
    }
    ASSERT_TRUE(line.write(frames));
    std::this_thread::sleep_for(kStepPause);
  }

  // The trails route: a history for each moving aircraft, oldest first, moving
  // north; the aircraft heard once has a single point.
  std::optional<support::json_value> trails;
  const auto every_history = [&] {
    const support::http_response response = get("/data/trails.json");
    trails = support::parse_json(response.body);
    if (!trails) return false;
    for (const std::uint32_t address : kMovingAircraft) {
      const support::json_value* trail = trail_in(*trails, hex_of(address));
      if (trail == nullptr || (*trail)["points"].items.size() < 4) return false;
    }
    return true;
  };
  ASSERT_TRUE(support::wait_until(every_history, kWebWait)) << get("/data/trails.json").body;
  for (const std::uint32_t address : kMovingAircraft) {
    const std::vector<support::json_value>& points = (*trail_in(*trails, hex_of(address)))["points"].items;
    for (std::size_t i = 1; i < points.size(); ++i) {
      EXPECT_GT(points[i].items[0].number, points[i - 1].items[0].number) << hex_of(address);
      EXPECT_GT(points[i].items[3].number, points[i - 1].items[3].number) << hex_of(address);
    }
    EXPECT_EQ(points.back().items[2].number, 2000 + 1500 * (kMovingSteps - 1));
  }
  const support::json_value* still = trail_in(*trails, hex_of(kStillAircraft));
  ASSERT_NE(still, nullptr);
  EXPECT_EQ((*still)["points"].items.size(), 1U);

  auto browser = open_page(kDesktop);
  ASSERT_TRUE(browser->ready());
  // Markers and trails come from separate requests: both are waited for.
  const std::string all_drawn =
      "['4ca001', '4ca002', '4ca003'].every((hex) => document.querySelector('path.trail-' + hex))"
      " && document.querySelectorAll('.aircraft-marker').length === 4";
  ASSERT_TRUE(browser->wait_for(all_drawn, kPageWait))
      << text_in(browser->evaluate("document.body.innerHTML"));
  EXPECT_EQ(number_in(browser->evaluate("document.querySelectorAll('path.trail-4ca004').length")), 0);
  EXPECT_EQ(number_in(browser->evaluate("document.querySelectorAll('.aircraft-marker').length")), 4);
  // Climbing 1500 ft a step, each trail changes colour along its way.
  for (const std::uint32_t address : kMovingAircraft) {
    const std::optional<support::json_value> colours = browser->evaluate(
        "[...new Set([...document.querySelectorAll('path.trail-" + hex_of(address) +
        "')].map((p) => p.getAttribute('stroke')))]");
    ASSERT_TRUE(colours.has_value());
    EXPECT_GE(colours->items.size(), 3U) << hex_of(address);
  }
  // Each trail ends at its aircraft's marker, where the map places the last point.
  for (const std::uint32_t address : kMovingAircraft) {
    const std::string hex = hex_of(address);
    const std::vector<support::json_value>& points = (*trail_in(*trails, hex))["points"].items;
    const std::string last = "[" + std::to_string(points.back().items[0].number) + ", " +
                             std::to_string(points.back().items[1].number) + "]";
    const std::optional<support::json_value> offsets = browser->evaluate(
        "(() => { const map = document.getElementById('map').getBoundingClientRect();"
        " const at = state.map.latLngToContainerPoint(" + last + ");"
        " const x = map.left + at.x, y = map.top + at.y;"
        " const marker = [...document.querySelectorAll('.aircraft-marker')].find("
        "   (m) => m.textContent === '" + upper_hex_of(address) + "').getBoundingClientRect();"
        " const trail = [...document.querySelectorAll('path.trail-" + hex + "')].map("
        "   (p) => p.getBoundingClientRect());"
        " const near = trail.some((r) => x >= r.left - 3 && x <= r.right + 3 && y >= r.top - 3 && y <= r.bottom + 3);"
        " return [Math.hypot(marker.left + marker.width / 2 - x, marker.top + marker.height / 2 - y), near]; })()");
    ASSERT_TRUE(offsets.has_value() && offsets->items.size() == 2) << hex;
    EXPECT_LT(offsets->items[0].number, 3) << hex << ": the marker is off its position";
    EXPECT_TRUE(offsets->items[1].flag) << hex << ": the trail does not reach the last position";
  }
  keep_screenshot(*browser, "map_trails.png");
}

TEST_F(page_in_browser, shows_range_rings_and_a_grid_when_the_tiles_cannot_load) {
  // A local tile server that is down: nothing listens on the port.
  const std::string tiles =
      "http://127.0.0.1:" + std::to_string(support::free_tcp_port()) + "/tiles/{z}/{x}/{y}.png";
  ASSERT_TRUE(start("52.3000", "4.7600", "map_tiles = " + tiles + "\n")) << dir.read_file("beast.log");
  const std::optional<support::json_value> map = support::parse_json(get("/data/map.json").body);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ((*map)["tiles"].text, tiles);
  EXPECT_NEAR((*map)["home"]["lat"].number, 52.3, 0.00001);
  EXPECT_NEAR((*map)["home"]["lon"].number, 4.76, 0.00001);

  auto browser = open_page(kDesktop);
  ASSERT_TRUE(browser->ready());
  ASSERT_TRUE(browser->wait_for("document.querySelectorAll('path.range-ring').length === 7", kPageWait))
      << text_in(browser->evaluate("document.body.innerHTML"));
  // Rings every 50 NM, labelled, around home: the 50 NM ring spans 100 NM, 100 /
  // 60 degrees of latitude, which on screen is its height.
  EXPECT_EQ(text_in(browser->evaluate(
                "[...document.querySelectorAll('.ring-label')].map((l) => l.textContent).join(',')")),
            "50 NM,100 NM,150 NM,200 NM,250 NM,300 NM,350 NM");
  const double ring_height = number_in(browser->evaluate(
      "document.querySelector('path.range-ring').getBoundingClientRect().height"));
  const double span_height = number_in(browser->evaluate(
      "state.map.latLngToContainerPoint([52.3 - 50 / 60, 4.76]).y - "
      "state.map.latLngToContainerPoint([52.3 + 50 / 60, 4.76]).y"));
  EXPECT_GT(ring_height, 50);
  EXPECT_NEAR(ring_height, span_height, span_height * 0.03);
  // Grid lines both ways across the view.
  EXPECT_GE(number_in(browser->evaluate("document.querySelectorAll('path.grid-line').length")), 6);
  // Drawn under the tiles, which were asked of the configured server.
  EXPECT_LT(number_in(browser->evaluate(
                "Number(getComputedStyle(document.querySelector('.leaflet-bearings-pane')).zIndex)")),
            number_in(browser->evaluate(
                "Number(getComputedStyle(document.querySelector('.leaflet-tile-pane')).zIndex)")));
  const std::optional<support::json_value> sources =
      browser->evaluate("[...document.querySelectorAll('.leaflet-tile-pane img')].map((i) => i.src)");
  ASSERT_TRUE(sources.has_value());
  EXPECT_FALSE(sources->items.empty());
  const std::string prefix = tiles.substr(0, tiles.find("{z}"));
  for (const support::json_value& source : sources->items) {
    EXPECT_EQ(source.text.rfind(prefix, 0), 0U) << source.text;
  }
  keep_screenshot(*browser, "map_offline.png");
}

TEST_F(page_in_browser, an_empty_map_tiles_asks_no_tile_server_and_keeps_the_bearings) {
  ASSERT_TRUE(start("52.3000", "4.7600", "map_tiles =\n")) << dir.read_file("beast.log");
  EXPECT_EQ(get("/data/map.json").body, R"({"tiles":"","home":{"lat":52.30000,"lon":4.76000}})");
  auto browser = open_page(kDesktop);
  ASSERT_TRUE(browser->ready());
  ASSERT_TRUE(browser->wait_for("document.querySelectorAll('path.range-ring').length === 7", kPageWait));
  EXPECT_GE(number_in(browser->evaluate("document.querySelectorAll('path.grid-line').length")), 6);
  EXPECT_EQ(number_in(browser->evaluate("document.querySelectorAll('.leaflet-tile-pane img').length")), 0);
}

TEST_F(page_in_browser, on_a_phone_the_map_is_above_the_table_and_nothing_overflows_sideways) {
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  ASSERT_TRUE(line.write(kIdentification + kAllCall + kVelocity + kPositionPair + full_aircraft_frames()));
  ASSERT_TRUE(support::wait_until(
      [&] {
        const auto json = aircraft_json();
        return json && (*json)["aircraft"].items.size() == 5;
      },
      kWebWait));

  auto browser = open_page(kPhone);
  ASSERT_TRUE(browser->ready());
  ASSERT_TRUE(browser->wait_for("document.querySelectorAll('#aircraft tbody tr').length === 5", kPageWait));
  const std::optional<support::json_value> layout = browser->evaluate(R"((() => {
      const map = document.getElementById('map').getBoundingClientRect();
      const table = document.getElementById('aircraft').getBoundingClientRect();
      return { width: window.innerWidth, page: document.documentElement.scrollWidth,
               side: document.getElementById('side').scrollWidth,
               sideBox: document.getElementById('side').clientWidth,
               mapLeft: map.left, mapWidth: map.width, mapHeight: map.height, mapBottom: map.bottom,
               tableTop: table.top, tableLeft: table.left, tableRight: table.right };
    })())");
  ASSERT_TRUE(layout.has_value());
  const support::json_value& at = *layout;
  EXPECT_EQ(at["width"].number, 390);
  // The map across the screen, a good part of its height...
  EXPECT_EQ(at["mapLeft"].number, 0);
  EXPECT_EQ(at["mapWidth"].number, 390);
  EXPECT_GE(at["mapHeight"].number, 240);
  // ...the table below it...
  EXPECT_GE(at["tableTop"].number, at["mapBottom"].number);
  // ...and nothing wider than the screen.
  EXPECT_LE(at["page"].number, 390);
  EXPECT_LE(at["side"].number, at["sideBox"].number);
  EXPECT_GE(at["tableLeft"].number, 0);
  EXPECT_LE(at["tableRight"].number, 390);
  // The cells shown hold their whole text: the callsign and altitude read in full.
  EXPECT_EQ(text_in(browser->evaluate(
                "[...document.querySelectorAll('#aircraft td')].filter((c) => c.offsetParent && "
                "c.scrollWidth > c.clientWidth).map((c) => c.textContent).join(',')")),
            "");
  EXPECT_EQ(number_in(browser->evaluate("document.querySelectorAll('.aircraft-marker').length")), 2);
  keep_screenshot(*browser, "map_phone.png");
}

TEST_F(page_in_browser, a_click_on_a_row_or_a_marker_selects_the_aircraft_and_shows_its_details) {
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  ASSERT_TRUE(line.write(kIdentification + kPositionPair + full_aircraft_frames()));
  std::optional<support::json_value> json;
  ASSERT_TRUE(support::wait_until(
      [&] {
        json = aircraft_json();
        if (!json) return false;
        for (const support::json_value& plane : (*json)["aircraft"].items) {
          if (plane["hex"].text == "4ca7b2") return plane.has("squawk") && plane.has("lat");
        }
        return false;
      },
      kWebWait));
  char position[64] = "";
  double messages = 0;
  for (const support::json_value& plane : (*json)["aircraft"].items) {
    if (plane["hex"].text != "4ca7b2") continue;
    std::snprintf(position, sizeof position, "%.5f, %.5f", plane["lat"].number, plane["lon"].number);
    messages = plane["messages"].number;
  }

  auto browser = open_page(kDesktop);
  ASSERT_TRUE(browser->ready());
  ASSERT_TRUE(browser->wait_for("document.querySelector('tr[data-hex=\"4ca7b2\"]')", kPageWait));
  EXPECT_EQ(text_in(browser->evaluate("String(document.getElementById('details').hidden)")), "true");
  const std::optional<support::json_value> row = browser->evaluate(
      "(() => { const r = document.querySelector('tr[data-hex=\"4ca7b2\"]').getBoundingClientRect();"
      " return [r.left + r.width / 2, r.top + r.height / 2]; })()");
  ASSERT_TRUE(row.has_value() && row->items.size() == 2);
  ASSERT_TRUE(browser->click(row->items[0].number, row->items[1].number));
  ASSERT_TRUE(browser->wait_for("!document.getElementById('details').hidden", kPageWait));

  const std::string details =
      "Object.fromEntries([...document.querySelectorAll('#details dd')].map("
      "(d) => [d.dataset.field, d.textContent]))";
  std::optional<support::json_value> shown = browser->evaluate(details);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(text_in(browser->evaluate("document.getElementById('details-name').textContent")),
            "EIN12AB");
  struct field {
    const char* name;
    std::string text;
  } const expected[] = {
      {"flight", "EIN12AB"},   {"hex", "4CA7B2"},   {"alt_baro", "37000 ft"},
      {"gs", "500 kt"},        {"track", "37 °"},   {"squawk", "1234"},
      {"position", position},  {"messages", std::to_string(static_cast<int>(messages))},
  };
  for (const field& want : expected) EXPECT_EQ((*shown)[want.name].text, want.text) << want.name;
  EXPECT_NE((*shown)["seen"].text.find(" s ago"), std::string::npos) << (*shown)["seen"].text;
  EXPECT_EQ(text_in(browser->evaluate("document.querySelector('tr.selected').dataset.hex")), "4ca7b2");
  keep_screenshot(*browser, "map_selected.png");
  EXPECT_EQ(number_in(browser->evaluate("document.querySelectorAll('.aircraft-marker.selected').length")), 1);

  // A click on the other aircraft's marker selects it instead.
  const std::optional<support::json_value> marker = browser->evaluate(
      "(() => { const m = [...document.querySelectorAll('.aircraft-marker')].find("
      "(e) => e.textContent === '40621D').getBoundingClientRect();"
      " return [m.left + m.width / 2, m.top + m.height / 2]; })()");
  ASSERT_TRUE(marker.has_value() && marker->items.size() == 2);
  ASSERT_TRUE(browser->click(marker->items[0].number, marker->items[1].number));
  ASSERT_TRUE(browser->wait_for(
      "document.querySelector('#details dd[data-field=\"hex\"]').textContent === '40621D'", kPageWait));
  shown = browser->evaluate(details);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ((*shown)["flight"].text, "–");
  EXPECT_EQ((*shown)["alt_baro"].text, "38000 ft");
  EXPECT_EQ((*shown)["squawk"].text, "–");
  EXPECT_EQ(text_in(browser->evaluate("document.querySelector('tr.selected').dataset.hex")), "40621d");
}

}  // namespace
