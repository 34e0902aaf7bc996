// The trails the page draws, as /data/trails.json gives them: one point per
// interval plus the latest position, an hour kept, aircraft that left the table
// forgotten.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/json.h"
#include "web/trails.h"
#include "web/trails_json.h"

namespace {

using namespace std::chrono_literals;
using support::json_value;

constexpr std::time_t kStart = 1'800'000'000;
constexpr std::uint32_t kMoving = 0x40621D;
constexpr std::uint32_t kOther = 0x3C6DD1;

// An aircraft heading north 0.01 degrees per 10 s from 52 N, 4 E, climbing.
trail_sighting moving_at(std::time_t time) {
  const auto step = static_cast<float>(time - kStart) / 10.0f;
  trail_sighting sighting;
  sighting.icao = kMoving;
  sighting.where = geo_point{52.0f + 0.01f * step, 4.0f};
  sighting.time = time;
  sighting.altitude = 10000 + static_cast<std::int32_t>(step) * 100;
  return sighting;
}

json_value trails_json(const trail_store& trails, std::time_t now) {
  const std::optional<json_value> json = support::parse_json(render_trails_json(trails, now));
  EXPECT_TRUE(json.has_value());
  return json.value_or(json_value{});
}

const json_value* trail_of(const json_value& json, const std::string& hex) {
  for (const json_value& trail : json["trails"].items) {
    if (trail["hex"].text == hex) return &trail;
  }
  return nullptr;
}

TEST(trails, keep_one_point_per_interval_and_the_latest_for_an_hour) {
  trail_store trails(30s);
  std::time_t now = kStart;
  // Two hours of positions every 10 seconds, sampled every second.
  for (; now <= kStart + 7200 + 5; ++now) {
    std::vector<trail_sighting> table{moving_at(now - (now - kStart) % 10)};
    trails.sample(table, now);
  }
  --now;
  const json_value json = trails_json(trails, now);
  EXPECT_EQ(json["now"].number, static_cast<double>(now));
  EXPECT_EQ(json["interval"].number, 30);
  ASSERT_EQ(json["trails"].items.size(), 1U);
  const json_value* trail = trail_of(json, "40621d");
  ASSERT_NE(trail, nullptr);
  const std::vector<json_value>& points = (*trail)["points"].items;
  // An hour at one point per 30 s, and the latest.
  ASSERT_GE(points.size(), 120U);
  ASSERT_LE(points.size(), 122U);
  for (std::size_t i = 0; i < points.size(); ++i) {
    ASSERT_EQ(points[i].items.size(), 4U);
    const double time = points[i].items[3].number;
    EXPECT_GT(time, static_cast<double>(now - 3600)) << i;
    if (i + 1 < points.size() - 1) {
      EXPECT_GE(points[i + 1].items[3].number - time, 30) << i;
    }
  }
  // The latest position is the last point, with its altitude.
  const trail_sighting latest = moving_at(kStart + 7200);
  const json_value& last = points.back();
  EXPECT_NEAR(last.items[0].number, static_cast<double>(latest.where->lat), 0.00001);
  EXPECT_NEAR(last.items[1].number, 4.0, 0.00001);
  EXPECT_EQ(last.items[2].number, *latest.altitude);
  EXPECT_EQ(last.items[3].number, static_cast<double>(kStart + 7200));
}

TEST(trails, the_latest_position_moves_until_an_interval_has_passed) {
  trail_store trails(30s);
  struct step {
    std::time_t offset;      // the position's time after kStart
    std::size_t points;      // points in the trail after it
  } const steps[] = {{0, 1}, {10, 2}, {20, 2}, {29, 2}, {30, 2}, {40, 3}, {50, 3}, {70, 3}, {80, 4}};
  for (const step& next : steps) {
    const std::time_t time = kStart + next.offset;
    trails.sample({moving_at(time)}, time);
    const json_value json = trails_json(trails, time);
    const json_value* trail = trail_of(json, "40621d");
    ASSERT_NE(trail, nullptr);
    const std::vector<json_value>& points = (*trail)["points"].items;
    EXPECT_EQ(points.size(), next.points) << "after " << next.offset << " s";
    EXPECT_EQ(points.back().items[3].number, static_cast<double>(time));
  }
  // The same position sampled again adds nothing.
  trails.sample({moving_at(kStart + 80)}, kStart + 85);
  EXPECT_EQ((*trail_of(trails_json(trails, kStart + 85), "40621d"))["points"].items.size(), 4U);
}

TEST(trails, aircraft_without_a_position_or_gone_from_the_table_have_none) {
  trail_store trails(30s);
  trail_sighting other;
  other.icao = kOther;
  other.where = geo_point{51.5f, 359.5f};  // west of Greenwich, as CPR gives it
  other.time = kStart;
  trail_sighting silent;
  silent.icao = 0x4840D6;
  trails.sample({moving_at(kStart), other, silent}, kStart);
  json_value json = trails_json(trails, kStart);
  EXPECT_EQ(json["trails"].items.size(), 2U);
  const json_value* west = trail_of(json, "3c6dd1");
  ASSERT_NE(west, nullptr);
  const json_value& point = (*west)["points"].items.at(0);
  EXPECT_NEAR(point.items[1].number, -0.5, 0.00001);
  EXPECT_EQ(point.items[2].type, json_value::kind::null);  // no altitude heard
  EXPECT_EQ(trail_of(json, "4840d6"), nullptr);

  // 3C6DD1 expired from the table.
  trails.sample({moving_at(kStart + 10), silent}, kStart + 10);
  json = trails_json(trails, kStart + 10);
  EXPECT_EQ(json["trails"].items.size(), 1U);
  EXPECT_EQ(trail_of(json, "3c6dd1"), nullptr);
  EXPECT_NE(trail_of(json, "40621d"), nullptr);

  // An aircraft whose last position is older than the window keeps no trail.
  trails.sample({moving_at(kStart + 10)}, kStart + 10 + 3600);
  EXPECT_TRUE(trails_json(trails, kStart + 3610)["trails"].items.empty());
}

}  // namespace
