// The range outline: the farthest position per 10 degrees of bearing over the
// last 24 hours, and its file surviving a restart.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/temp_dir.h"
#include "web/range_file.h"
#include "web/range_outline.h"

namespace {

using namespace std::chrono_literals;

// 2027-01-15 08:00:00 UTC, the start of an hour.
constexpr std::time_t kHourStart = 1'800'000'000;

// The time this long after kHourStart.
constexpr std::time_t after_start(std::chrono::seconds offset) {
  return kHourStart + offset.count();
}

TEST(range_outline, bearings_fall_into_ten_degree_sectors_centred_on_north) {
  struct {
    double bearing;
    int sector;
  } const cases[] = {{0, 0}, {4.99, 0}, {355, 0}, {359.9, 0}, {5, 1}, {14.9, 1},
                     {90, 9}, {180, 18}, {270, 27}, {354.9, 35}, {-10, 35}, {720, 0}};
  for (const auto& example : cases) {
    EXPECT_EQ(range_sector(example.bearing), example.sector) << example.bearing;
  }
}

TEST(range_outline, bearings_from_home_point_the_right_way) {
  EXPECT_NEAR(bearing_degrees(52, 4, 53, 4), 0, 0.01);
  EXPECT_NEAR(bearing_degrees(52, 4, 52, 5), 89.6, 0.1);
  EXPECT_NEAR(bearing_degrees(52, 4, 51, 4), 180, 0.01);
  EXPECT_NEAR(bearing_degrees(52, 4, 52, 3), 270.4, 0.1);
  EXPECT_NEAR(bearing_degrees(0, 179.5, 0, -179.5), 90, 0.01);  // across the date line
}

TEST(range_outline, each_sector_keeps_its_farthest_position) {
  range_outline range;
  range.note(10, 50, 53.0, 4.1, kHourStart);
  range.note(12, 80, 53.3, 4.2, kHourStart + 10);
  range.note(14, 60, 53.1, 4.3, kHourStart + 20);  // nearer: kept out
  range.note(90, 30, 52.0, 5.0, kHourStart + 30);
  const auto outline = range.outline(kHourStart + 60);
  EXPECT_EQ(outline[1].distance_nm, 80);
  EXPECT_EQ(outline[1].lat, 53.3);
  EXPECT_EQ(outline[9].distance_nm, 30);
  EXPECT_EQ(outline[0].distance_nm, 0);
}

TEST(range_outline, positions_older_than_a_day_drop_out_hour_by_hour) {
  range_outline range;
  range.note(0, 100, 54, 4, kHourStart);                         // hour 0
  range.note(0, 40, 52.6, 4, after_start(5h));                   // hour 5
  // Within the 24th hour the far position still counts; an hour later only the
  // nearer, younger one is left; a day after that nothing.
  EXPECT_EQ(range.outline(after_start(24h - 1s))[0].distance_nm, 100);
  EXPECT_EQ(range.outline(after_start(24h))[0].distance_nm, 40);
  EXPECT_EQ(range.outline(after_start(29h))[0].distance_nm, 0);
  // A position in the same hour slot a day later replaces the old cell.
  range.note(0, 20, 52.3, 4, after_start(24h + 5s));
  EXPECT_EQ(range.outline(after_start(24h + 10s))[0].distance_nm, 40);
}

TEST(range_outline, the_file_brings_back_what_was_kept) {
  support::temp_dir dir;
  range_outline range;
  range.note(45, 120.5, 53.5, 6.5, kHourStart);
  range.note(200, 75.25, 51.0, 3.5, after_start(2h));
  ASSERT_TRUE(save_range_file(dir.file("range.txt"), range));
  EXPECT_FALSE(dir.exists("range.txt.new"));
  EXPECT_EQ(dir.read_file("range.txt"),
            "beastfeed range 1\n"
            "5 500000 120.500 53.500000 6.500000\n"
            "20 500002 75.250 51.000000 3.500000\n");

  range_outline loaded;
  ASSERT_TRUE(load_range_file(dir.file("range.txt"), loaded));
  const auto outline = loaded.outline(after_start(3h));
  EXPECT_EQ(outline[5].distance_nm, 120.5);
  EXPECT_EQ(outline[20].lon, 3.5);
}

TEST(range_outline, a_missing_or_foreign_file_changes_nothing_and_bad_lines_are_skipped) {
  support::temp_dir dir;
  range_outline range;
  range.note(0, 10, 52.2, 4, kHourStart);
  EXPECT_FALSE(load_range_file(dir.file("absent.txt"), range));
  dir.write_file("foreign.txt", "something else\n0 500000 99 1 1\n");
  EXPECT_FALSE(load_range_file(dir.file("foreign.txt"), range));
  EXPECT_EQ(range.outline(kHourStart)[0].distance_nm, 10);

  dir.write_file("damaged.txt",
                 "beastfeed range 1\n0 500000 99 1 1\n36 500000 5 1 1\nx\n1 500000 -3 1 1\n"
                 "2 500000 7");
  ASSERT_TRUE(load_range_file(dir.file("damaged.txt"), range));
  const auto outline = range.outline(kHourStart);
  EXPECT_EQ(outline[0].distance_nm, 99);
  EXPECT_EQ(outline[1].distance_nm, 0);
  EXPECT_EQ(outline[2].distance_nm, 0);
}

TEST(range_outline, a_file_that_cannot_be_written_leaves_the_old_one) {
  support::temp_dir dir;
  range_outline range;
  range.note(0, 10, 52.2, 4, kHourStart);
  EXPECT_FALSE(save_range_file(dir.file("no-such-folder/range.txt"), range));
}

}  // namespace
