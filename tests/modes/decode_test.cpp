// Decoding as a pure function from a frame value to what the frame carries: no
// table, no home, nothing kept between frames.

#include "modes/decode.h"

#include <gtest/gtest.h>

#include <string>

#include "modes/frame.h"
#include "support/squitter_test_support.h"

namespace {

using namespace squitter_test;

// The address passed to overlaid_reply comes back in the decoded reply; DF 4 yields an altitude
// and DF 5 a squawk.
TEST(Decode, OverlaidRepliesCarryTheirFieldWhateverTheAddress) {
  const decoded_frame altitude = decode_overlaid_reply(overlaid_reply(4, 0x1838, 0x4840D6));
  ASSERT_TRUE(std::holds_alternative<altitude_reply>(altitude));
  // 0x1838 decodes to 38000 feet, the same value the altitude tests expect for this code in its
  // 13-bit form.
  EXPECT_EQ(std::get<altitude_reply>(altitude).altitude, 38000);
  EXPECT_EQ(std::get<altitude_reply>(altitude).df, 4u);
  EXPECT_EQ(std::get<altitude_reply>(altitude).address, 0x4840D6u);

  const decoded_frame identity = decode_overlaid_reply(overlaid_reply(5, 0x0A5B, 0x4840D6));
  ASSERT_TRUE(std::holds_alternative<identity_reply>(identity));
  // The identity field comes back unchanged as the squawk value.
  EXPECT_EQ(std::get<identity_reply>(identity).squawk, 0x0A5B);
}

TEST(Decode, OtherOverlaidRepliesCarryOnlyTheirFormat) {
  // Formats 1, 2, 3, 6 and 7 give other_format holding only their DF; the altitude field and
  // address passed in play no part.
  for (const unsigned df : {1u, 2u, 3u, 6u, 7u}) {
    const decoded_frame decoded = decode_overlaid_reply(overlaid_reply(df, 0x1838, 0x123456));
    ASSERT_TRUE(std::holds_alternative<other_format>(decoded)) << df;
    EXPECT_EQ(std::get<other_format>(decoded).df, df);
  }
}

TEST(Decode, AllCallIdentificationAndVelocity) {
  const decoded_frame all_call = decode_checked_frame(load_hex("5D484FDEA248F5"));
  ASSERT_TRUE(std::holds_alternative<all_call_reply>(all_call));
  EXPECT_EQ(std::get<all_call_reply>(all_call).address, 0x484FDEu);

  const decoded_frame ident = decode_checked_frame(load_hex("8D4840D6202CC371C32CE0576098"));
  ASSERT_TRUE(std::holds_alternative<identification>(ident));
  // The callsign is padded with a space to eight characters and compared as a C string, so its
  // array ends in a null.
  EXPECT_STREQ(std::get<identification>(ident).callsign.data(), "KLM1023 ");

  const decoded_frame speed = decode_checked_frame(load_hex("8D485020994409940838175B284F"));
  ASSERT_TRUE(std::holds_alternative<velocity_report>(speed));
  const velocity_report& v = std::get<velocity_report>(speed);
  EXPECT_EQ(v.kind, velocity_kind::ground_speed);
  // Speed and track are checked to within 0.05, and the vertical rate must match exactly.
  EXPECT_NEAR(v.value.speed, 159.2, 0.05);
  EXPECT_NEAR(v.value.track, 182.9, 0.05);
  EXPECT_EQ(v.value.vertical_rate, -832.0);
}

TEST(Decode, PositionsCarryTheirRawCprFieldsAndNoFixYet) {
  struct position_case {
    const char* hex;
    int format;
    std::uint32_t lat, lon;
  };
  const position_case cases[] = {
      {"8D40621D58C382D690C8AC2863A7", 0, 93000, 51372},
      {"8D40621D58C386435CC412692AD6", 1, 74158, 50194},
  };
  for (const position_case& c : cases) {
    // Decoding the same frame twice gives the same value: nothing is kept.
    for (int repeat = 0; repeat < 2; ++repeat) {
      // Each frame is decoded twice with a fresh call, and both results must be equal.
      const decoded_frame decoded = decode_checked_frame(load_hex(c.hex));
      ASSERT_TRUE(std::holds_alternative<airborne_position>(decoded)) << c.hex;
      const airborne_position& p = std::get<airborne_position>(decoded);
      EXPECT_EQ(p.address, 0x40621Du);
      EXPECT_EQ(p.altitude, 38000);
      EXPECT_EQ(p.cpr.format, c.format);
      EXPECT_EQ(p.cpr.lat, c.lat);
      EXPECT_EQ(p.cpr.lon, c.lon);
      // With only one frame decoded there is no other frame to pair it with, so the fix stays
      // POS_NO_PAIR.
      EXPECT_EQ(p.fix.status, POS_NO_PAIR);
      // Airborne positions are not forwarded, while the DF 20 frame below is.
      EXPECT_FALSE(frame_is_forwarded(decoded));
    }
  }

  const decoded_frame surface = decode_checked_frame(load_hex("8C4841753A8A35323FAEBDAC702D"));
  ASSERT_TRUE(std::holds_alternative<surface_position>(surface));
  EXPECT_EQ(std::get<surface_position>(surface).message.address, 0x484175u);
  // A surface position also carries its address and has no fix yet.
  EXPECT_EQ(std::get<surface_position>(surface).fix.status, POS_NO_PAIR);
}

TEST(Decode, MessagesWithoutADecodedMeaning) {
  // Type code 0 has no decoded meaning, so the message comes back with its address, type code,
  // subtype and ME field as they were given.
  const decoded_frame type0 = decode_checked_frame(load_frame(17, 0xABCDEF, 0x0123456789ABCD));
  ASSERT_TRUE(std::holds_alternative<unrecognised_squitter>(type0));
  const squitter_message& m = std::get<unrecognised_squitter>(type0).message;
  EXPECT_EQ(m.address, 0xABCDEFu);
  EXPECT_EQ(m.type_code, 0u);
  EXPECT_EQ(m.subtype, 1u);
  EXPECT_EQ(m.me, 0x0123456789ABCDu);

  // Velocity subtype 1 whose components are both 0.
  const std::uint64_t still =
      me_builder().type(19, 1).bits(15, 24, 1).bits(26, 35, 1).value();
  const decoded_frame motionless = decode_checked_frame(load_frame(17, 0xABCDEF, still));
  // Such a frame becomes motionless_velocity instead of a velocity_report and is not forwarded.
  EXPECT_TRUE(std::holds_alternative<motionless_velocity>(motionless));
  EXPECT_FALSE(frame_is_forwarded(motionless));

  // DF 20 with an all-zero payload decodes to other_format and, unlike positions and motionless
  // velocities, is forwarded.
  const decoded_frame df20 = decode_checked_frame(load_frame(20, 0xABCDEF, 0));
  ASSERT_TRUE(std::holds_alternative<other_format>(df20));
  EXPECT_EQ(std::get<other_format>(df20).df, 20u);
  EXPECT_TRUE(frame_is_forwarded(df20));
}

TEST(Decode, ShortFrameOfASquitterFormatHasNoMeField) {
  // A short frame whose format is DF 17 has no room for an ME field, so it decodes to other_format
  // with DF 17 instead of a squitter message.
  mode_s_frame frame = load_hex("8D4840D6000000");
  const decoded_frame decoded = decode_checked_frame(frame);
  ASSERT_TRUE(std::holds_alternative<other_format>(decoded));
  EXPECT_EQ(std::get<other_format>(decoded).df, 17u);
}

}  // namespace
