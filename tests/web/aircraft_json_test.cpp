// aircraft.json as a map front end reads it: exact text for known and unknown
// values, and the identity code as the four digits a pilot sets.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "support/json.h"
#include "web/aircraft_json.h"
#include "web/json_writer.h"

namespace {

// Fixed clock for every view here; it renders as 1800000100.0, and each age written below (seen,
// seen_pos) is kNow less the stored time.
constexpr std::time_t kNow = 1'800'000'100;

// Identity field bits: C1 A1 C2 A2 C4 A4 X B1 D1 B2 D2 B4 D4 (bit 12 to bit 0).
constexpr std::int32_t kA1 = 1 << 11, kA2 = 1 << 9, kA4 = 1 << 7;
// Each squawk digit is its three pulses weighted 4, 2 and 1; bit 6 (X) belongs to no digit, and no
// case here sets it.
constexpr std::int32_t kB1 = 1 << 5, kB2 = 1 << 3, kB4 = 1 << 1;
constexpr std::int32_t kC1 = 1 << 12, kC2 = 1 << 10, kC4 = 1 << 8;
constexpr std::int32_t kD1 = 1 << 4, kD2 = 1 << 2, kD4 = 1 << 0;

aircraft_state known_aircraft() {
  aircraft_state plane;
  plane.icao = 0x4840D6;
  std::strcpy(plane.callsign.data(), "KLM1023");
  // Held as raw pulse bits, not as decimal: 128+512+2048+2+8+32 = 0xAAA, which squawk_digits turns
  // into "7700".
  plane.squawk = kA4 | kA2 | kA1 | kB4 | kB2 | kB1;  // 7700
  // Western longitudes are decoded above 180.
  plane.position = timed_position{{52.25f, 356.5f}, kNow - 5};
  plane.altitude = 38000;
  plane.track = 123.4;
  plane.speed = 420.0;
  plane.last_seen = kNow - 2;
  plane.messages = 17;
  plane.adsb = true;
  plane.baro_rate = -1216;
  // Written as the two hex digits "A3".
  plane.category = 0xA3;
  // Levels of 0 are skipped; the mean of 64 and 128 is 96: 20 log10(96/255).
  for (const std::uint8_t level : {64, 0, 128}) plane.note_signal(level);
  return plane;
}

TEST(aircraft_json, known_values_are_written_and_unknown_ones_left_out) {
  table_view table;
  table.now = kNow;
  table.messages = 42;
  table.aircraft.push_back(known_aircraft());
  aircraft_state heard_only;
  heard_only.icao = 0x0000AB;
  heard_only.last_seen = kNow;
  heard_only.messages = 1;
  table.aircraft.push_back(heard_only);

  // Keys come in a fixed order. hex is six lower-case digits with leading zeros, so 0x0000AB gives
  // "0000ab". A longitude of 356.5 comes out as -3.5. seen_pos 5.0 and seen 2.0 are kNow less the
  // stored times. The aircraft with only an address and counters gets type "mode_s" and nothing
  // but seen and messages.
  EXPECT_EQ(render_aircraft_json(table),
            "{\"now\":1800000100.0,\"messages\":42,\"aircraft\":["
            "{\"hex\":\"4840d6\",\"type\":\"adsb_icao\",\"flight\":\"KLM1023\","
            "\"alt_baro\":38000,\"gs\":420.0,\"track\":123.4,\"baro_rate\":-1216,"
            "\"squawk\":\"7700\",\"category\":\"A3\",\"lat\":52.250000,\"lon\":-3.500000,"
            "\"seen_pos\":5.0,\"seen\":2.0,\"messages\":17,\"rssi\":-8.5},"
            "{\"hex\":\"0000ab\",\"type\":\"mode_s\",\"seen\":0.0,\"messages\":1}]}");
}

TEST(aircraft_json, a_position_with_one_coordinate_still_unknown_is_left_out_but_aged) {
  table_view table;
  table.now = kNow;
  aircraft_state plane;
  plane.icao = 0x4840D6;
  plane.last_seen = kNow;
  // A latitude of 0 counts as not yet decoded, so the expected text drops lat and lon yet keeps
  // seen_pos 3.0 from the position's time.
  plane.position = timed_position{{0.0f, 4.5f}, kNow - 3};
  plane.messages = 2;
  table.aircraft.push_back(plane);
  EXPECT_EQ(render_aircraft_json(table),
            "{\"now\":1800000100.0,\"messages\":0,\"aircraft\":["
            "{\"hex\":\"4840d6\",\"type\":\"mode_s\",\"seen_pos\":3.0,\"seen\":0.0,"
            "\"messages\":2}]}");
}

TEST(aircraft_json, an_empty_table_is_an_empty_list) {
  table_view table;
  table.now = kNow;
  EXPECT_EQ(render_aircraft_json(table), "{\"now\":1800000100.0,\"messages\":0,\"aircraft\":[]}");
}

TEST(aircraft_json, callsigns_off_the_air_stay_valid_json) {
  table_view table;
  table.now = kNow;
  aircraft_state plane = known_aircraft();
  // A quote, a backslash and two control bytes (0x01, 0x7f) have to come out escaped, or the parse
  // below fails.
  std::strcpy(plane.callsign.data(), "A\"B\\C\x01\x7f");
  table.aircraft.push_back(plane);
  const auto parsed = support::parse_json(render_aircraft_json(table));
  ASSERT_TRUE(parsed.has_value());
  // Parsing gives back the same bytes, so the escaping loses nothing.
  EXPECT_EQ((*parsed)["aircraft"].items.at(0)["flight"].text, "A\"B\\C\x01\x7f");
}

TEST(aircraft_json, squawk_digits_follow_the_pulse_positions) {
  struct {
    std::int32_t identity;
    const char* digits;
  } const cases[] = {
      {kA4 | kA2 | kA1 | kB4 | kB2 | kB1, "7700"},
      {kA1 | kB2, "1200"},
      {kA4 | kA2 | kA1 | kB4 | kC1 | kD4 | kD2, "7416"},
      {kD1, "0001"},
      {kC4 | kC2, "0060"},
      {kA1 | kB1 | kC1 | kD1, "1111"},
      {kA4 | kA2 | kA1 | kB4 | kB2 | kB1 | kC4 | kC2 | kC1 | kD4 | kD2 | kD1, "7777"},
  };
  // The identity goes into the failure message, so a failing case can be told from the others.
  for (const auto& example : cases) {
    EXPECT_EQ(squawk_digits(example.identity), example.digits) << example.identity;
  }
}

TEST(aircraft_json, numbers_that_are_not_finite_are_written_as_null) {
  std::string text;
  json_writer json(text);
  json.begin_array();
  json.number(std::numeric_limits<double>::infinity(), 1);
  json.number(-2.25, 1);
  json.end_array();
  // Infinity becomes null; the second argument is the count of decimals, so -2.25 is written -2.2.
  EXPECT_EQ(text, "[null,-2.2]");
}

}  // namespace
