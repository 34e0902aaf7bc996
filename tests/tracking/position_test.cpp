// The tracking stage's position rules, from decoded CPR halves to fixes: pairing
// within the window, zone agreement, the range from home, surface references.

#include "tracking/aircraft_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/squitter_test_support.h"

namespace {

using namespace squitter_test;

// Tests how the tracker turns airborne and surface CPR position halves into fixes. The helpers
// wrap raw even or odd fields in a decoded frame, pass it through tracker.take_in and read back
// the fix the tracker wrote into that frame. Each half is stamped with the pinned clock, so
// clock_pin decides the gap between the two halves of a pair. The tracker keeps stored halves and
// the home between calls, so looped cases clear the table and re-pin the clock before each case.
// The cases cover the ten-second pair window, zero raw fields, zone agreement, the 350 NM range
// from home, and the reference a surface fix is resolved against.
constexpr std::uint32_t kIcao = 0x40621D;

// Formats with five decimals so results compare with the five-decimal published strings; for
// example 52.2572021484375f prints as "52.25720".
std::string fixed5(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%1.5f", static_cast<double>(value));
  return text;
}

class PositionTest : public decoder_test {
 protected:
  // An airborne position message of this aircraft with these CPR fields, taken in
  // by the tracker; the fix it resolved.
  position_result decode_position(std::uint32_t icao, int parity, std::uint32_t lat,
                                  std::uint32_t lon) {
    // take_in resolves the position inside the variant, so the fix is read back from the same
    // variant after the call.
    decoded_frame decoded = airborne_position{icao, 0, {parity, lat, lon}, {}};
    tracker.take_in(decoded);
    return std::get<airborne_position>(decoded).fix;
  }
  position_result decode_surface_position(std::uint32_t icao, int parity, std::uint32_t lat,
                                          std::uint32_t lon) {
    // As above, the fix is read back from the surface variant that take_in filled in.
    decoded_frame decoded = surface_position{{icao, 6, 0, 0}, {parity, lat, lon}, {}};
    tracker.take_in(decoded);
    return std::get<surface_position>(decoded).fix;
  }
  // Dereferences the tracker's home, so a home must be set first; the result is the tracker's own
  // distance, which lets tests compare it exactly with refused distances.
  float distance_nm(float lat, float lon) const { return tracker.home()->distance_nm({lat, lon}); }
  // Home due south of the first example's position, `nm` nautical miles away.
  void home_south_of_example(double nm) {
    // Converts arc length to degrees along a meridian: nm divided by an earth radius of 3440.07 NM
    // gives radians, then times 180/pi. For example 351 NM gives about 5.846 degrees.
    const double degrees = nm / 3440.07 * 180.0 / 3.141592653589793;
    // The latitude is the exact even-last fix of the first example and the longitude is unchanged,
    // so home lies due south at the given distance.
    tracker.set_home({static_cast<float>(52.2572021484375 - degrees), 3.91937255859375f});
  }

  // Stores the first message at the pinned second and the second one `gap`
  // seconds later; returns the status of the second.
  position_result pair(int first_parity, cpr_raw first, cpr_raw second, long gap = 2) {
    // The first half of a pair must never resolve on its own.
    EXPECT_EQ(decode_position(kIcao, first_parity, first.lat, first.lon).status, POS_NO_PAIR);
    // Pins an absolute time, so the gap is measured from kSomeSecond. This assumes the first half
    // was taken in at kSomeSecond.
    clock_pin(kSomeSecond + gap);
    // 1 - first_parity picks the other format, so a pair always holds one even and one odd half.
    return decode_position(kIcao, 1 - first_parity, second.lat, second.lon);
  }
};

// last_parity names the half that arrives second, and the fix is that half's position. So the same
// raw pair gives 52.25720 when even comes last and 52.26578 when odd comes last.
struct cpr_example {
  const char* name;
  cpr_raw even;
  cpr_raw odd;
  int last_parity;
  const char* lat;
  const char* lon;
};

TEST_F(PositionTest, DecodesPublishedPairsInEitherOrder) {
  const cpr_example examples[] = {
      {"even last", {93000, 51372}, {74158, 50194}, 0, "52.25720", "3.91937"},
      {"odd last", {93000, 51372}, {74158, 50194}, 1, "52.26578", "3.93891"},
      {"western", {86071, 115747}, {73713, 27787}, 0, "33.94002", "241.58997"},
      {"southern", {44783, 75665}, {57144, 20622}, 0, "-33.95001", "151.17999"},
  };
  // The table is cleared for each example so that no half stored by an earlier example can pair.
  for (const cpr_example& e : examples) {
    SCOPED_TRACE(e.name);
    tracker.table().clear();
    clock_pin(kSomeSecond);
    // A last_parity of 0 means the odd half is stored first and the even half completes the pair.
    const position_result fix = e.last_parity == 0 ? pair(1, e.odd, e.even) : pair(0, e.even, e.odd);
    ASSERT_EQ(fix.status, POS_OK);
    EXPECT_EQ(fixed5(fix.lat), e.lat);
    // Longitudes come out as 0..360 east: the western example's 241.58997 is 118.41003 west.
    EXPECT_EQ(fixed5(fix.lon), e.lon);
  }
}

TEST_F(PositionTest, EvenLastGivesTheExactPublishedValues) {
  const position_result fix = pair(1, {74158, 50194}, {93000, 51372});
  ASSERT_EQ(fix.status, POS_OK);
  // Exact float equality, not a tolerance: even-last decoding must land on these values bit for
  // bit.
  EXPECT_EQ(fix.lat, 52.25720214843750f);
  EXPECT_EQ(fix.lon, 3.91937255859375f);
}

TEST_F(PositionTest, PairWindowIsTenSecondsEitherWay) {
  struct window_case {
    int first_parity;
    long gap;
    pos_status status;
  };
  // A gap of 10 seconds still pairs and 11 does not, in both orders; a gap of 0 pairs as well.
  const window_case cases[] = {
      {1, 10, POS_OK},      {0, 10, POS_OK},      {1, 11, POS_NO_PAIR},
      {0, 11, POS_NO_PAIR}, {1, 0, POS_OK},
  };
  for (const window_case& c : cases) {
    SCOPED_TRACE("first parity " + std::to_string(c.first_parity) + " gap " + std::to_string(c.gap));
    tracker.table().clear();
    clock_pin(kSomeSecond);
    // Both halves are taken from the first published example.
    const cpr_raw even{93000, 51372}, odd{74158, 50194};
    const position_result fix = c.first_parity == 1 ? pair(1, odd, even, c.gap) : pair(0, even, odd, c.gap);
    EXPECT_EQ(fix.status, c.status);
  }
}

TEST_F(PositionTest, StalePartnerIsRefreshedByTheNextMessageOfItsFormat) {
  // The 11-second gap leaves the even half stored at kSomeSecond + 11 and the odd half stale at
  // kSomeSecond.
  EXPECT_EQ(pair(1, {74158, 50194}, {93000, 51372}, 11).status, POS_NO_PAIR);
  // The odd slot is refreshed now: it pairs with the even pair stored above.
  EXPECT_EQ(decode_position(kIcao, 1, 74158, 50194).status, POS_OK);
}

// Even inside the window, a zero in any of the four raw fields keeps the pair from resolving.
TEST_F(PositionTest, AnyZeroRawValueMeansNoPair) {
  const std::vector<std::pair<cpr_raw, cpr_raw>> pairs = {
      {{0, 51372}, {74158, 50194}},
      {{93000, 0}, {74158, 50194}},
      {{93000, 51372}, {0, 50194}},
      {{93000, 51372}, {74158, 0}},
  };
  for (const auto& [even, odd] : pairs) {
    tracker.table().clear();
    clock_pin(kSomeSecond);
    EXPECT_EQ(pair(0, even, odd).status, POS_NO_PAIR);
  }
}

TEST_F(PositionTest, FirstMessageOfAnAircraftHasNoPair) {
  EXPECT_EQ(decode_position(kIcao, 0, 93000, 51372).status, POS_NO_PAIR);
  // A half from another address never pairs with kIcao's stored half.
  EXPECT_EQ(decode_position(kIcao + 1, 1, 74158, 50194).status, POS_NO_PAIR);
  // A repeated even half replaces the stored one rather than pairing with it.
  EXPECT_EQ(decode_position(kIcao, 0, 93000, 51372).status, POS_NO_PAIR);
}

TEST_F(PositionTest, LatitudesInBandsOfDifferentZoneCountsAreRefused) {
  // Even latitude just below the 59/58 transition, odd latitude just above it.
  const cpr_raw even = cpr_encode(10.465, 20.0, 0, false);
  // The last argument of cpr_encode selects surface encoding; false gives airborne raw values.
  const cpr_raw odd = cpr_encode(10.476, 20.0, 1, false);
  EXPECT_EQ(pair(0, even, odd).status, POS_ZONE_MISMATCH);
  tracker.table().clear();
  clock_pin(kSomeSecond);
  // The refusal does not depend on which half arrives last.
  EXPECT_EQ(pair(1, odd, even).status, POS_ZONE_MISMATCH);
}

struct place {
  const char* name;
  double lat;
  double lon;  // -180..180
};

// Points in the four quadrants of the globe, one close to the Greenwich meridian.
const place kPlaces[] = {
    {"north east", 52.3086, 4.7639},   {"north west", 33.6367, -84.4281},
    {"south east", -33.9461, 151.1772}, {"south west", -22.8089, -43.2436},
    {"meridian", 51.4700, -0.0543},
};

// Maps a -180..180 longitude onto the 0..360 east range of fixes; for example -84.4281 becomes
// 275.5719, and positive values pass through unchanged.
double east_of_greenwich(double lon) { return lon < 0 ? lon + 360.0 : lon; }

TEST_F(PositionTest, EncodedAirbornePositionsDecodeAroundTheGlobe) {
  for (const place& p : kPlaces) {
    for (int last = 0; last <= 1; ++last) {
      SCOPED_TRACE(std::string(p.name) + (last == 0 ? ", even last" : ", odd last"));
      tracker.table().clear();
      clock_pin(kSomeSecond);
      const cpr_raw even = cpr_encode(p.lat, p.lon, 0, false);
      const cpr_raw odd = cpr_encode(p.lat, p.lon, 1, false);
      const position_result fix = last == 0 ? pair(1, odd, even) : pair(0, even, odd);
      ASSERT_EQ(fix.status, POS_OK);
      EXPECT_NEAR(fix.lat, p.lat, 0.0005);
      EXPECT_NEAR(fix.lon, east_of_greenwich(p.lon), 0.0005);
    }
  }
}

TEST_F(PositionTest, HomeWithinRangeLetsThePositionThrough) {
  tracker.set_home({52.0f, 4.0f});
  // Pins the first example at about 15.7 NM from this home, well inside the limit.
  EXPECT_NEAR(distance_nm(52.25720f, 3.91937f), 15.7, 0.1);
  detail_log log;
  EXPECT_EQ(pair(1, {74158, 50194}, {93000, 51372}).status, POS_OK);
  // A fix inside the range writes nothing to the log.
  EXPECT_EQ(log.text(), "");
}

TEST_F(PositionTest, PositionsBeyond350NauticalMilesAreRefusedWithTheirDistance) {
  home_south_of_example(351.0);
  const float distance = distance_nm(52.2572021484375f, 3.91937255859375f);
  // Brackets the float distance so that the refusal is known to come from crossing 350 and not
  // from rounding.
  ASSERT_GT(distance, 350.5f);
  ASSERT_LT(distance, 351.5f);
  detail_log log;
  const position_result refused = pair(1, {74158, 50194}, {93000, 51372});
  EXPECT_EQ(refused.status, POS_TOO_FAR);
  // The refused result carries the same distance the tracker computes for its home.
  EXPECT_EQ(refused.distance, distance);
  // Decoding logs nothing; the log publisher writes the distance.
  EXPECT_EQ(log.text(), "");
  // The refused pair stays stored: without the range check the next message decodes.
  tracker.set_home({0, 0});
  // The repeated even half pairs with the odd half still stored from the refused pair.
  EXPECT_EQ(decode_position(kIcao, 0, 93000, 51372).status, POS_OK);
}

TEST_F(PositionTest, PositionsJustInsideTheLimitPass) {
  // 349.5 NM passes, so the limit lies between 349.5 and 351 NM.
  home_south_of_example(349.5);
  EXPECT_EQ(pair(1, {74158, 50194}, {93000, 51372}).status, POS_OK);
}

TEST_F(PositionTest, HomeWithAZeroCoordinateDisablesTheRangeCheck) {
  // One home has a zero latitude and the other a zero longitude; each one alone disables the
  // check, whatever the distance.
  const float homes[][2] = {{0.0f, 100.0f}, {-40.0f, 0.0f}};
  for (const auto& home : homes) {
    tracker.table().clear();
    clock_pin(kSomeSecond);
    tracker.set_home({home[0], home[1]});
    detail_log log;
    EXPECT_EQ(pair(1, {74158, 50194}, {93000, 51372}).status, POS_OK);
    EXPECT_EQ(log.text(), "");
  }
}

TEST_F(PositionTest, DistanceHandlesWesternLongitudesAndZero) {
  tracker.set_home({33.64f, -84.43f});
  // 275.57 east is 84.43 west: the same place.
  EXPECT_NEAR(distance_nm(33.64f, 275.57f), 0.0, 0.05);
  // One degree of latitude due north is 60 NM.
  EXPECT_NEAR(distance_nm(34.64f, 275.57f), 60.0, 0.1);
  EXPECT_NEAR(distance_nm(34.64f, -84.43f), 60.0, 0.1);
  // The same point gives exactly zero, with no rounding residue.
  EXPECT_EQ(distance_nm(33.64f, -84.43f), 0.0f);
}

// Surface pairs use a fixed one-second gap; a surface fix is resolved against a nearby reference
// instead of the pair alone.
class SurfacePositionTest : public PositionTest {
 protected:
  position_result surface_pair(int first_parity, cpr_raw first, cpr_raw second) {
    EXPECT_EQ(decode_surface_position(kIcao, first_parity, first.lat, first.lon).status,
              POS_NO_PAIR);
    clock_pin(kSomeSecond + 1);
    return decode_surface_position(kIcao, 1 - first_parity, second.lat, second.lon);
  }
};

TEST_F(SurfacePositionTest, PairNearHomeDecodesInAllFourQuadrants) {
  for (const place& p : kPlaces) {
    for (int last = 0; last <= 1; ++last) {
      SCOPED_TRACE(std::string(p.name) + (last == 0 ? ", even last" : ", odd last"));
      tracker.table().clear();
      clock_pin(kSomeSecond);
      // Home is put 0.3 degrees north and 0.4 degrees west of the place, so the nearest candidate
      // is the true position.
      tracker.set_home({static_cast<float>(p.lat + 0.3), static_cast<float>(p.lon - 0.4)});
      const cpr_raw even = cpr_encode(p.lat, p.lon, 0, true);
      const cpr_raw odd = cpr_encode(p.lat, p.lon, 1, true);
      const position_result fix = last == 0 ? surface_pair(1, odd, even) : surface_pair(0, even, odd);
      ASSERT_EQ(fix.status, POS_OK);
      // Surface fixes are checked within 0.0001 degrees, tighter than the airborne 0.0005.
      EXPECT_NEAR(fix.lat, p.lat, 0.0001);
      EXPECT_NEAR(fix.lon, east_of_greenwich(p.lon), 0.0001);
    }
  }
}

TEST_F(SurfacePositionTest, WithoutHomeTheLastKnownPositionIsTheReference) {
  const place& p = kPlaces[3];  // south west
  const cpr_raw even = cpr_encode(p.lat, p.lon, 0, true);
  const cpr_raw odd = cpr_encode(p.lat, p.lon, 1, true);
  // No home is set in this test, so only the aircraft's own last position can serve as a
  // reference.
  EXPECT_EQ(decode_surface_position(kIcao, 0, even.lat, even.lon).status, POS_NO_PAIR);
  // A pair but nothing to resolve it against: no position.
  EXPECT_EQ(decode_surface_position(kIcao, 1, odd.lat, odd.lon).status, POS_NO_PAIR);
  // Stores a last known position half a degree from the true one, in the 0..360 convention, to
  // serve as the reference.
  tracker.table().update(kIcao, {.lat = static_cast<float>(p.lat - 0.5), .lon = static_cast<float>(east_of_greenwich(p.lon) + 0.5)});
  // The odd half is sent again, at the same second, now that a reference exists.
  const position_result fix = decode_surface_position(kIcao, 1, odd.lat, odd.lon);
  ASSERT_EQ(fix.status, POS_OK);
  EXPECT_NEAR(fix.lat, p.lat, 0.0001);
  EXPECT_NEAR(fix.lon, east_of_greenwich(p.lon), 0.0001);
}

TEST_F(SurfacePositionTest, SharesTheWindowZeroAndRangeRules) {
  const place& p = kPlaces[0];
  const cpr_raw even = cpr_encode(p.lat, p.lon, 0, true);
  const cpr_raw odd = cpr_encode(p.lat, p.lon, 1, true);
  tracker.set_home({static_cast<float>(p.lat), static_cast<float>(p.lon)});
  EXPECT_EQ(decode_surface_position(kIcao, 0, even.lat, even.lon).status, POS_NO_PAIR);
  // The odd half below comes 11 seconds after the stored even one, so it does not pair.
  clock_pin(kSomeSecond + 11);
  EXPECT_EQ(decode_surface_position(kIcao, 1, odd.lat, odd.lon).status, POS_NO_PAIR);
  // An even half with a zero latitude does not resolve, even with a fresh odd half stored.
  EXPECT_EQ(decode_surface_position(kIcao, 0, 0, even.lon).status, POS_NO_PAIR);
  // A valid even half at the same second pairs with the stored odd half, with a gap of 0.
  EXPECT_EQ(decode_surface_position(kIcao, 0, even.lat, even.lon).status, POS_OK);
  // Home 6 degrees south (about 360 NM): the nearest candidate is still too far.
  tracker.set_home({static_cast<float>(p.lat - 6.0), static_cast<float>(p.lon)});
  EXPECT_EQ(decode_surface_position(kIcao, 0, even.lat, even.lon).status, POS_TOO_FAR);
}

}  // namespace
