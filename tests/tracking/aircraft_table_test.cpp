#include "modes/aircraft_table.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <optional>
#include <vector>

#include "base/clock.h"

namespace {

constexpr std::time_t kStart = 1'700'000'000;

class AircraftTable : public ::testing::Test {
 protected:
  void SetUp() override {
    aircraft_table_reset();
    clock_pin(kStart);
  }
  void TearDown() override {
    aircraft_table_reset();
    clock_release();
  }

  static std::vector<std::uint32_t> addresses() {
    std::vector<std::uint32_t> result;
    for (const aircraft_rec& rec : aircraft_records()) result.push_back(rec.icao);
    return result;
  }

  static void expire_at(std::time_t now) { aircraft_expire(now); }

  static std::optional<aircraft_rec> store_cpr(int parity, std::uint32_t icao, std::uint32_t lat,
                                               std::uint32_t lon) {
    return aircraft_store_cpr(parity, icao, lat, lon);
  }
};

using Addresses = std::vector<std::uint32_t>;

TEST_F(AircraftTable, TouchCreatesAnEmptyRecordAtTheHead) {
  aircraft_touch(0x4840D6);
  aircraft_touch(0xABCDEF);
  EXPECT_EQ(addresses(), (Addresses{0xABCDEF, 0x4840D6}));

  const std::optional<aircraft_rec> rec = aircraft_find(0x4840D6);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->last_seen, kStart);
  EXPECT_FALSE(rec->updated);
  EXPECT_STREQ(rec->callsign, "");
  EXPECT_EQ(rec->squawk, 0);
  EXPECT_EQ(rec->altitude, 0);
  EXPECT_EQ(rec->lat, 0.0f);
  EXPECT_EQ(rec->lon, 0.0f);
  EXPECT_EQ(rec->track, 0.0);
  EXPECT_EQ(rec->speed, 0.0);
  EXPECT_EQ(rec->even_lat, 0.0f);
  EXPECT_EQ(rec->odd_lat, 0.0f);
  EXPECT_EQ(rec->odd_lon, 0.0f);
  EXPECT_EQ(rec->even_time, 0);
}

TEST_F(AircraftTable, TouchRefreshesLastSeenWithoutDuplicating) {
  aircraft_touch(0x4840D6);
  clock_pin(kStart + 42);
  aircraft_touch(0x4840D6);
  EXPECT_EQ(addresses(), (Addresses{0x4840D6}));
  EXPECT_EQ(aircraft_find(0x4840D6)->last_seen, kStart + 42);
}

TEST_F(AircraftTable, WithoutMemoryNoRecordIsCreatedAndKnownOnesStillWork) {
  aircraft_touch(0x4840D6);
  aircraft_table_refuse_new_records(true);
  EXPECT_FALSE(aircraft_touch(0xABCDEF));
  EXPECT_FALSE(aircraft_store_cpr(0, 0xABCDEF, 93000, 51372));
  EXPECT_FALSE(aircraft_find(0xABCDEF));
  // Known records need no allocation.
  EXPECT_TRUE(aircraft_touch(0x4840D6));
  EXPECT_TRUE(aircraft_store_cpr(0, 0x4840D6, 93000, 51372));
  aircraft_table_reset();
  EXPECT_TRUE(aircraft_touch(0xABCDEF));
}

TEST_F(AircraftTable, FindUnknownAddressIsNull) {
  EXPECT_FALSE(aircraft_find(0x123456));
  aircraft_touch(0x123456);
  EXPECT_FALSE(aircraft_find(0x654321));
}

TEST_F(AircraftTable, StoreCprCreatesRecordWithThePairOfItsFormat) {
  const std::optional<aircraft_rec> odd = store_cpr(1, 0x111111, 74158, 50194);
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->odd_lat, 74158.0f);
  EXPECT_EQ(odd->odd_lon, 50194.0f);
  EXPECT_EQ(odd->odd_time, kStart);
  EXPECT_EQ(odd->even_lat, 0.0f);
  EXPECT_EQ(odd->even_time, 0);
  EXPECT_EQ(odd->last_seen, kStart);

  const std::optional<aircraft_rec> even = store_cpr(0, 0x222222, 93000, 51372);
  ASSERT_TRUE(even);
  EXPECT_EQ(even->even_lat, 93000.0f);
  EXPECT_EQ(even->even_lon, 51372.0f);
  EXPECT_EQ(even->even_time, kStart);
  EXPECT_EQ(even->odd_time, 0);
  EXPECT_EQ(addresses(), (Addresses{0x222222, 0x111111}));
}

TEST_F(AircraftTable, StoreCprIntoExistingRecordLeavesLastSeenAndOtherPair) {
  aircraft_touch(0x4840D6);
  store_cpr(1, 0x4840D6, 74158, 50194);
  clock_pin(kStart + 5);
  const std::optional<aircraft_rec> rec = store_cpr(0, 0x4840D6, 93000, 51372);
  ASSERT_TRUE(rec);
  // The copy handed back is the record as stored.
  EXPECT_EQ(rec->even_time, aircraft_find(0x4840D6)->even_time);
  EXPECT_EQ(rec->even_lat, 93000.0f);
  EXPECT_EQ(rec->even_lon, 51372.0f);
  EXPECT_EQ(rec->even_time, kStart + 5);
  EXPECT_EQ(rec->odd_lat, 74158.0f);
  EXPECT_EQ(rec->odd_time, kStart);
  EXPECT_EQ(rec->last_seen, kStart);  // only touches refresh it
  EXPECT_EQ(addresses(), (Addresses{0x4840D6}));
}

TEST_F(AircraftTable, UpdateStoresKnownValuesAndSetsUpdated) {
  aircraft_touch(0x4840D6);
  char callsign[] = "KLM1023 \t\n\v\f\r";  // every kind of trailing white space goes
  aircraft_update(0x4840D6, {.callsign = callsign, .lat = 52.2572f, .lon = 3.91937f, .squawk = 7700, .altitude = 38000, .track = 243.5, .speed = 450.25});
  const std::optional<aircraft_rec> rec = aircraft_find(0x4840D6);
  EXPECT_TRUE(rec->updated);
  EXPECT_STREQ(rec->callsign, "KLM1023");
  EXPECT_EQ(rec->lat, 52.2572f);
  EXPECT_EQ(rec->lon, 3.91937f);
  EXPECT_EQ(rec->squawk, 7700);
  EXPECT_EQ(rec->altitude, 38000);
  EXPECT_EQ(rec->track, 243.5);
  EXPECT_EQ(rec->speed, 450.25);
  EXPECT_EQ(rec->last_seen, kStart);
}

TEST_F(AircraftTable, ZeroOrNegativeNeverOverwritesAKnownValue) {
  aircraft_touch(0x4840D6);
  char callsign[] = "EZY12";
  aircraft_update(0x4840D6, {.callsign = callsign, .lat = -33.95f, .lon = 151.18f, .squawk = 1200, .altitude = 5000, .track = 90.0, .speed = 300.0});
  aircraft_take_updated([](const aircraft_rec&) {});
  ASSERT_FALSE(aircraft_find(0x4840D6)->updated);

  aircraft_update(0x4840D6, {});
  aircraft_update(0x4840D6, {.squawk = -5, .altitude = -1, .track = -10.0, .speed = -1.0});
  const std::optional<aircraft_rec> rec = aircraft_find(0x4840D6);
  EXPECT_TRUE(rec->updated);  // set even though nothing was stored
  EXPECT_STREQ(rec->callsign, "EZY12");
  EXPECT_EQ(rec->lat, -33.95f);  // a negative latitude is a known one
  EXPECT_EQ(rec->lon, 151.18f);
  EXPECT_EQ(rec->squawk, 1200);
  EXPECT_EQ(rec->altitude, 5000);
  EXPECT_EQ(rec->track, 90.0);
  EXPECT_EQ(rec->speed, 300.0);
}

TEST_F(AircraftTable, CallsignTrailingWhiteSpaceIsNotStored) {
  struct trim_case {
    const char* given;
    const char* stored;
  };
  const trim_case cases[] = {
      {"ABC     ", "ABC"}, {"        ", ""}, {"A B\t\r\n\v\f", "A B"}, {"NOSPACE", "NOSPACE"},
      {" LEAD", " LEAD"},
  };
  aircraft_touch(0x4840D6);
  for (const trim_case& c : cases) {
    char buffer[16];
    std::strcpy(buffer, c.given);
    aircraft_update(0x4840D6, {.callsign = buffer});
    // The caller's text stays as it was.
    EXPECT_STREQ(buffer, c.given);
    EXPECT_STREQ(aircraft_find(0x4840D6)->callsign, c.stored) << '"' << c.given << '"';
  }
}

TEST_F(AircraftTable, CallsignLongerThanEightIsCut) {
  aircraft_touch(0x4840D6);
  char buffer[] = "ABCDEFGHIJ";
  aircraft_update(0x4840D6, {.callsign = buffer});
  EXPECT_STREQ(aircraft_find(0x4840D6)->callsign, "ABCDEFGH");
}

TEST_F(AircraftTable, UpdateOfUnknownAddressDoesNothing) {
  char callsign[] = "ABC  ";
  aircraft_update(0x4840D6, {.callsign = callsign, .lat = 1.0f, .lon = 1.0f, .squawk = 1, .altitude = 1, .track = 1.0, .speed = 1.0});
  EXPECT_TRUE(aircraft_records().empty());
  EXPECT_STREQ(callsign, "ABC  ");
}

TEST_F(AircraftTable, ExpiryBoundaryIsStrictlyMoreThan900Seconds) {
  aircraft_touch(0x4840D6);
  expire_at(kStart + 900);
  EXPECT_EQ(addresses(), (Addresses{0x4840D6}));
  expire_at(kStart + 901);
  EXPECT_EQ(addresses(), Addresses{});
}

TEST_F(AircraftTable, ExpiryRemovesOneRecordPerCallNewestFirst) {
  aircraft_touch(0x000001);
  aircraft_touch(0x000002);
  aircraft_touch(0x000003);
  clock_pin(kStart + 600);
  aircraft_touch(0x000004);  // heard recently: stays
  EXPECT_EQ(addresses(), (Addresses{4, 3, 2, 1}));

  expire_at(kStart + 901);
  EXPECT_EQ(addresses(), (Addresses{4, 2, 1}));
  expire_at(kStart + 901);
  EXPECT_EQ(addresses(), (Addresses{4, 1}));
  expire_at(kStart + 901);
  EXPECT_EQ(addresses(), (Addresses{4}));
  expire_at(kStart + 901);
  EXPECT_EQ(addresses(), (Addresses{4}));
}

TEST_F(AircraftTable, RefreshedRecordSurvivesExpiry) {
  aircraft_touch(0x000001);
  aircraft_touch(0x000002);
  clock_pin(kStart + 500);
  aircraft_touch(0x000002);
  expire_at(kStart + 901);
  EXPECT_EQ(addresses(), (Addresses{0x000002}));
}

TEST_F(AircraftTable, UpdateAfterExpiryCreatesNothing) {
  aircraft_touch(0x4840D6);
  expire_at(kStart + 901);
  aircraft_update(0x4840D6, {.lat = 1.0f, .lon = 1.0f, .squawk = 1, .altitude = 1, .track = 1.0, .speed = 1.0});
  EXPECT_TRUE(aircraft_records().empty());
}

TEST_F(AircraftTable, EveryRecordOfALargeTableIsFoundAndAnExpiredOneIsGone) {
  constexpr std::uint32_t kCount = 3'000;
  for (std::uint32_t i = 0; i < kCount; ++i) aircraft_touch(0x400000 + i * 7);
  clock_pin(kStart + 100);
  for (std::uint32_t i = 0; i < kCount; i += 2) aircraft_touch(0x400000 + i * 7);
  for (std::uint32_t i = 0; i < kCount; ++i) {
    const std::optional<aircraft_rec> rec = aircraft_find(0x400000 + i * 7);
    ASSERT_TRUE(rec) << i;
    ASSERT_EQ(rec->icao, 0x400000 + i * 7);
  }
  EXPECT_FALSE(aircraft_find(0x400001));
  EXPECT_FALSE(aircraft_known(0x400001));

  // The newest silent record goes first; the list keeps its order without it.
  std::vector<std::uint32_t> expected = addresses();
  expire_at(kStart + 901);
  expected.erase(expected.begin());  // 0x400000 + 2999 * 7, touched only once
  EXPECT_EQ(addresses(), expected);
  EXPECT_FALSE(aircraft_find(0x400000 + 2'999 * 7));
  EXPECT_FALSE(aircraft_known(0x400000 + 2'999 * 7));
  // The address can come back as a new record at the head.
  aircraft_touch(0x400000 + 2'999 * 7);
  EXPECT_EQ(aircraft_records().front().icao, 0x400000u + 2'999 * 7);
  EXPECT_TRUE(aircraft_known(0x400000 + 2'999 * 7));
}

// Runs fn on a thread with a small stack, so that freeing the list one level of
// recursion per record would overflow it.
void run_on_small_stack(void (*fn)()) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  pthread_t thread;
  auto entry = [](void* arg) -> void* {
    reinterpret_cast<void (*)()>(arg)();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, entry, reinterpret_cast<void*>(fn)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST_F(AircraftTable, ResetAndExpiryOfALongListDoNotRecurse) {
  for (std::uint32_t icao = 0; icao < 6'000; ++icao) aircraft_touch(icao);
  run_on_small_stack([] { aircraft_expire(kStart + 901); });
  EXPECT_EQ(aircraft_records().front().icao, 5'998u);
  run_on_small_stack(aircraft_table_reset);
  EXPECT_TRUE(aircraft_records().empty());
}

}  // namespace
