// The aircraft table: records newest first, their touch, the store rules of what
// a frame tells, the CPR halves, and expiry.

#include "tracking/aircraft_table.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "tracking/cpr_pairing.h"

namespace {

// Each test pins the clock to this second in SetUp, so stored times can be checked as exact
// offsets such as kStart + 900 or kStart + 901.
constexpr std::time_t kStart = 1'700'000'000;

// Each test gets a fresh table. TearDown releases the pin set by SetUp and by any clock_pin calls
// made inside the test body.
class AircraftTable : public ::testing::Test {
 protected:
  void SetUp() override { clock_pin(kStart); }
  void TearDown() override { clock_release(); }

  // Lists addresses in the order records() yields them, which the tests expect to be newest first:
  // touching A and then B gives {B, A}.
  std::vector<std::uint32_t> addresses() const {
    std::vector<std::uint32_t> result;
    for (const aircraft_state& rec : table.records()) result.push_back(rec.icao);
    return result;
  }

  void expire_at(std::time_t now) { table.expire(now); }

  // A position message's CPR half stored in the record of icao, created when new,
  // as the tracking stores it; a copy of the record as it then stands.
  std::optional<aircraft_state> store_cpr(int parity, std::uint32_t icao, std::uint32_t lat,
                                          std::uint32_t lon) {
    // A default frame_clock takes the pinned time, as the expectation odd.time == kStart below
    // shows.
    frame_clock clock;
    // Both the find-or-create and the store go through this one access object. The returned copy
    // is built before the object is destroyed at the return.
    aircraft_table::frame_access access = table.lock();
    aircraft_state* state = access.find_or_create(icao, clock);
    // Null comes back when new records are refused and icao is unknown, and the tests see that as
    // nullopt.
    if (state == nullptr) return std::nullopt;
    store_cpr_half(*state, {parity, lat, lon}, clock);
    return *state;
  }

  aircraft_table table;
};

using Addresses = std::vector<std::uint32_t>;

// Two touches of new addresses put the second at the head. The first holds only last_seen and a
// message count of 1, with every other field empty or zero.
TEST_F(AircraftTable, TouchCreatesAnEmptyRecordAtTheHead) {
  table.touch(0x4840D6);
  table.touch(0xABCDEF);
  EXPECT_EQ(addresses(), (Addresses{0xABCDEF, 0x4840D6}));

  const std::optional<aircraft_state> rec = table.find(0x4840D6);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->last_seen, kStart);
  EXPECT_FALSE(rec->updated);
  EXPECT_EQ(rec->messages, 1u);
  EXPECT_STREQ(rec->callsign.data(), "");
  EXPECT_FALSE(rec->squawk);
  EXPECT_FALSE(rec->altitude);
  EXPECT_FALSE(rec->position);
  EXPECT_FALSE(rec->track);
  EXPECT_FALSE(rec->speed);
  EXPECT_EQ(rec->even.lat, 0u);
  EXPECT_EQ(rec->odd.lat, 0u);
  EXPECT_EQ(rec->odd.lon, 0u);
  EXPECT_EQ(rec->even.time, 0);
}

TEST_F(AircraftTable, TouchRefreshesLastSeenWithoutDuplicating) {
  table.touch(0x4840D6);
  clock_pin(kStart + 42);
  table.touch(0x4840D6);
  EXPECT_EQ(addresses(), (Addresses{0x4840D6}));
  EXPECT_EQ(table.find(0x4840D6)->last_seen, kStart + 42);
  EXPECT_EQ(table.find(0x4840D6)->messages, 2u);
}

// With refuse_new_records(true), an unknown address gets no record through either touch or the CPR
// path, while the known address still takes both. After clear() the same new address is accepted.
TEST_F(AircraftTable, WithoutMemoryNoRecordIsCreatedAndKnownOnesStillWork) {
  table.touch(0x4840D6);
  table.refuse_new_records(true);
  EXPECT_FALSE(table.touch(0xABCDEF));
  EXPECT_FALSE(store_cpr(0, 0xABCDEF, 93000, 51372));
  EXPECT_FALSE(table.find(0xABCDEF));
  // Known records need no allocation.
  EXPECT_TRUE(table.touch(0x4840D6));
  EXPECT_TRUE(store_cpr(0, 0x4840D6, 93000, 51372));
  table.clear();
  EXPECT_TRUE(table.touch(0xABCDEF));
}

TEST_F(AircraftTable, FindUnknownAddressIsNull) {
  EXPECT_FALSE(table.find(0x123456));
  table.touch(0x123456);
  EXPECT_FALSE(table.find(0x654321));
}

// Each parity fills only its own half: odd (1) writes odd.lat, lon and time and leaves even at
// zero, and even (0) does the reverse.
TEST_F(AircraftTable, StoreCprCreatesRecordWithThePairOfItsFormat) {
  const std::optional<aircraft_state> odd = store_cpr(1, 0x111111, 74158, 50194);
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->odd.lat, 74158u);
  EXPECT_EQ(odd->odd.lon, 50194u);
  EXPECT_EQ(odd->odd.time, kStart);
  EXPECT_EQ(odd->even.lat, 0u);
  EXPECT_EQ(odd->even.time, 0);
  EXPECT_EQ(odd->last_seen, kStart);

  const std::optional<aircraft_state> even = store_cpr(0, 0x222222, 93000, 51372);
  ASSERT_TRUE(even);
  EXPECT_EQ(even->even.lat, 93000u);
  EXPECT_EQ(even->even.lon, 51372u);
  EXPECT_EQ(even->even.time, kStart);
  EXPECT_EQ(even->odd.time, 0);
  EXPECT_EQ(addresses(), (Addresses{0x222222, 0x111111}));
}

// The second store, five seconds later, sets even.time to kStart + 5. The odd half from the first
// store keeps its own time, kStart.
TEST_F(AircraftTable, StoreCprIntoExistingRecordLeavesLastSeenAndOtherPair) {
  table.touch(0x4840D6);
  store_cpr(1, 0x4840D6, 74158, 50194);
  clock_pin(kStart + 5);
  const std::optional<aircraft_state> rec = store_cpr(0, 0x4840D6, 93000, 51372);
  ASSERT_TRUE(rec);
  // The copy handed back is the record as stored.
  EXPECT_EQ(rec->even.time, table.find(0x4840D6)->even.time);
  EXPECT_EQ(rec->even.lat, 93000u);
  EXPECT_EQ(rec->even.lon, 51372u);
  EXPECT_EQ(rec->even.time, kStart + 5);
  EXPECT_EQ(rec->odd.lat, 74158u);
  EXPECT_EQ(rec->odd.time, kStart);
  EXPECT_EQ(rec->last_seen, kStart);  // only touches refresh it
  EXPECT_EQ(addresses(), (Addresses{0x4840D6}));
}

TEST_F(AircraftTable, UpdateStoresKnownValuesAndSetsUpdated) {
  table.touch(0x4840D6);
  char callsign[] = "KLM1023 \t\n\v\f\r";  // every kind of trailing white space goes
  table.update(0x4840D6, {.callsign = callsign, .lat = 52.2572f, .lon = 3.91937f, .squawk = 7700, .altitude = 38000, .track = 243.5, .speed = 450.25});
  const std::optional<aircraft_state> rec = table.find(0x4840D6);
  EXPECT_TRUE(rec->updated);
  EXPECT_STREQ(rec->callsign.data(), "KLM1023");
  ASSERT_TRUE(rec->position);
  EXPECT_EQ(rec->position->where.lat, 52.2572f);
  EXPECT_EQ(rec->position->where.lon, 3.91937f);
  EXPECT_EQ(rec->position->time, kStart);
  EXPECT_EQ(rec->squawk, 7700);
  EXPECT_EQ(rec->altitude, 38000);
  EXPECT_EQ(rec->track, 243.5);
  EXPECT_EQ(rec->speed, 450.25);
  EXPECT_EQ(rec->last_seen, kStart);
}

// The empty update and the all-negative one both leave every stored value in place, including a
// callsign given as no pointer at all.
TEST_F(AircraftTable, ZeroOrNegativeNeverOverwritesAKnownValue) {
  table.touch(0x4840D6);
  char callsign[] = "EZY12";
  table.update(0x4840D6, {.callsign = callsign, .lat = -33.95f, .lon = 151.18f, .squawk = 1200, .altitude = 5000, .track = 90.0, .speed = 300.0});
  // The no-op callback is here only to clear the updated flag, so that the next step can show it
  // being set again.
  table.take_updated([](const aircraft_state&) {});
  ASSERT_FALSE(table.find(0x4840D6)->updated);

  table.update(0x4840D6, {});
  table.update(0x4840D6, {.squawk = -5, .altitude = -1, .track = -10.0, .speed = -1.0});
  const std::optional<aircraft_state> rec = table.find(0x4840D6);
  EXPECT_TRUE(rec->updated);  // set even though nothing was stored
  EXPECT_STREQ(rec->callsign.data(), "EZY12");
  EXPECT_EQ(rec->position->where.lat, -33.95f);  // a negative latitude is a known one
  EXPECT_EQ(rec->position->where.lon, 151.18f);
  EXPECT_EQ(rec->squawk, 1200);
  EXPECT_EQ(rec->altitude, 5000);
  EXPECT_EQ(rec->track, 90.0);
  EXPECT_EQ(rec->speed, 300.0);
}

// Latitude and longitude are judged separately, and a 0 coordinate is not stored. So (0, 5)
// followed by (10, 0) assembles (10, 5), and the position time moves only when at least one
// coordinate is stored.
TEST_F(AircraftTable, ACoordinateOfExactlyZeroLeavesTheOldOneAndItsTime) {
  table.touch(0x4840D6);
  table.update(0x4840D6, {.lat = 0.0f, .lon = 5.0f});
  // One coordinate known: a position with a time, but not a known position.
  ASSERT_TRUE(table.find(0x4840D6)->position);
  EXPECT_EQ(table.find(0x4840D6)->position->where.lat, 0.0f);
  EXPECT_FALSE(table.find(0x4840D6)->known_position());

  clock_pin(kStart + 5);
  table.update(0x4840D6, {.lat = 10.0f, .lon = 0.0f});
  std::optional<aircraft_state> rec = table.find(0x4840D6);
  ASSERT_TRUE(rec->known_position());
  EXPECT_EQ(rec->known_position()->lat, 10.0f);
  EXPECT_EQ(rec->known_position()->lon, 5.0f);
  EXPECT_EQ(rec->position->time, kStart + 5);

  // Neither coordinate stored: the position and its time stay.
  clock_pin(kStart + 9);
  table.update(0x4840D6, {.lat = 0.0f, .lon = 0.0f, .altitude = 100});
  rec = table.find(0x4840D6);
  EXPECT_EQ(rec->position->time, kStart + 5);
  EXPECT_EQ(rec->known_position()->lat, 10.0f);
  EXPECT_EQ(rec->altitude, 100);
}

TEST_F(AircraftTable, CallsignTrailingWhiteSpaceIsNotStored) {
  struct trim_case {
    const char* given;
    const char* stored;
  };
  // Only the tail is trimmed: leading and inner blanks survive, and an all-blank callsign is
  // stored as empty. Every given string fits the 16-byte buffer with its terminator.
  const trim_case cases[] = {
      {"ABC     ", "ABC"}, {"        ", ""}, {"A B\t\r\n\v\f", "A B"}, {"NOSPACE", "NOSPACE"},
      {" LEAD", " LEAD"},
  };
  table.touch(0x4840D6);
  for (const trim_case& c : cases) {
    char buffer[16];
    std::strcpy(buffer, c.given);
    table.update(0x4840D6, {.callsign = buffer});
    // The caller's text stays as it was.
    EXPECT_STREQ(buffer, c.given);
    EXPECT_STREQ(table.find(0x4840D6)->callsign.data(), c.stored) << '"' << c.given << '"';
  }
}

// Ten characters given, the first eight stored: the stored callsign holds at most eight.
TEST_F(AircraftTable, CallsignLongerThanEightIsCut) {
  table.touch(0x4840D6);
  char buffer[] = "ABCDEFGHIJ";
  table.update(0x4840D6, {.callsign = buffer});
  EXPECT_STREQ(table.find(0x4840D6)->callsign.data(), "ABCDEFGH");
}

// update creates no record. The caller's buffer, trailing blanks included, is left as it was on
// this path too.
TEST_F(AircraftTable, UpdateOfUnknownAddressDoesNothing) {
  char callsign[] = "ABC  ";
  table.update(0x4840D6, {.callsign = callsign, .lat = 1.0f, .lon = 1.0f, .squawk = 1, .altitude = 1, .track = 1.0, .speed = 1.0});
  EXPECT_TRUE(table.records().empty());
  EXPECT_STREQ(callsign, "ABC  ");
}

// A record touched at kStart survives exactly 900 seconds of silence and goes at 901.
TEST_F(AircraftTable, ExpiryBoundaryIsStrictlyMoreThan900Seconds) {
  table.touch(0x4840D6);
  expire_at(kStart + 900);
  EXPECT_EQ(addresses(), (Addresses{0x4840D6}));
  expire_at(kStart + 901);
  EXPECT_EQ(addresses(), Addresses{});
}

// Each expire call removes one stale record, the one nearest the head, so 3 goes before 2 and 1.
// Record 4 is only 301 seconds silent at kStart + 901 and stays.
TEST_F(AircraftTable, ExpiryRemovesOneRecordPerCallNewestFirst) {
  table.touch(0x000001);
  table.touch(0x000002);
  table.touch(0x000003);
  clock_pin(kStart + 600);
  table.touch(0x000004);  // heard recently: stays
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

// Touching 2 again at kStart + 500 leaves it 401 seconds silent at kStart + 901, while record 1 at
// 901 seconds goes.
TEST_F(AircraftTable, RefreshedRecordSurvivesExpiry) {
  table.touch(0x000001);
  table.touch(0x000002);
  clock_pin(kStart + 500);
  table.touch(0x000002);
  expire_at(kStart + 901);
  EXPECT_EQ(addresses(), (Addresses{0x000002}));
}

TEST_F(AircraftTable, UpdateAfterExpiryCreatesNothing) {
  table.touch(0x4840D6);
  expire_at(kStart + 901);
  table.update(0x4840D6, {.lat = 1.0f, .lon = 1.0f, .squawk = 1, .altitude = 1, .track = 1.0, .speed = 1.0});
  EXPECT_TRUE(table.records().empty());
}

// 3000 addresses are spaced 7 apart, and every even index is touched again at kStart + 100. Every
// spaced address is found, while 0x400001, which falls between two of them, is not.
TEST_F(AircraftTable, EveryRecordOfALargeTableIsFoundAndAnExpiredOneIsGone) {
  constexpr std::uint32_t kCount = 3'000;
  for (std::uint32_t i = 0; i < kCount; ++i) table.touch(0x400000 + i * 7);
  clock_pin(kStart + 100);
  for (std::uint32_t i = 0; i < kCount; i += 2) table.touch(0x400000 + i * 7);
  for (std::uint32_t i = 0; i < kCount; ++i) {
    const std::optional<aircraft_state> rec = table.find(0x400000 + i * 7);
    ASSERT_TRUE(rec) << i;
    ASSERT_EQ(rec->icao, 0x400000 + i * 7);
  }
  EXPECT_FALSE(table.find(0x400001));
  EXPECT_FALSE(table.find(0x400001));

  // The newest silent record goes first; the list keeps its order without it.
  std::vector<std::uint32_t> expected = addresses();
  // At kStart + 901 the odd indices are 901 seconds silent and the even ones 801, so only odd ones
  // are stale. The re-touches did not move the even records, so index 2999 is still at the head
  // and is the one removed.
  expire_at(kStart + 901);
  expected.erase(expected.begin());  // 0x400000 + 2999 * 7, touched only once
  EXPECT_EQ(addresses(), expected);
  EXPECT_FALSE(table.find(0x400000 + 2'999 * 7));
  EXPECT_FALSE(table.find(0x400000 + 2'999 * 7));
  // The address can come back as a new record at the head.
  table.touch(0x400000 + 2'999 * 7);
  EXPECT_EQ(table.records().front().icao, 0x400000u + 2'999 * 7);
  EXPECT_TRUE(table.find(0x400000 + 2'999 * 7));
}

// Runs fn on a thread with a small stack, so that freeing the list one level of
// recursion per record would overflow it.
void run_on_small_stack(const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  pthread_t thread;
  // A captureless lambda converts to the plain function pointer pthread_create takes. fn travels
  // through the void* argument and is cast back to be called.
  auto entry = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  // pthread_create takes a non-const void*, hence the const_cast. fn outlives the thread because
  // pthread_join waits for it to finish.
  ASSERT_EQ(pthread_create(&thread, &attr, entry,
                           const_cast<void*>(static_cast<const void*>(&fn))),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// All 6000 records share one second, with 5999 at the head. The first expiry removes only that
// one, leaving 5998 in front, and then clear and the destructor each free a long list on the small
// stack.
TEST_F(AircraftTable, ResetAndExpiryOfALongListDoNotRecurse) {
  for (std::uint32_t icao = 0; icao < 6'000; ++icao) table.touch(icao);
  run_on_small_stack([this] { table.expire(kStart + 901); });
  EXPECT_EQ(table.records().front().icao, 5'998u);
  run_on_small_stack([this] { table.clear(); });
  EXPECT_TRUE(table.records().empty());
  // A table freed with its records: its destructor walks the list the same way.
  run_on_small_stack([] {
    aircraft_table doomed;
    for (std::uint32_t icao = 0; icao < 6'000; ++icao) doomed.touch(icao);
  });
}

}  // namespace
