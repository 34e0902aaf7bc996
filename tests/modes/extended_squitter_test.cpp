/*
 * Tests how Mode S frames, mostly extended squitters, are decoded and published. Each fixture test
 * loads a frame, either from hex or built from an ME field with me_builder, then sends it through
 * decode_and_publish. It then checks four results: the forwarded flag, the captured detail log,
 * the SBS-1 lines drained with take_sbs_lines, and the tracker's aircraft record. Tracker table,
 * home position and pinned clock persist across calls within a test, so position tests must decode
 * the first frame of a CPR pair before the second. The last test replays a recorded session
 * against a tab-separated reference decode, and only when the shared data files exist.
 */
#include "modes/decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "modes/callsign.h"
#include "publish/detail_log.h"
#include "publish/sbs_publisher.h"
#include "support/squitter_test_support.h"
#include "support/shared_data.h"

namespace {

using namespace squitter_test;

// Address that decode_me writes into every frame it builds, so record(kAddress) finds the entry
// those frames update.
constexpr std::uint32_t kAddress = 0x4840D6;

// Text of an SBS-1 line with the fixed time stamp; `fields` are fields 11 to 17.
std::string sbs_line(const char* type, const char* address, const std::string& fields,
                     const char* time = kSomeSecondText) {
  // Six commas means exactly seven fields, which keeps the whole line at 22 fields. The prefix
  // gives six, the two time arguments give four (each holds a date, a comma and a time), then come
  // fields 11 to 17, an empty field 18, and four zeros.
  EXPECT_EQ(std::count(fields.begin(), fields.end(), ','), 6) << fields;
  return std::string("MSG,") + type + ",111,11111," + address + ",111111," + time + "," + time +
         "," + fields + ",,0,0,0,0\n";
}

// Keeps empty fields. "a,,b" gives three parts, a trailing separator gives a trailing empty part,
// and a string with no separator gives one part.
std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = line.find(separator, start)) != std::string::npos; start = end + 1) {
    parts.push_back(line.substr(start, end - start));
  }
  parts.push_back(line.substr(start));
  return parts;
}

// The 22 fields of one SBS-1 line (its final line feed dropped).
std::vector<std::string> sbs_fields(const std::string& line) {
  // Assumes the line ends in exactly one line feed; anything after that character would be cut
  // instead.
  return split(line.substr(0, line.size() - 1), ',');
}

class ExtendedSquitterTest : public decoder_test {
 protected:
  // Decodes frame_ and publishes it to the log, the table and the SBS-1 queue,
  // with the level-4 log captured; true when the frame would be forwarded.
  bool decode(std::string* log_text = nullptr) {
    // Created before the decode and read after it, so the returned text covers everything logged
    // during that one publish step.
    detail_log log;
    const bool forwarded = decode_and_publish(frame_);
    const std::string text = log.text();
    if (log_text != nullptr) *log_text = text;
    return forwarded;
  }
  bool decode_hex(const char* hex, std::string* log_text = nullptr) {
    frame_ = load_hex(hex);
    return decode(log_text);
  }
  // df defaults to 17; the downlink-format test passes other values through the same builder.
  bool decode_me(std::uint64_t me, std::string* log_text = nullptr, unsigned df = 17) {
    frame_ = load_frame(df, kAddress, me);
    return decode(log_text);
  }
  // Same sequence that the recorded-session test calls directly, so the fixture cases and the
  // replay exercise one path.
  bool decode_and_publish(const mode_s_frame& frame) {
    decoded_frame decoded = decode_checked_frame(frame);
    tracker.take_in(decoded);
    publish_detail_log(decoded);
    publish_sbs_line(decoded, outputs.sbs);
    return frame_is_forwarded(decoded);
  }
  mode_s_frame frame_;
  // Throws rather than dereferencing an empty optional, so a missing entry fails the test cleanly;
  // the caller gets a copy, not a live view of the table.
  aircraft_state record(std::uint32_t address) {
    const std::optional<aircraft_state> r = tracker.table().find(address);
    if (!r) throw std::runtime_error("no record");
    return *r;
  }
};

// ---- Downlink formats --------------------------------------------------------

TEST_F(ExtendedSquitterTest, AllCallReplyGivesTheBareLine) {
  std::string log;
  // A DF 11 reply is forwarded and gives a MSG,3 line with fields 11 to 17 empty, and it writes
  // nothing to the log.
  EXPECT_TRUE(decode_hex("5D484FDEA248F5", &log));
  EXPECT_EQ(take_sbs_lines(), sbs_line("3", "484FDE", ",,,,,,"));
  EXPECT_EQ(log, "");
  // Whatever the rest of the frame holds.
  frame_ = load_frame(11, 0xABCDEF, 0xFFFFFFFFFFFFFF);
  EXPECT_TRUE(decode());
  EXPECT_EQ(take_sbs_lines(), sbs_line("3", "ABCDEF", ",,,,,,"));
}

TEST_F(ExtendedSquitterTest, OtherFormatsAboveElevenAreLoggedBelowAreSilent) {
  struct df_case {
    unsigned df;
    const char* log;
  };
  // Formats 0, 4, 5 and 10 produce neither log nor line; formats 12 and above log "DF: n". Every
  // case is still forwarded and gives no SBS line.
  const df_case cases[] = {{0, ""},          {4, ""},          {5, ""},
                           {10, ""},         {12, "DF: 12\n"}, {16, "DF: 16\n"},
                           {20, "DF: 20\n"}, {21, "DF: 21\n"}, {24, "DF: 24\n"},
                           {31, "DF: 31\n"}};
  for (const df_case& c : cases) {
    SCOPED_TRACE(c.df);
    std::string log;
    EXPECT_TRUE(decode_me(me_builder().type(4).value(), &log, c.df));
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(take_sbs_lines(), "");
  }
}

// ---- Identification ------------------------------------------------------------

TEST_F(ExtendedSquitterTest, IdentificationGivesTheCallsignLineAndStoresItTrimmed) {
  // The entry must exist beforehand so record() finds it and the updated flag can be checked.
  tracker.table().touch(kAddress);
  std::string log;
  EXPECT_TRUE(decode_hex("8D4840D6202CC371C32CE0576098", &log));
  EXPECT_EQ(log, "icao 4840D6 Callsign KLM1023 \n");
  EXPECT_EQ(take_sbs_lines(), sbs_line("1", "4840D6", "KLM1023 ,,,,,,"));
  // The SBS field keeps the callsign's trailing space, but the table stores it trimmed.
  EXPECT_STREQ(record(kAddress).callsign.data(), "KLM1023");
  EXPECT_TRUE(record(kAddress).updated);
}

TEST_F(ExtendedSquitterTest, BlankCallsignGivesEightSpacesAndAnEmptyTableEntry) {
  tracker.table().touch(kAddress);
  me_builder me;
  me.type(4);
  // Eight six-bit characters at ME bits 9-14, 15-20, up to 51-56. Code 32 falls in the space run
  // of the table in CharacterSetCoversAllSixtyFourCodes (indices 27 to 47), so the log and line
  // keep eight spaces while the table stores an empty string.
  for (unsigned bit = 9; bit <= 51; bit += 6) me.bits(bit, bit + 5, 32);
  std::string log;
  EXPECT_TRUE(decode_me(me.value(), &log));
  EXPECT_EQ(log, "icao 4840D6 Callsign         \n");
  EXPECT_EQ(take_sbs_lines(), sbs_line("1", "4840D6", "        ,,,,,,"));
  EXPECT_STREQ(record(kAddress).callsign.data(), "");
}

TEST(Callsign, CharacterSetCoversAllSixtyFourCodes) {
  // Index equals code: 0 is '@', 1 to 26 are letters, 27 to 47 spaces, 48 to 57 digits, 58 to 63
  // spaces.
  std::string expected = "@ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  expected += std::string(21, ' ') + "0123456789" + std::string(6, ' ');
  ASSERT_EQ(expected.size(), 64u);
  for (unsigned code = 0; code < 64; ++code) {
    me_builder me;
    // The same code goes in all eight positions, so any slot mapped wrongly shows up as a
    // mismatched character.
    for (unsigned bit = 9; bit <= 51; bit += 6) me.bits(bit, bit + 5, code);
    char callsign[kCallsignLength + 1];
    decode_callsign(me.value(), callsign);
    EXPECT_EQ(std::string(callsign), std::string(8, expected[code])) << "code " << code;
  }
}

TEST(Callsign, FirstCodeComesFirst) {
  me_builder me;
  // Decodes as A, B, C, 0, 9, @, Z, space, which shows that the lowest bit numbers give the first
  // character.
  const unsigned codes[] = {1, 2, 3, 48, 57, 0, 26, 32};
  for (unsigned i = 0; i < 8; ++i) me.bits(9 + 6 * i, 14 + 6 * i, codes[i]);
  char callsign[kCallsignLength + 1];
  decode_callsign(me.value(), callsign);
  EXPECT_STREQ(callsign, "ABC09@Z ");
}

// ---- Unrecognised messages -------------------------------------------------------

TEST_F(ExtendedSquitterTest, UnrecognisedTypeCodesAreLoggedWithTheirMeField) {
  struct tc_case {
    unsigned type_code;
    unsigned subtype;
    const char* log;
  };
  // Bits 9 to 56 stay fixed while the top byte is type code shifted left three bits plus subtype.
  // For example 15 and 7 give 0x7F, and 0 and 0 give a leading zero byte that the log drops. Type
  // 19 with subtypes 5 and 7 also lands here, so velocity decoding accepts only some subtypes.
  const tc_case cases[] = {
      {0, 0, "ICAO:4840D6 TC:0 LONG: 2CC371C32CE0 sub: 0\n"},
      {1, 2, "ICAO:4840D6 TC:1 LONG: A2CC371C32CE0 sub: 2\n"},
      {3, 0, "ICAO:4840D6 TC:3 LONG: 182CC371C32CE0 sub: 0\n"},
      {15, 7, "ICAO:4840D6 TC:15 LONG: 7F2CC371C32CE0 sub: 7\n"},
      {20, 0, "ICAO:4840D6 TC:20 LONG: A02CC371C32CE0 sub: 0\n"},
      {31, 5, "ICAO:4840D6 TC:31 LONG: FD2CC371C32CE0 sub: 5\n"},
      {19, 5, "ICAO:4840D6 TC:19 LONG: 9D2CC371C32CE0 sub: 5\n"},
      {19, 7, "ICAO:4840D6 TC:19 LONG: 9F2CC371C32CE0 sub: 7\n"},
  };
  for (const tc_case& c : cases) {
    SCOPED_TRACE(c.type_code);
    std::string log;
    const std::uint64_t me = me_builder().bits(9, 56, 0x2CC371C32CE0).type(c.type_code, c.subtype).value();
    EXPECT_TRUE(decode_me(me, &log));
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(take_sbs_lines(), "");
  }
}

// ---- Airborne positions ------------------------------------------------------------

constexpr char kOddFrame[] = "8D40621D58C386435CC412692AD6";   // 38000 ft, 74158/50194
constexpr char kEvenFrame[] = "8D40621D58C382D690C8AC2863A7";  // 38000 ft, 93000/51372

// The address must be in the table first so record() can read the stored position afterwards.
TEST_F(ExtendedSquitterTest, AirbornePairGivesThePositionLineOnTheSecondFrame) {
  tracker.table().touch(0x40621D);
  std::string log;
  // An odd frame alone is refused and not forwarded; the position only comes once the partner
  // frame arrives.
  EXPECT_FALSE(decode_hex(kOddFrame, &log));
  EXPECT_EQ(log, "No second frame within reasonable timeframe\n");
  EXPECT_EQ(take_sbs_lines(), "");
  // The pair is two seconds apart, and the line's time stamp follows the pinned clock, which is
  // why this line passes its own time text.
  clock_pin(kSomeSecond + 2);
  EXPECT_TRUE(decode_hex(kEvenFrame, &log));
  EXPECT_EQ(log, "icao 40621D alt 38000 lat 52.25720 lon 3.91937\n");
  EXPECT_EQ(take_sbs_lines(), sbs_line("3", "40621D", ",38000,,,52.25720,3.91937,",
                                       "2026/12/06,08:08:13.000"));
  const aircraft_state r = record(0x40621D);
  EXPECT_EQ(r.altitude, 38000);
  EXPECT_FLOAT_EQ(r.position->where.lat, 52.2572021f);
  EXPECT_FLOAT_EQ(r.position->where.lon, 3.9193726f);
}

// An airborne position frame of the example pair with another altitude code.
std::uint64_t airborne_me(unsigned altitude_code, int parity) {
  // Parity 1 uses the odd lat/lon pair of kOddFrame and parity 0 the even pair, so only the
  // altitude code differs from the example frames.
  return me_builder()
      .type(11)
      .bits(9, 20, altitude_code)
      .bits(22, 22, static_cast<unsigned>(parity))
      .bits(23, 39, parity != 0 ? 74158 : 93000)
      .bits(40, 56, parity != 0 ? 50194 : 51372)
      .value();
}

TEST_F(ExtendedSquitterTest, InvalidOrNegativeAltitudeLeavesTheFieldEmptyAndTheTableUnchanged) {
  struct altitude_case {
    const char* name;
    unsigned code;
    const char* log;
    const char* field;
  };
  // The log prints the decoded altitude, even -1 and -325, but the SBS field is empty for negative
  // values. In all three cases the table keeps the 12000 set before, even for zero feet.
  const altitude_case cases[] = {
      {"invalid Gillham", 0x000, "icao 4840D6 alt -1 lat 52.25720 lon 3.91937\n", ""},
      {"below sea level", 0x03B, "icao 4840D6 alt -325 lat 52.25720 lon 3.91937\n", ""},
      {"zero feet", 0x058, "icao 4840D6 alt 0 lat 52.25720 lon 3.91937\n", "0"},
  };
  for (const altitude_case& c : cases) {
    SCOPED_TRACE(c.name);
    tracker.table().clear();
    tracker.table().touch(kAddress);
    tracker.table().update(kAddress, {.altitude = 12000});
    // The odd frame is refused for lack of a partner; the even frame then completes the pair.
    EXPECT_FALSE(decode_me(airborne_me(c.code, 1)));
    std::string log;
    EXPECT_TRUE(decode_me(airborne_me(c.code, 0), &log));
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(take_sbs_lines(),
              sbs_line("3", "4840D6", std::string(",") + c.field + ",,,52.25720,3.91937,"));
    EXPECT_EQ(record(kAddress).altitude, 12000);
  }
}

TEST_F(ExtendedSquitterTest, AirborneRefusalsReturnZeroWithTheirMessages) {
  // Zone counts differ: even latitude just below 10.4705, odd just above.
  const cpr_raw even = cpr_encode(10.465, 20.0, 0, false);
  const cpr_raw odd = cpr_encode(10.476, 20.0, 1, false);
  auto me = [](cpr_raw raw, unsigned parity) {
    return me_builder().type(11).bits(9, 20, 0xC38).bits(22, 22, parity).bits(23, 39, raw.lat).bits(40, 56, raw.lon).value();
  };
  // The first frame of the pair is refused for lack of a partner; only the second reaches the
  // zone-count comparison.
  EXPECT_FALSE(decode_me(me(even, 0)));
  std::string log;
  EXPECT_FALSE(decode_me(me(odd, 1), &log));
  EXPECT_EQ(log, "NL not same\n");

  // Too far: only the distance message.
  tracker.table().clear();
  // A home far from the example position makes the decoded pair fail the distance check.
  tracker.set_home({40.0f, 4.0f});
  EXPECT_FALSE(decode_me(airborne_me(0xC38, 1)));
  EXPECT_FALSE(decode_me(airborne_me(0xC38, 0), &log));
  // The log is a single line beginning "Distance 7" and ending in a space and line feed, with no
  // position line after it.
  EXPECT_EQ(log.rfind("Distance 7", 0), 0u) << log;
  EXPECT_EQ(log.find('\n'), log.size() - 1);
  EXPECT_EQ(log.substr(log.size() - 2), " \n");
  EXPECT_EQ(take_sbs_lines(), "");
}

TEST_F(ExtendedSquitterTest, PublishedPairDecodesInBothOrders) {
  constexpr char kEven[] = "8D40058B58C901375147EFD09357";
  constexpr char kOdd[] = "8D40058B58C904A87F402D3B8C59";
  // No clock_pin between these frames, so all three decodes happen at the same pinned time.
  EXPECT_FALSE(decode_hex(kEven));
  EXPECT_TRUE(decode_hex(kOdd));
  EXPECT_EQ(take_sbs_lines(), sbs_line("3", "40058B", ",39000,,,49.81755,6.08442,"));
  // The even frame decoded again gives a slightly different position: the result is computed from
  // whichever frame of the pair arrived last.
  EXPECT_TRUE(decode_hex(kEven));
  EXPECT_EQ(take_sbs_lines(), sbs_line("3", "40058B", ",39000,,,49.82410,6.06785,"));
}

// ---- Surface positions --------------------------------------------------------------

TEST_F(ExtendedSquitterTest, SurfacePairNearHomeGivesAPositionLineWithAltitudeZero) {
  // A surface pair is decoded against the home position.
  tracker.set_home({51.990f, 4.375f});
  tracker.table().touch(0x484175);
  tracker.table().update(0x484175, {.altitude = 2000});
  std::string log;
  EXPECT_TRUE(decode_hex("8C4841753AAB238733C8CD4020B1", &log));
  // Without a partner, the first surface frame is logged as an unrecognised type 7 message, is
  // forwarded, and gives no line.
  EXPECT_EQ(log, "ICAO:484175 TC:7 LONG: 3AAB238733C8CD sub: 2\n");
  EXPECT_EQ(take_sbs_lines(), "");
  EXPECT_TRUE(decode_hex("8C4841753A8A35323FAEBDAC702D", &log));
  EXPECT_EQ(log, "icao 484175 Ground alt 0 lat 52.32061 lon 4.73473\n");
  // The SBS altitude field reads 0 for a surface position, but the table keeps the 2000 stored
  // before, as the check on r.altitude shows.
  EXPECT_EQ(take_sbs_lines(), sbs_line("3", "484175", ",0,,,52.32061,4.73473,"));
  const aircraft_state r = record(0x484175);
  EXPECT_NEAR(r.position->where.lat, 52.320607, 0.0001);
  EXPECT_NEAR(r.position->where.lon, 4.734735, 0.0001);
  EXPECT_EQ(r.altitude, 2000);
}

TEST_F(ExtendedSquitterTest, NonTransponderSurfacePairDecodesLikeTheSource) {
  tracker.set_home({43.63f, 1.37f});
  // Both frames are decoded at the same pinned time; only the second yields the line.
  EXPECT_TRUE(decode_hex("903a23ff426a38565950432ebf95"));
  EXPECT_TRUE(decode_hex("903a23ff426a4e65f7487a775d17"));
  EXPECT_EQ(take_sbs_lines(), sbs_line("3", "3A23FF", ",0,,,43.62646,1.37476,"));
}

TEST_F(ExtendedSquitterTest, SurfaceMessagesWithoutAPositionAreRelayedTooFarAreNot) {
  // A pair without home or a known position: unrecognised, and forwarded.
  std::string log;
  // With no home set, both frames of the pair are treated as unrecognised and forwarded.
  EXPECT_TRUE(decode_hex("8C4841753AAB238733C8CD4020B1"));
  EXPECT_TRUE(decode_hex("8C4841753A8A35323FAEBDAC702D", &log));
  EXPECT_EQ(log, "ICAO:484175 TC:7 LONG: 3A8A35323FAEBD sub: 2\n");
  // Home 460 NM away.
  tracker.set_home({44.7f, 4.7f});
  // Decoding the same second frame again, now with a distant home, the pair is refused and a
  // distance message is logged instead.
  EXPECT_FALSE(decode_hex("8C4841753A8A35323FAEBDAC702D", &log));
  EXPECT_EQ(log.rfind("Distance 4", 0), 0u) << log;
  EXPECT_EQ(take_sbs_lines(), "");
}

// ---- Velocity ----------------------------------------------------------------------

struct velocity_fields {
  unsigned subtype;
  unsigned se, ew;  // sign bit (1 west), field
  unsigned sn, ns;  // sign bit (1 south), field
  unsigned sv, vr;  // sign bit (1 down), field
};

// Ground-speed layout (subtypes 1 to 4; for 3 and 4 the "ew" field is the heading
// with its status bit and "ns" the airspeed with its type bit).
std::uint64_t velocity_me(const velocity_fields& f) {
  return me_builder()
      .type(19, f.subtype)
      .bits(14, 14, f.se)
      .bits(15, 24, f.ew)
      .bits(25, 25, f.sn)
      .bits(26, 35, f.ns)
      .bits(37, 37, f.sv)
      .bits(38, 46, f.vr)
      .value();
}

struct velocity_case {
  const char* name;
  velocity_fields fields;
  const char* line_fields;  // fields 13, 14 and 17
  const char* log;
};

TEST_F(ExtendedSquitterTest, GroundAndAirspeedVelocities) {
  // In subtypes 1 and 2, speed components are field minus one, times four in subtype 2 (101 gives
  // 400). Airspeed uses the field as is, times four in subtype 4 (500 gives 2000). The vertical
  // rate is (field minus one) times 64, so 37 with the down bit gives -2304. Heading comes from
  // the components, so ew 51 and ns 101 give east 50 and north 100: speed 111.8 and heading 26.6.
  const velocity_case cases[] = {
      {"north", {1, 0, 1, 0, 101, 0, 1}, "100.0,0.0,,,0",
       "icao 4840D6 gnd_spd 100.0 vert_spd 0.0 heading 0.0\n"},
      {"south", {1, 0, 1, 1, 101, 0, 1}, "100.0,180.0,,,0",
       "icao 4840D6 gnd_spd 100.0 vert_spd 0.0 heading 180.0\n"},
      {"east", {1, 0, 101, 0, 1, 0, 1}, "100.0,90.0,,,0",
       "icao 4840D6 gnd_spd 100.0 vert_spd 0.0 heading 90.0\n"},
      {"west", {1, 1, 101, 0, 1, 0, 1}, "100.0,270.0,,,0",
       "icao 4840D6 gnd_spd 100.0 vert_spd 0.0 heading 270.0\n"},
      {"north east", {1, 0, 101, 0, 101, 0, 1}, "141.4,45.0,,,0",
       "icao 4840D6 gnd_spd 141.4 vert_spd 0.0 heading 45.0\n"},
      {"south east", {1, 0, 101, 1, 101, 0, 1}, "141.4,135.0,,,0",
       "icao 4840D6 gnd_spd 141.4 vert_spd 0.0 heading 135.0\n"},
      {"south west", {1, 1, 101, 1, 101, 0, 1}, "141.4,225.0,,,0",
       "icao 4840D6 gnd_spd 141.4 vert_spd 0.0 heading 225.0\n"},
      {"north west", {1, 1, 101, 0, 101, 0, 1}, "141.4,315.0,,,0",
       "icao 4840D6 gnd_spd 141.4 vert_spd 0.0 heading 315.0\n"},
      {"north north east", {1, 0, 51, 0, 101, 0, 1}, "111.8,26.6,,,0",
       "icao 4840D6 gnd_spd 111.8 vert_spd 0.0 heading 26.6\n"},
      {"supersonic east", {2, 0, 101, 0, 1, 0, 1}, "400.0,90.0,,,0",
       "icao 4840D6 gnd_spd 400.0 vert_spd 0.0 heading 90.0\n"},
      {"descending", {1, 0, 1, 0, 101, 1, 11}, "100.0,0.0,,,-640",
       "icao 4840D6 gnd_spd 100.0 vert_spd -640.0 heading 0.0\n"},
      {"climbing", {1, 0, 1, 0, 101, 0, 17}, "100.0,0.0,,,1024",
       "icao 4840D6 gnd_spd 100.0 vert_spd 1024.0 heading 0.0\n"},
      {"airspeed and heading", {3, 1, 694, 1, 376, 1, 37}, "376.0,244.0,,,-2304",
       "icao 4840D6 gnd_spd 376.0 vert_spd -2304.0 heading 244.0 NEW SubType\n"},
      {"indicated airspeed", {3, 1, 256, 0, 250, 0, 1}, "250.0,90.0,,,0",
       "icao 4840D6 gnd_spd 250.0 vert_spd 0.0 heading 90.0 NEW SubType\n"},
      {"heading unavailable", {3, 0, 694, 1, 376, 0, 1}, "376.0,0.0,,,0",
       "icao 4840D6 gnd_spd 376.0 vert_spd 0.0 heading 0.0 NEW SubType\n"},
      {"airspeed unavailable", {3, 1, 512, 1, 0, 0, 1}, "0.0,180.0,,,0",
       "icao 4840D6 gnd_spd 0.0 vert_spd 0.0 heading 180.0 NEW SubType\n"},
      {"supersonic airspeed", {4, 1, 768, 1, 500, 0, 2}, "2000.0,270.0,,,64",
       "icao 4840D6 gnd_spd 2000.0 vert_spd 64.0 heading 270.0 NEW SubType\n"},
      {"nothing known in subtype 3", {3, 0, 0, 0, 0, 0, 1}, "0.0,0.0,,,0",
       "icao 4840D6 gnd_spd 0.0 vert_spd 0.0 heading 0.0 NEW SubType\n"},
  };
  for (const velocity_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    EXPECT_TRUE(decode_me(velocity_me(c.fields), &log));
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(take_sbs_lines(), sbs_line("4", "4840D6", std::string(",,") + c.line_fields));
  }
}

TEST_F(ExtendedSquitterTest, VelocitySubtypeZero) {
  struct type0_case {
    unsigned se, ew, sn, ns, sv, vr;
    const char* line_fields;
    const char* log;
  };
  const type0_case cases[] = {
      {0, 1, 0, 101, 0, 20, "100.0,0.0,,,640", "TYPE0 icao 4840D6 gnd_spd 100.0 track 0.0\n"},
      {1, 101, 1, 1, 1, 3, "100.0,270.0,,,-96", "TYPE0 icao 4840D6 gnd_spd 100.0 track 270.0\n"},
      {0, 1501, 1, 2001, 0, 0, "2500.0,143.1,,,0", "TYPE0 icao 4840D6 gnd_spd 2500.0 track 143.1\n"},
  };
  for (const type0_case& c : cases) {
    // Subtype 0 has its own layout: 11-bit components at bits 11-21 and 23-33, vertical sign at 41
    // and field at 42-50. The shown rates are the field times 32, so 20 gives 640 and 3 with the
    // down bit gives -96. Components 1500 east and 2000 south give speed 2500 and track 143.1.
    const std::uint64_t me = me_builder()
                                 .type(19, 0)
                                 .bits(10, 10, c.se)
                                 .bits(11, 21, c.ew)
                                 .bits(22, 22, c.sn)
                                 .bits(23, 33, c.ns)
                                 .bits(41, 41, c.sv)
                                 .bits(42, 50, c.vr)
                                 .value();
    std::string log;
    EXPECT_TRUE(decode_me(me, &log));
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(take_sbs_lines(), sbs_line("4", "4840D6", std::string(",,") + c.line_fields));
  }
}

TEST_F(ExtendedSquitterTest, VelocityWithoutMotionOrInformationIsDropped) {
  // Created first so the final check can show that dropped frames never set the updated flag.
  tracker.table().touch(kAddress);
  struct silent_case {
    const char* name;
    std::uint64_t me;
  };
  // A component field of 0 means no information and a field of 1 means zero speed. Either case, in
  // any subtype, drops the frame: not forwarded, nothing logged, no line.
  const silent_case cases[] = {
      {"both components zero", velocity_me({1, 0, 1, 0, 1, 0, 5})},
      {"both zero, west and south", velocity_me({2, 1, 1, 1, 1, 0, 5})},
      {"no east-west information", velocity_me({1, 0, 0, 0, 101, 0, 5})},
      {"no north-south information", velocity_me({1, 0, 101, 1, 0, 0, 5})},
      {"supersonic without information", velocity_me({2, 0, 0, 0, 101, 0, 5})},
      {"nothing at all", velocity_me({1, 0, 0, 0, 0, 0, 0})},
      {"subtype 0 without east-west information",
       me_builder().type(19, 0).bits(11, 21, 0).bits(23, 33, 101).value()},
      {"subtype 0 without north-south information",
       me_builder().type(19, 0).bits(11, 21, 101).bits(23, 33, 0).value()},
      {"subtype 0 standing still", me_builder().type(19, 0).bits(11, 21, 1).bits(23, 33, 1).value()},
  };
  for (const silent_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    EXPECT_FALSE(decode_me(c.me, &log));
    EXPECT_EQ(log, "");
    EXPECT_EQ(take_sbs_lines(), "");
  }
  EXPECT_FALSE(record(kAddress).updated);
}

TEST_F(ExtendedSquitterTest, VelocityIsStoredInTheTable) {
  tracker.table().touch(0x485020);
  // Speed and track are stored as optionals, so the record checks dereference them.
  EXPECT_TRUE(decode_hex("8D485020994409940838175B284F"));
  EXPECT_EQ(take_sbs_lines(), sbs_line("4", "485020", ",,159.2,182.9,,,-832"));
  const aircraft_state r = record(0x485020);
  EXPECT_NEAR(*r.speed, 159.20, 0.01);
  EXPECT_NEAR(*r.track, 182.88, 0.01);
  EXPECT_TRUE(r.updated);
}

TEST_F(ExtendedSquitterTest, PublishedVerticalRates) {
  const std::pair<const char*, const char*> cases[] = {
      {"8d3461cf9908388930080f948ea1", "64"},
      {"8d3461cf9908558e100c1071eb67", "128"},
      {"8d3461cf99085a8f10400f80e6ac", "960"},
      {"8d394c0f990c4932780838866883", "-64"},
      {"8DA05F219B06B6AF189400CBC33F", "-2304"},
  };
  for (const auto& [hex, rate] : cases) {
    EXPECT_TRUE(decode_hex(hex));
    // Only field 17, the vertical rate at index 16, is compared here.
    const std::vector<std::string> fields = sbs_fields(take_sbs_lines());
    ASSERT_EQ(fields.size(), 22u);
    EXPECT_EQ(fields[16], rate) << hex;
  }
}

// ---- Results, row by row ------------------------------------------------------------

TEST_F(ExtendedSquitterTest, ResultAndLineOfEveryCase) {
  struct step {
    const char* hex;
    long clock_offset;
  };
  struct result_case {
    const char* name;
    std::vector<step> before;  // frames decoded first
    step frame;
    float home_lat, home_lon;
    bool forwarded;
    const char* line_start;  // "" when no line is appended
  };
  // Each row clears the table and sets home; a 0,0 home stands for rows that need none. Note that
  // an unpaired surface frame is forwarded while an unpaired airborne frame is not.
  const result_case cases[] = {
      {"DF 11", {}, {"5D484FDEA248F5", 0}, 0, 0, true, "MSG,3,"},
      {"DF 20", {}, {"A0001838CA380031440000F24177", 0}, 0, 0, true, ""},
      {"DF 4", {}, {"2000171806A983", 0}, 0, 0, true, ""},
      {"identification", {}, {"8D4840D6202CC371C32CE0576098", 0}, 0, 0, true, "MSG,1,"},
      {"airborne decoded", {{kOddFrame, 0}}, {kEvenFrame, 2}, 0, 0, true, "MSG,3,"},
      {"airborne no pair", {}, {kEvenFrame, 0}, 0, 0, false, ""},
      {"airborne too far", {{kOddFrame, 0}}, {kEvenFrame, 2}, 40.0f, 4.0f, false, ""},
      {"surface decoded",
       {{"8C4841753AAB238733C8CD4020B1", 0}},
       {"8C4841753A8A35323FAEBDAC702D", 1},
       51.99f,
       4.375f,
       true,
       "MSG,3,"},
      {"surface no pair", {}, {"8C4841753A8A35323FAEBDAC702D", 0}, 51.99f, 4.375f, true, ""},
      {"surface too far",
       {{"8C4841753AAB238733C8CD4020B1", 0}},
       {"8C4841753A8A35323FAEBDAC702D", 1},
       44.7f,
       4.7f,
       false,
       ""},
      {"velocity", {}, {"8D485020994409940838175B284F", 0}, 0, 0, true, "MSG,4,"},
      {"airspeed velocity", {}, {"8DA05F219B06B6AF189400CBC33F", 0}, 0, 0, true, "MSG,4,"},
      {"unrecognised type code 28", {}, {"8D4840D6E1181500000000000000", 0}, 0, 0, true, ""},
  };
  for (const result_case& c : cases) {
    SCOPED_TRACE(c.name);
    tracker.table().clear();
    tracker.set_home({c.home_lat, c.home_lon});
    for (const step& s : c.before) {
      clock_pin(kSomeSecond + s.clock_offset);
      decode_hex(s.hex);
    }
    // Discards the lines from the earlier frames, so only the checked frame's line is compared.
    take_sbs_lines();
    clock_pin(kSomeSecond + c.frame.clock_offset);
    EXPECT_EQ(decode_hex(c.frame.hex), c.forwarded);
    const std::string lines = take_sbs_lines();
    // substr of an empty string is empty, so rows expecting no line compare "" with "".
    EXPECT_EQ(lines.substr(0, 6), c.line_start);
  }
}

// ---- Recorded traffic -----------------------------------------------------------------

// The recorded session's reference decode, one row per frame, by column name.
class reference_rows {
 public:
  explicit reference_rows(const std::string& path) : in_(path) {
    std::string header;
    std::getline(in_, header);
    names_ = split(header, '\t');
  }
  // One call per data row; returns false at end of file and leaves the previous row in place.
  bool next() {
    std::string line;
    if (!std::getline(in_, line)) return false;
    values_ = split(line, '\t');
    return true;
  }
  // Linear search by name. An unknown name, or a row shorter than the header, gives an empty
  // string.
  std::string operator[](const char* name) const {
    for (std::size_t i = 0; i < names_.size() && i < values_.size(); ++i) {
      if (names_[i] == name) return values_[i];
    }
    return "";
  }

 private:
  std::ifstream in_;
  std::vector<std::string> names_;
  std::vector<std::string> values_;
};

// Smallest angle between two headings: 359 and 1 give fmod(358, 360) = 358, then min(358, 2) = 2.
double circular_gap(double a, double b) {
  const double gap = std::fmod(std::fabs(a - b), 360.0);
  return std::min(gap, 360.0 - gap);
}

TEST_F(ExtendedSquitterTest, RecordedSessionAgreesWithItsReferenceDecode) {
  SKIP_WITHOUT_SHARED_DATA("beast_ulss7_2018.avr");
  SKIP_WITHOUT_SHARED_DATA("beast_ulss7_2018.expected.tsv");
  std::ifstream avr(support::shared_data_file("beast_ulss7_2018.avr"));
  reference_rows ref(support::shared_data_file("beast_ulss7_2018.expected.tsv"));
  ASSERT_TRUE(avr.good());
  // Recorded 2018-04-03 19:02:28 UTC near St Petersburg; the receiver counts 12 MHz.
  constexpr std::time_t kRecordingStart = 1522782148;
  constexpr double kTicksPerSecond = 12e6;
  tracker.set_home({59.8f, 30.3f});
  std::string line;
  std::getline(avr, line);
  // Characters 1 to 12 of each line hold the receiver tick in hex; the frame's 28 hex digits start
  // at character 13.
  const std::uint64_t first_tick = std::stoull(line.substr(1, 12), nullptr, 16);
  int positions = 0, velocities = 0, callsigns = 0;
  // do-while, because the first line was already read to fix first_tick; continue jumps to the
  // getline in the condition.
  do {
    // Reference rows pair one-to-one with avr lines, so fewer rows than frames fails the test.
    ASSERT_TRUE(ref.next());
    if (ref["df"] != "17") continue;
    const std::uint64_t tick = std::stoull(line.substr(1, 12), nullptr, 16);
    // Whole seconds since the first frame, truncated: 30,000,000 ticks later gives 2 s.
    clock_pin(kRecordingStart + static_cast<std::time_t>((tick - first_tick) / kTicksPerSecond));
    const std::uint32_t address = static_cast<std::uint32_t>(std::stoul(ref["ref_icao"], nullptr, 16));
    // Creating the entry lets the callsign check read it through find() afterwards.
    tracker.table().touch(address);
    decode_and_publish(load_hex(line.substr(13, 28)));
    const std::string sbs = take_sbs_lines();
    if (sbs.empty()) continue;
    SCOPED_TRACE(line);
    const std::vector<std::string> fields = sbs_fields(sbs);
    ASSERT_EQ(fields.size(), 22u) << sbs;
    // Positions are compared only where the reference used global CPR decoding.
    if (fields[1] == "3" && ref["ref_cpr_decoding"] == "global") {
      EXPECT_EQ(fields[11], ref["ref_altitude_ft"]);
      EXPECT_NEAR(std::stod(fields[14]), std::stod(ref["ref_lat"]), 1e-4);
      EXPECT_NEAR(std::stod(fields[15]), std::stod(ref["ref_lon"]), 1e-4);
      ++positions;
    } else if (fields[1] == "4") {
      // Speed within one knot and heading within two degrees; vertical rate must match exactly.
      EXPECT_NEAR(std::stod(fields[12]), std::stod(ref["ref_speed_kt"]), 1.0);
      // The reference rounds its headings more coarsely.
      EXPECT_LE(circular_gap(std::stod(fields[13]), std::stod(ref["ref_heading_deg"])), 2.0);
      EXPECT_EQ(fields[16], ref["ref_vrate_fpm"]);
      ++velocities;
    } else if (fields[1] == "1") {
      EXPECT_STREQ(tracker.table().find(address)->callsign.data(), ref["ref_ident"].c_str());
      ++callsigns;
    }
  } while (std::getline(avr, line));
  // Lower bounds for positions and velocities, but the callsign count must be exact.
  EXPECT_GE(positions, 700);
  EXPECT_GE(velocities, 700);
  EXPECT_EQ(callsigns, 73);
}

}  // namespace
