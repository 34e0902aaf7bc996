// The tracking stage from checked frames and decoded values to the aircraft
// state: which frames are believed, what a frame refreshes, what its news stores.

#include "tracking/aircraft_tracker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/squitter_test_support.h"
#include "tracking/aircraft_news.h"

namespace {

using namespace squitter_test;

// The identification frame and the hand-built frames use this address. The two position frames
// belong to 0x40621D instead.
constexpr std::uint32_t kAddress = 0x4840D6;

// The tests show this frame giving the callsign "KLM1023" for kAddress, and the next two acting as
// the first and second halves of an airborne pair for 0x40621D.
const char kIdentificationHex[] = "8D4840D6202CC371C32CE0576098";
const char kEvenHex[] = "8D40621D58C382D690C8AC2863A7";
const char kOddHex[] = "8D40621D58C386435CC412692AD6";

using Tracker = decoder_test;

// For an unknown address an overlaid reply is accepted but stays undecoded as other_format, and no
// record is made. Once the address is known, DF 4 and DF 5 are decoded and their values stored.
TEST_F(Tracker, OverlaidRepliesAreBelievedOnlyFromKnownAircraft) {
  const track_outcome unknown =
      tracker.track(overlaid_reply(4, 0x1838, kAddress), frame_verdict::address_overlaid);
  // Still accepted: the frame goes on to the frame log and the relay.
  EXPECT_EQ(unknown.acceptance, frame_acceptance::accepted);
  ASSERT_TRUE(std::holds_alternative<other_format>(unknown.decoded));
  EXPECT_EQ(std::get<other_format>(unknown.decoded).df, 4u);
  EXPECT_TRUE(tracker.table().records().empty());
  // DF 0, and DF 5 while the address is unknown, give other_format carrying their own df, the same
  // as DF 4 does.
  for (const unsigned df : {0u, 5u}) {
    const track_outcome other =
        tracker.track(overlaid_reply(df, 0x1838, kAddress), frame_verdict::address_overlaid);
    ASSERT_TRUE(std::holds_alternative<other_format>(other.decoded)) << df;
    EXPECT_EQ(std::get<other_format>(other.decoded).df, df);
  }

  // The record is made a minute earlier, so an unchanged last_seen of kSomeSecond - 60 shows that
  // the later replies did not touch it.
  clock_pin(kSomeSecond - 60);
  tracker.table().touch(kAddress);
  clock_pin(kSomeSecond);
  const track_outcome altitude =
      tracker.track(overlaid_reply(4, 0x1838, kAddress), frame_verdict::address_overlaid);
  ASSERT_TRUE(std::holds_alternative<altitude_reply>(altitude.decoded));
  EXPECT_EQ(std::get<altitude_reply>(altitude.decoded).altitude, 38000);
  const track_outcome identity =
      tracker.track(overlaid_reply(5, 0x0A5B, kAddress), frame_verdict::address_overlaid);
  ASSERT_TRUE(std::holds_alternative<identity_reply>(identity.decoded));

  const aircraft_state state = *tracker.table().find(kAddress);
  EXPECT_EQ(state.altitude, 38000);
  EXPECT_EQ(state.squawk, 0x0A5B);
  // A reply whose parity is its address confirms nothing: no touch.
  EXPECT_EQ(state.last_seen, kSomeSecond - 60);
  EXPECT_EQ(state.messages, 1u);
}

// Undamaged frames create or refresh the record. Repaired ones are believed only for a known
// address, and even then messages stays at the 1 from the setup touch. An unrepairable frame
// neither touches nor stores.
TEST_F(Tracker, EachVerdictDecidesAcceptanceAndTouch) {
  struct verdict_case {
    const char* name;
    frame_verdict verdict;
    bool known_before;
    frame_acceptance acceptance;
    std::uint32_t messages_after;  // 0: no record
  };
  const verdict_case cases[] = {
      {"undamaged new", frame_verdict::undamaged, false, frame_acceptance::accepted, 1},
      {"undamaged known", frame_verdict::undamaged, true, frame_acceptance::accepted, 2},
      {"repaired unknown", frame_verdict::repaired, false, frame_acceptance::unknown_address, 0},
      {"repaired known", frame_verdict::repaired, true, frame_acceptance::accepted, 1},
      {"unrepairable", frame_verdict::unrepairable, true, frame_acceptance::unrepairable, 1},
  };
  for (const verdict_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing between cases makes each one start with either no record or a single touched record
    // whose messages is 1.
    tracker.table().clear();
    if (c.known_before) tracker.table().touch(kAddress);
    const track_outcome outcome = tracker.track(load_hex(kIdentificationHex), c.verdict);
    EXPECT_EQ(outcome.acceptance, c.acceptance);
    const std::optional<aircraft_state> state = tracker.table().find(kAddress);
    ASSERT_EQ(state.has_value(), c.messages_after != 0);
    if (!state) continue;
    EXPECT_EQ(state->messages, c.messages_after);
    // Only accepted frames store their news, and storing it also sets updated.
    const bool stored = c.acceptance == frame_acceptance::accepted;
    EXPECT_STREQ(state->callsign.data(), stored ? "KLM1023" : "");
    EXPECT_EQ(state->updated, stored);
  }
}

// The tracker reports the failed record creation as no_room rather than accepted.
TEST_F(Tracker, WithoutRoomForANewRecordAnUndamagedFrameIsDropped) {
  tracker.table().refuse_new_records(true);
  EXPECT_EQ(tracker.track(load_hex(kIdentificationHex), frame_verdict::undamaged).acceptance,
            frame_acceptance::no_room);
  EXPECT_TRUE(tracker.table().records().empty());
}

// The first half alone gives POS_NO_PAIR, is not forwarded and leaves updated false. The second
// half, a second later, completes the pair, and the fix is stored with that frame's time, along
// with the altitude of 38000.
TEST_F(Tracker, AnAirbornePairOfFramesGivesThePositionAndStoresIt) {
  const track_outcome first = tracker.track(load_hex(kEvenHex), frame_verdict::undamaged);
  ASSERT_TRUE(std::holds_alternative<airborne_position>(first.decoded));
  EXPECT_EQ(std::get<airborne_position>(first.decoded).fix.status, POS_NO_PAIR);
  EXPECT_FALSE(frame_is_forwarded(first.decoded));
  EXPECT_FALSE(tracker.table().find(0x40621D)->updated);

  clock_pin(kSomeSecond + 1);
  const track_outcome second = tracker.track(load_hex(kOddHex), frame_verdict::undamaged);
  const position_result& fix = std::get<airborne_position>(second.decoded).fix;
  EXPECT_EQ(fix.status, POS_OK);
  EXPECT_NEAR(fix.lat, 52.2658, 1e-4);
  EXPECT_NEAR(fix.lon, 3.9389, 1e-4);
  EXPECT_TRUE(frame_is_forwarded(second.decoded));

  const aircraft_state state = *tracker.table().find(0x40621D);
  ASSERT_TRUE(state.known_position());
  EXPECT_EQ(state.known_position()->lat, fix.lat);
  EXPECT_EQ(state.known_position()->lon, fix.lon);
  EXPECT_EQ(state.position->time, kSomeSecond + 1);
  EXPECT_EQ(state.altitude, 38000);
  EXPECT_EQ(state.messages, 2u);
}

// A repaired frame of an unknown address stores no CPR half. So after the address is touched, the
// odd frame still has no even half to pair with.
TEST_F(Tracker, ARepairedPositionOfAnUnknownAircraftStoresNoHalf) {
  EXPECT_EQ(tracker.track(load_hex(kEvenHex), frame_verdict::repaired).acceptance,
            frame_acceptance::unknown_address);
  tracker.table().touch(0x40621D);
  const track_outcome odd = tracker.track(load_hex(kOddHex), frame_verdict::undamaged);
  EXPECT_EQ(std::get<airborne_position>(odd.decoded).fix.status, POS_NO_PAIR);
}

// What the usual aircraft data add: the source of the frames (extended squitter
// or replies only), the emitter category, the vertical rate when the velocity
// message carries one, and the signal levels of binary records (0 skipped).
TEST_F(Tracker, SourceCategoryRateAndSignalReachTheRecord) {
  clock_pin(kSomeSecond);
  // DF 20 is not a squitter, so adsb stays false while its signal of 40 becomes the first stored
  // level.
  mode_s_frame reply = load_frame(20, kAddress, 0);  // a Comm-B reply: no squitter
  reply.signal = 40;
  tracker.track(reply, frame_verdict::undamaged);
  EXPECT_FALSE(tracker.table().find(kAddress)->adsb);

  mode_s_frame identification = load_frame(17, kAddress, me_builder().type(4, 3).value());
  // This frame adds no level, so after three frames the count is two.
  identification.signal = 0;
  tracker.track(identification, frame_verdict::undamaged);
  // Rate field 14 (13 x 64 ft/min), sign bit set: descending at 832 ft/min.
  mode_s_frame climbing = load_frame(
      17, kAddress, me_builder().type(19, 1).bits(15, 24, 101).bits(26, 35, 201).bits(37, 37, 1)
                        .bits(38, 46, 14).value());
  climbing.signal = 120;
  tracker.track(climbing, frame_verdict::undamaged);
  aircraft_state state = *tracker.table().find(kAddress);
  EXPECT_TRUE(state.adsb);
  // Type 4 with category 3 is stored as 0xA3.
  EXPECT_EQ(state.category, 0xA3);
  EXPECT_EQ(state.baro_rate, -832);
  EXPECT_EQ(state.signal_count, 2u);
  EXPECT_EQ(state.signals[0], 40);
  EXPECT_EQ(state.signals[1], 120);

  // A velocity whose rate field is 0 leaves the last rate; category 0 ("none")
  // leaves the last category.
  tracker.track(load_frame(17, kAddress,
                           me_builder().type(19, 1).bits(15, 24, 101).bits(26, 35, 201).value()),
                frame_verdict::undamaged);
  tracker.track(load_frame(17, kAddress, me_builder().type(4, 0).value()),
                frame_verdict::undamaged);
  state = *tracker.table().find(kAddress);
  EXPECT_EQ(state.baro_rate, -832);
  EXPECT_EQ(state.category, 0xA3);

  // Only the last eight levels are kept.
  for (std::uint8_t level = 1; level <= 10; ++level) {
    mode_s_frame frame = load_frame(20, kAddress, 0);
    frame.signal = level;
    tracker.track(frame, frame_verdict::undamaged);
  }
  state = *tracker.table().find(kAddress);
  EXPECT_EQ(state.signal_count, kSignalsKept);
  int sum = 0;
  for (const std::uint8_t level : state.signals) sum += level;
  EXPECT_EQ(sum, 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10);
  clock_release();
}

// ---- what a decoded value stores -------------------------------------------

const squitter_message kMessage{kAddress, 6, 2, 0x3123456789ABCD};
const position_result kFix{POS_OK, 52.25720f, 3.91937f};

// Copies at most kCallsignLength characters into a zero-filled callsign, stopping at the
// terminator. A trailing blank in the argument therefore reaches store_news, which the test
// expects to trim.
identification ident(const char* callsign) {
  identification m{kAddress, {}};
  for (std::size_t i = 0; i < kCallsignLength && callsign[i] != '\0'; ++i) m.callsign[i] = callsign[i];
  return m;
}

// Follows the tracker's path: news_of takes the news and its address from the decoded value, and
// store_news applies it with a frame_clock built from now, which gives the position time checked
// below.
void store(aircraft_state& state, const decoded_frame& decoded, std::time_t now) {
  const std::optional<addressed_news> news = news_of(decoded);
  ASSERT_TRUE(news);
  EXPECT_EQ(news->address, kAddress);
  frame_clock clock(now);
  store_news(state, news->news, clock);
}

// The values accumulate in one state, one decoded type at a time. The first two numbers of the
// ground-speed velocity end up as speed and track.
TEST(AircraftNews, StoresWhatTheValueCarries) {
  aircraft_state state;
  state.icao = kAddress;
  store(state, ident("KLM1023 "), kSomeSecond);
  store(state, altitude_reply{kAddress, 4, 38000}, kSomeSecond);
  store(state, identity_reply{kAddress, 1234}, kSomeSecond);
  store(state, velocity_report{kAddress, velocity_kind::ground_speed, {159.2, 182.9, 0}},
        kSomeSecond);
  store(state, airborne_position{kAddress, -1, {}, kFix}, kSomeSecond + 3);
  EXPECT_STREQ(state.callsign.data(), "KLM1023");
  EXPECT_EQ(state.altitude, 38000);  // the invalid altitude of the position is not stored
  EXPECT_EQ(state.squawk, 1234);
  EXPECT_EQ(state.speed, 159.2);
  EXPECT_EQ(state.track, 182.9);
  ASSERT_TRUE(state.known_position());
  EXPECT_EQ(state.known_position()->lat, kFix.lat);
  EXPECT_EQ(state.known_position()->lon, kFix.lon);
  EXPECT_EQ(state.position->time, kSomeSecond + 3);
  EXPECT_TRUE(state.updated);

  // A surface position stores its place and leaves the altitude.
  store(state, surface_position{kMessage, {}, {POS_OK, 52.3f, 4.7f}}, kSomeSecond + 4);
  EXPECT_EQ(state.known_position()->lat, 52.3f);
  EXPECT_EQ(state.altitude, 38000);
}

// Failed position results (no pair, too far), a motionless velocity, an all-call reply, an
// unrecognised squitter and a plain format all give no news, so none of them reaches store_news.
TEST(AircraftNews, RefusalsAndPlainFormatsCarryNone) {
  for (const decoded_frame& d :
       {decoded_frame{airborne_position{kAddress, 38000, {}, {POS_NO_PAIR}}},
        decoded_frame{surface_position{kMessage, {}, {POS_TOO_FAR}}},
        decoded_frame{motionless_velocity{kAddress}}, decoded_frame{all_call_reply{kAddress}},
        decoded_frame{unrecognised_squitter{kMessage}}, decoded_frame{other_format{20}}}) {
    EXPECT_FALSE(news_of(d));
  }
}

}  // namespace
