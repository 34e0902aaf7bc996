// Each publisher from decoded values to the bytes it writes: the SBS-1 lines and
// the level-4 log messages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "modes/decoded.h"
#include "publish/detail_log.h"
#include "publish/sbs_publisher.h"
#include "support/decoding_fixture.h"

namespace {

constexpr std::uint32_t kAddress = 0x4840D6;

// Copies at most kCallsignLength characters, stopping at a NUL; the rest of the callsign stays as
// the {} initialiser left it.
identification ident(const char* callsign) {
  identification m{kAddress, {}};
  for (std::size_t i = 0; i < kCallsignLength && callsign[i] != '\0'; ++i) m.callsign[i] = callsign[i];
  return m;
}

// The message behind the surface and unrecognised cases; the log lines show its second and third
// fields as TC 6 and sub 2.
const squitter_message kMessage{kAddress, 6, 2, 0x3123456789ABCD};

struct publish_case {
  const char* name;
  decoded_frame decoded;
  // The field text starts with the SBS message type digit and a colon, e.g. "3:" then the fields.
  std::string sbs_fields;  // fields 11 to 22 of the SBS-1 line, or "" for none
  std::vector<std::string> log;
};

class Publishers : public decoding_fixture, public testing::WithParamInterface<publish_case> {};

// Each case is published to both outputs; the expected SBS line is a fixed prefix with the
// address, the fixture's time text twice, then the fields after the type.
TEST_P(Publishers, WriteTheLineAndTheMessageOfTheValue) {
  const publish_case& c = GetParam();
  publish_sbs_line(c.decoded, outputs_.sbs);
  publish_detail_log(c.decoded);
  std::string expected_sbs;
  if (!c.sbs_fields.empty()) {
    // For "3:,38000,,,..." the type is "3" and the fields are ",38000,,,...".
    const std::string type = c.sbs_fields.substr(0, 1);
    expected_sbs = "MSG," + type + ",111,11111,4840D6,111111," + sbs_time() + "," + sbs_time() +
                   "," + c.sbs_fields.substr(2) + "\n";
  }
  EXPECT_EQ(sbs_lines(), expected_sbs);
  EXPECT_EQ(log_messages(), c.log);
}

const position_result kFix{POS_OK, 52.25720f, 3.91937f};

// An invalid altitude of -1 is written in the altitude reply line but left empty in the airborne
// one, while both log messages show -1. Position failures, identity replies and motionless
// velocities give a log message or nothing but no SBS line, and speeds and tracks keep one decimal
// (182.88 gives 182.9) while the vertical rate is an integer.
INSTANTIATE_TEST_SUITE_P(
    DecodedValues, Publishers,
    testing::Values(
        publish_case{"AltitudeReply", altitude_reply{kAddress, 4, 38000},
                     "3:,38000,,,,,,,0,0,0,0", {"4 ICAO: 4840D6 ALT: 38000 DF: 4"}},
        publish_case{"InvalidAltitudeReply", altitude_reply{kAddress, 0, -1},
                     "3:,-1,,,,,,,0,0,0,0", {"4 ICAO: 4840D6 ALT: -1 DF: 0"}},
        publish_case{"IdentityReply", identity_reply{kAddress, 1234}, "",
                     {"4 ICAO: 4840D6 SQUAWK: 1234 DF: 5"}},
        publish_case{"AllCall", all_call_reply{kAddress}, "3:,,,,,,,,0,0,0,0", {}},
        publish_case{"Identification", ident("KLM1023 "), "1:KLM1023 ,,,,,,,,0,0,0,0",
                     {"4 icao 4840D6 Callsign KLM1023 "}},
        publish_case{"AirbornePosition", airborne_position{kAddress, 38000, {}, kFix},
                     "3:,38000,,,52.25720,3.91937,,,0,0,0,0",
                     {"4 icao 4840D6 alt 38000 lat 52.25720 lon 3.91937"}},
        publish_case{"AirbornePositionInvalidAltitude", airborne_position{kAddress, -1, {}, kFix},
                     "3:,,,,52.25720,3.91937,,,0,0,0,0",
                     {"4 icao 4840D6 alt -1 lat 52.25720 lon 3.91937"}},
        publish_case{"AirborneWithoutPair", airborne_position{kAddress, 38000, {}, {POS_NO_PAIR}}, "",
                     {"4 No second frame within reasonable timeframe"}},
        publish_case{"AirborneZonesDiffer",
                     airborne_position{kAddress, 38000, {}, {POS_ZONE_MISMATCH}}, "",
                     {"4 NL not same"}},
        publish_case{"AirborneTooFar",
                     airborne_position{kAddress, 38000, {}, {POS_TOO_FAR, 0, 0, 351.25f}}, "",
                     {"4 Distance 351.250000 "}},
        publish_case{"SurfacePosition", surface_position{kMessage, {}, kFix},
                     "3:,0,,,52.25720,3.91937,,,0,0,0,0",
                     {"4 icao 4840D6 Ground alt 0 lat 52.25720 lon 3.91937"}},
        publish_case{"SurfaceWithoutPair", surface_position{kMessage, {}, {POS_NO_PAIR}}, "",
                     {"4 ICAO:4840D6 TC:6 LONG: 3123456789ABCD sub: 2"}},
        publish_case{"Velocity",
                     velocity_report{kAddress, velocity_kind::ground_speed, {159.2, 182.88, -832}},
                     "4:,,159.2,182.9,,,-832,,0,0,0,0",
                     {"4 icao 4840D6 gnd_spd 159.2 vert_spd -832.0 heading 182.9"}},
        publish_case{"VelocitySubtype0",
                     velocity_report{kAddress, velocity_kind::subtype0, {100, 90, 64}},
                     "4:,,100.0,90.0,,,64,,0,0,0,0",
                     {"4 TYPE0 icao 4840D6 gnd_spd 100.0 track 90.0"}},
        publish_case{"Airspeed", velocity_report{kAddress, velocity_kind::airspeed, {250, 45, 0}},
                     "4:,,250.0,45.0,,,0,,0,0,0,0",
                     {"4 icao 4840D6 gnd_spd 250.0 vert_spd 0.0 heading 45.0 NEW SubType"}},
        publish_case{"Motionless", motionless_velocity{kAddress}, "", {}},
        publish_case{"Unrecognised", unrecognised_squitter{kMessage}, "",
                     {"4 ICAO:4840D6 TC:6 LONG: 3123456789ABCD sub: 2"}},
        publish_case{"AllCallFormatIsNotNamed", other_format{11}, "", {}},
        publish_case{"HigherFormatIsNamed", other_format{20}, "", {"4 DF: 20"}}),
    [](const testing::TestParamInfo<publish_case>& info) { return std::string(info.param.name); });

using RepairLog = decoding_fixture;

// The fixture starts at the debug level, so the first call logs; after dropping to the detail
// level the second writes nothing, leaving one message.
TEST_F(RepairLog, UnknownRepairedFrameIsNamedAtTheDebugLevelOnly) {
  const auto frame = parse_frame_line("*5D484FDEA248F5", kShortFrameBytes);
  log_unknown_repaired_frame(*frame);
  log_set_level(log_level::detail);
  log_unknown_repaired_frame(*frame);
  EXPECT_EQ(log_messages(), std::vector<std::string>{
                                "5 CRC correction successful but ICAO not known: *5D484FDEA248F5"});
}

}  // namespace
