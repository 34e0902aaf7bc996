// The typed settings made from a validated beast.cfg: what every part of the
// feeder is handed at start-up.

#include "base/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/config.h"
#include "base/log.h"
#include "support/config_text.h"
#include "support/temp_dir.h"

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  // The loaded config is global state, so it is cleared before each test and again after it, and
  // the log is reset when a test ends.
  void SetUp() override { config_clear(); }
  void TearDown() override {
    config_clear();
    log_reset();
  }

  // The settings of a file that loads and validates.
  feeder_settings settings_of(const std::string& text) {
    // Load and validate use EXPECT, not ASSERT, so settings_from_config still runs after a
    // failure, and the test's own checks then show which values went wrong.
    dir_.write_file("beast.cfg", text);
    EXPECT_TRUE(config_load(dir_.file("beast.cfg").c_str()));
    EXPECT_TRUE(config_validate());
    return settings_from_config(config());
  }

  // The fixture holds its own temporary directory, and the test's beast.cfg is written into it.
  support::temp_dir dir_;
};

TEST_F(SettingsTest, EveryKeyBecomesATypedValue) {
  // Every key carries a value here, so each typed field can be checked against the text it came
  // from.
  const feeder_settings settings = settings_of(
      "log_level = 5\nlog_name = sys.log\nlog_debug = yes\nquv_udp_ip = 127.0.0.1\n"
      "tarvo_name = STN1\ntarvo_login = user\ntarvo_password = secret\nquv_udp_port = 2000\n"
      "adsb_log_name = logs//frames.log\nsbs_out = true\nsbs_port = 65535\n"
      "home_lat = 52.2297\nhome_lon = 21.0122\nbaudrate = 3000000\n"
      "stats_file = beastfeed.prom\nhttp_port = 8080\nhttp_bind = 127.0.0.1\n"
      "map_tiles = http://tiles.local/{z}/{x}/{y}.png\n"
      "beast_connect = hub.example:30004, [::1]:30005\n");
  EXPECT_EQ(settings.log_level, 5);
  EXPECT_EQ(settings.log_name, "sys.log");
  EXPECT_TRUE(settings.log_debug);
  EXPECT_EQ(settings.relay_address, "127.0.0.1");
  EXPECT_EQ(settings.relay_port, 2000);
  EXPECT_EQ(settings.station_name, "STN1");
  EXPECT_EQ(settings.station_login, "user");
  EXPECT_EQ(settings.station_password, "secret");
  // The doubled slash of "logs//frames.log" comes out as a single one.
  EXPECT_EQ(settings.frame_log_name, "logs/frames.log");
  EXPECT_TRUE(settings.sbs_out);
  EXPECT_EQ(settings.sbs_port, 65535);
  // Comparing with a float literal needs the stored coordinate to equal that float exactly, not
  // just come near it.
  EXPECT_EQ(settings.home.lat, 52.2297f);
  EXPECT_EQ(settings.home.lon, 21.0122f);
  EXPECT_EQ(settings.baudrate, 3000000);
  EXPECT_EQ(settings.stats_file, "beastfeed.prom");
  EXPECT_EQ(settings.http_port, 8080);
  EXPECT_EQ(settings.http_bind, "127.0.0.1");
  EXPECT_EQ(settings.map_tiles, "http://tiles.local/{z}/{x}/{y}.png");
  // The push host list is kept as one text, with the comma and the space still in it.
  EXPECT_EQ(settings.beast_connect, "hub.example:30004, [::1]:30005");
}

TEST_F(SettingsTest, AbsentAndEmptyKeysLeaveNoValue) {
  const feeder_settings settings =
      settings_of(support::kMinimalConfig + "http_bind =\nmap_tiles =\n");
  EXPECT_EQ(settings.log_name, "beast.log");
  EXPECT_FALSE(settings.log_debug);
  EXPECT_EQ(settings.relay_address, std::nullopt);
  EXPECT_EQ(settings.relay_port, 9742);
  EXPECT_EQ(settings.station_name, std::nullopt);
  EXPECT_EQ(settings.station_login, std::nullopt);
  EXPECT_EQ(settings.station_password, std::nullopt);
  EXPECT_EQ(settings.frame_log_name, std::nullopt);
  EXPECT_FALSE(settings.sbs_out);
  EXPECT_EQ(settings.sbs_port, 30003);
  EXPECT_EQ(settings.stats_file, std::nullopt);
  // An absent http_port gives 0.
  EXPECT_EQ(settings.http_port, 0);
  EXPECT_EQ(settings.http_bind, std::nullopt);
  EXPECT_EQ(settings.beast_connect, std::nullopt);
  // For map_tiles an empty value gives no value, while leaving the key out gives the public tiles,
  // as the next test shows.
  EXPECT_EQ(settings.map_tiles, std::nullopt);
}

TEST_F(SettingsTest, TheMapShowsThePublicTilesUnlessToldOtherwise) {
  const feeder_settings settings = settings_of(support::kMinimalConfig);
  EXPECT_EQ(settings.map_tiles, "https://tile.openstreetmap.org/{z}/{x}/{y}.png");
}

struct home_case {
  const char* lat_text;
  const char* lon_text;
  float lat;
  float lon;
};

// The parameterised suite inherits SettingsTest, so each table row also gets a cleared config and
// a fresh directory.
class SettingsHome : public SettingsTest, public ::testing::WithParamInterface<home_case> {};

// The leading number of each coordinate counts; a text without one is 0.
TEST_P(SettingsHome, IsTheLeadingNumberOfEachText) {
  const home_case& c = GetParam();
  // The file holds only the two coordinates, a baudrate and empty station keys.
  const feeder_settings settings =
      settings_of(std::string("home_lat = ") + c.lat_text + "\nhome_lon = " + c.lon_text +
                  "\nbaudrate = 115200\ntarvo_name =\ntarvo_login =\ntarvo_password =\n");
  EXPECT_EQ(settings.home.lat, c.lat);
  EXPECT_EQ(settings.home.lon, c.lon);
}

// "52.5 N" gives 52.5 and "13.4abc" gives 13.4, since text after the leading number is dropped,
// and "north" and "east." give 0.
INSTANTIATE_TEST_SUITE_P(Table, SettingsHome,
                         ::testing::Values(home_case{"52.2297", "21.0122", 52.2297f, 21.0122f},
                                           home_case{"-33.8688", "151.2093", -33.8688f, 151.2093f},
                                           home_case{"north", "east.", 0.0f, 0.0f},
                                           home_case{"52.5 N", "13.4abc", 52.5f, 13.4f}));

}  // namespace
