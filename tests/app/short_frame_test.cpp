// 56-bit replies: altitude and identity replies matched by the address in their
// parity field, all-call replies accepted by syndrome or interrogator code, and
// the repair of damaged all-call replies.

#include <cstring>
#include <memory>

#include "base/byte_queue.h"
#include "base/clock.h"
#include "support/decoding_fixture.h"
#include "support/frame_lines.h"
#include "app/frame_path.h"
#include "modes/frames.h"
#include "modes/parity.h"

namespace {

constexpr std::uint32_t kAddress = 0x4840D6;
// DF11, capability 5, announced address 484FDE.
const std::vector<std::uint8_t> kAllCallData = {0x5D, 0x48, 0x4F, 0xDE};
constexpr std::uint32_t kAllCallAddress = 0x484FDE;

// DF0/DF4 (5-bit DF, 14 more bits, then the 13-bit altitude code).
std::vector<std::uint8_t> altitude_reply(unsigned df, std::uint32_t code) {
  return {static_cast<std::uint8_t>(df << 3), 0x00, static_cast<std::uint8_t>(code >> 8),
          static_cast<std::uint8_t>(code & 0xFF)};
}

std::string relay_line(const std::string& text) { return "AV" + text + ";\n"; }

class ShortFrame : public decoding_fixture {
 protected:
  void handle(const std::string& line) { path_.take_short_line(line); }

  // SBS-1 row 5 of an altitude reply from kAddress.
  static std::string altitude_line(int altitude) {
    return "MSG,3,111,11111,4840D6,111111," + sbs_time() + "," + sbs_time() + ",," +
           std::to_string(altitude) + ",,,,,,,0,0,0,0\n";
  }
};


TEST_F(ShortFrame, BuiltAllCallWithInterrogatorCodeMatchesRecordedReply) {
  // Anchors the frame builder: a recorded DF11 reply with interrogator code 0x16.
  EXPECT_EQ(avr_line(kAllCallData, 0x16), "*5D484FDEA248F5");
}

// ---- altitude replies (DF0, DF4) ----

struct altitude_case {
  const char* name;
  unsigned df;
  std::uint32_t code;
  int logged;  // altitude in the log line and the SBS-1 line
};

void PrintTo(const altitude_case& c, std::ostream* out) { *out << c.name; }

class AltitudeReply : public ShortFrame, public ::testing::WithParamInterface<altitude_case> {};

TEST_P(AltitudeReply, KnownAircraftGetsLogLineSbsRowAndStoredAltitude) {
  const altitude_case& c = GetParam();
  constexpr std::int32_t kPrevious = 12300;
  tracker_.table().touch(kAddress);
  tracker_.table().update(kAddress, {.altitude = kPrevious});

  const std::string line = avr_line(altitude_reply(c.df, c.code), kAddress);
  handle(line);

  EXPECT_EQ(log_messages(), std::vector<std::string>{"4 ICAO: 4840D6 ALT: " +
                                                     std::to_string(c.logged) +
                                                     " DF: " + std::to_string(c.df)});
  EXPECT_EQ(sbs_lines(), altitude_line(c.logged));
  // 0 (metric) and -1 (invalid code) are sent as they are but never stored.
  EXPECT_EQ(tracker_.table().find(kAddress)->altitude, c.logged > 0 ? c.logged : kPrevious);
  EXPECT_EQ(relayed(), relay_line(line));
  EXPECT_EQ(frame_log_lines(), std::vector<std::string>{line + ";"});
}

INSTANTIATE_TEST_SUITE_P(
    Codes, AltitudeReply,
    ::testing::Values(altitude_case{"Df4Q25ft", 4, 0x1838, 38000},
                      altitude_case{"Df0Gillham", 0, 0x06A2, 10000},
                      altitude_case{"Df4GillhamBelowSeaLevel", 4, 0x0400, -1000},
                      altitude_case{"Df4InvalidHundreds", 4, 0x0000, -1},
                      altitude_case{"Df0InvalidHundreds", 0, 0x0000, -1},
                      altitude_case{"Df4Metric", 4, 0x0040, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShortFrame, AltitudeReplyFromUnknownAddressIsOnlyRelayed) {
  tracker_.table().touch(kAllCallAddress);
  const std::string line = avr_line(altitude_reply(4, 0x1838), kAddress);
  handle(line);

  EXPECT_TRUE(log_messages().empty());
  EXPECT_EQ(sbs_lines(), "");
  EXPECT_FALSE(tracker_.table().find(kAddress));
  EXPECT_FALSE(tracker_.table().find(kAllCallAddress)->altitude);
  EXPECT_EQ(relayed(), relay_line(line));
  EXPECT_EQ(frame_log_lines(), std::vector<std::string>{line + ";"});
}

TEST_F(ShortFrame, AltitudeReplyDoesNotRefreshLastSeen) {
  clock_pin(kPinnedTime - 60);
  tracker_.table().touch(kAddress);
  clock_pin(kPinnedTime);
  handle(avr_line(altitude_reply(4, 0x1838), kAddress));
  EXPECT_EQ(tracker_.table().find(kAddress)->last_seen, kPinnedTime - 60);
  EXPECT_TRUE(tracker_.table().find(kAddress)->updated);
}

// ---- identity replies (DF5) ----

TEST_F(ShortFrame, IdentityReplyStoresRawIdentityFieldWithoutSbsLine) {
  tracker_.table().touch(kAddress);
  // Identity field 0x116D: the code 0356 with its bits in transmitted order.
  const std::string line = avr_line({0x2A, 0x00, 0x51, 0x6D}, kAddress);
  handle(line);

  EXPECT_EQ(log_messages(), std::vector<std::string>{"4 ICAO: 4840D6 SQUAWK: 4461 DF: 5"});
  EXPECT_EQ(tracker_.table().find(kAddress)->squawk, 0x116D);
  EXPECT_EQ(sbs_lines(), "");
  EXPECT_EQ(relayed(), relay_line(line));
  EXPECT_EQ(frame_log_lines(), std::vector<std::string>{line + ";"});
}

TEST_F(ShortFrame, IdentityReplyFromUnknownAddressIsRelayedWithoutAnyMessage) {
  const std::string line = avr_line({0x2A, 0x00, 0x51, 0x6D}, kAddress);
  handle(line);

  EXPECT_TRUE(log_messages().empty());
  EXPECT_TRUE(tracker_.table().records().empty());
  EXPECT_EQ(relayed(), relay_line(line));
}

TEST_F(ShortFrame, OtherLowFormatsAreRelayedWithoutParityCheck) {
  // DF8 with an arbitrary parity field: nobody can check it, so it goes on.
  const std::string line = "*4012345699ABCD";
  handle(line);
  EXPECT_TRUE(log_messages().empty());
  EXPECT_TRUE(tracker_.table().records().empty());
  EXPECT_EQ(relayed(), relay_line(line));
}

// ---- all-call replies (DF11) ----

TEST_F(ShortFrame, AllCallWithPlainParityCreatesRecordAndSendsRow1) {
  const std::string line = avr_line(kAllCallData, 0);
  handle(line);

  ASSERT_TRUE(tracker_.table().find(kAllCallAddress));
  EXPECT_EQ(tracker_.table().find(kAllCallAddress)->last_seen, kPinnedTime);
  EXPECT_EQ(sbs_lines(), "MSG,3,111,11111,484FDE,111111," + sbs_time() + "," + sbs_time() +
                             ",,,,,,,,,0,0,0,0\n");
  EXPECT_EQ(relayed(), relay_line(line));
  EXPECT_EQ(frame_log_lines(), std::vector<std::string>{line + ";"});
}

TEST_F(ShortFrame, AllCallWithoutRoomForANewRecordIsDropped) {
  tracker_.table().refuse_new_records(true);
  handle(avr_line(kAllCallData, 0));

  EXPECT_TRUE(tracker_.table().records().empty());
  EXPECT_EQ(sbs_lines(), "");
  EXPECT_EQ(relayed(), "");
  EXPECT_EQ(frame_log_lines(), std::vector<std::string>{});
}

TEST_F(ShortFrame, AllCallWithInterrogatorCodeIsRelayedButCreatesNothing) {
  const std::string line = "*5D484FDEA248F5";  // recorded, interrogator code 0x16
  handle(line);

  EXPECT_TRUE(tracker_.table().records().empty());
  EXPECT_EQ(relayed(), relay_line(line));
  EXPECT_EQ(frame_log_lines(), std::vector<std::string>{line + ";"});
}

// ---- the same frame as '*' and '@' lines, in either letter case ----

TEST_F(ShortFrame, StampedAndLowerCaseLinesDecodeLikeThePlainLine) {
  tracker_.table().touch(kAddress);
  const std::string plain = avr_line(altitude_reply(4, 0x1838), kAddress);
  const std::string expected_sbs = altitude_line(38000);

  for (const std::string& line : {plain, stamped(plain), lower_case(plain),
                                  lower_case(stamped(plain, "00FFee112233"))}) {
    SCOPED_TRACE(line);
    clear_outputs();
    handle(line);
    EXPECT_EQ(sbs_lines(), expected_sbs);
    // The relay line keeps the whole line as received, time stamp included.
    EXPECT_EQ(relayed(), relay_line(line));
  }
  EXPECT_EQ(relay_line(stamped(plain)).size(), 2u + 1 + 26 + 2);
}

TEST_F(ShortFrame, NonHexCharactersCountAsZeroDigits) {
  tracker_.table().touch(kAddress);
  const std::string clean = avr_line(altitude_reply(4, 0x1838), kAddress);
  ASSERT_EQ(clean.substr(3, 2), "00");
  std::string garbled = clean;
  garbled[3] = 'G';
  garbled[4] = ';';

  // An exactly sized buffer: reading past the terminator would be caught.
  auto buffer = std::make_unique<char[]>(garbled.size() + 1);
  std::memcpy(buffer.get(), garbled.c_str(), garbled.size() + 1);
  path_.take_short_line({buffer.get(), garbled.size()});

  EXPECT_EQ(log_messages(), std::vector<std::string>{"4 ICAO: 4840D6 ALT: 38000 DF: 4"});
  EXPECT_EQ(relayed(), relay_line(garbled));
}

TEST_F(ShortFrame, ShortFrameOfASquitterFormatIsNotDecodedAsASquitter) {
  // DF17 with the parity of its 32 data bits: 56 bits hold no ME field, so the
  // frame is named in the log and relayed like any other undecoded format,
  // whatever long frame came before it.
  path_.take_long_line("*8D4840D6202CC371C32CE0576098");
  clear_outputs();
  const std::string line = avr_line({0x8D, 0x48, 0x40, 0xD6}, 0);
  handle(line);
  EXPECT_EQ(log_messages(), (std::vector<std::string>{"4 icao 4840D6 Callsign KLM1023 ",
                                                      "4 DF: 17"}));
  EXPECT_EQ(sbs_lines(), "");
  EXPECT_EQ(relayed(), relay_line(line));
}

// ---- repair of damaged all-call replies ----

enum class outcome {
  as_received,       // relayed unchanged, damage included
  repaired,          // relayed as the plain-parity frame, upper case, prefix kept
  dropped,           // nothing at all
  dropped_unknown,   // nothing but the debug message naming the line as received
};

struct repair_case {
  const char* name;
  std::uint32_t overlay;                 // interrogator code or other low syndrome
  std::vector<unsigned> bits;  // damaged frame bits
  bool known;                            // address in the table beforehand
  outcome expected;
  bool lower = false;
  bool stamp = false;
};

void PrintTo(const repair_case& c, std::ostream* out) { *out << c.name; }

class ShortRepair : public ShortFrame, public ::testing::WithParamInterface<repair_case> {};

TEST_P(ShortRepair, RelaysRepairsOrDrops) {
  const repair_case& c = GetParam();
  constexpr std::time_t kEarlier = kPinnedTime - 120;
  if (c.known) {
    clock_pin(kEarlier);
    tracker_.table().touch(kAllCallAddress);
    clock_pin(kPinnedTime);
  }
  std::string line = flip_bits(avr_line(kAllCallData, c.overlay), c.bits);
  if (c.stamp) line = stamped(line);
  if (c.lower) line = lower_case(line);
  // The prefix as received, then the plain-parity frame in upper case.
  const std::string clean = line.substr(0, c.stamp ? 13 : 1) + avr_line(kAllCallData, 0).substr(1);

  handle(line);

  const std::vector<std::string> unknown_message = {
      "5 CRC correction successful but ICAO not known: " + line};
  switch (c.expected) {
    case outcome::as_received:
      EXPECT_EQ(relayed(), relay_line(line));
      EXPECT_EQ(frame_log_lines(), std::vector<std::string>{line + ";"});
      EXPECT_TRUE(log_messages().empty());
      break;
    case outcome::repaired:
      EXPECT_EQ(relayed(), relay_line(clean));
      EXPECT_EQ(frame_log_lines(), std::vector<std::string>{clean + ";"});
      EXPECT_TRUE(log_messages().empty());
      break;
    case outcome::dropped:
    case outcome::dropped_unknown:
      EXPECT_EQ(relayed(), "");
      EXPECT_EQ(sbs_lines(), "");
      EXPECT_TRUE(frame_log_lines().empty());
      EXPECT_EQ(log_messages(), c.expected == outcome::dropped ? std::vector<std::string>{}
                                                               : unknown_message);
      break;
  }
  // Only an undamaged plain-parity reply touches the table; repairs never do.
  if (c.known) {
    EXPECT_EQ(tracker_.table().find(kAllCallAddress)->last_seen, kEarlier);
  } else {
    EXPECT_TRUE(tracker_.table().records().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortRepair,
    ::testing::Values(
        repair_case{"Bit0Known", 0, {0}, true, outcome::repaired},
        repair_case{"Bit0Unknown", 0, {0}, false, outcome::dropped_unknown},
        repair_case{"AddressBitKnown", 0, {20}, true, outcome::repaired},
        repair_case{"FirstParityBitKnown", 0, {32}, true, outcome::repaired},
        repair_case{"Bit48Known", 0, {48}, true, outcome::repaired},
        repair_case{"Bit48Unknown", 0, {48}, false, outcome::dropped_unknown},
        // Damage in the low 7 parity bits looks like an interrogator code.
        repair_case{"Bit49IsTakenAsCode", 0, {49}, false, outcome::as_received},
        repair_case{"Bit55IsTakenAsCode", 0, {55}, true, outcome::as_received},
        repair_case{"InterrogatorCode16", 0x16, {}, false, outcome::as_received},
        repair_case{"InterrogatorCode79", 0x4F, {}, true, outcome::as_received},
        // The one-bit repair leaves the code, which the two-bit step then turns
        // into the plain parity (bits 50 and 54).
        repair_case{"Code22AndDamagedBitKnown", 0x22, {30}, true, outcome::repaired},
        repair_case{"Code22AndDamagedBitUnknown", 0x22, {30}, false, outcome::dropped_unknown},
        // Syndromes 80..127 get no one-bit repair; only 0x73 ends at syndrome 0.
        repair_case{"Syndrome80Dropped", 0x50, {}, true, outcome::dropped},
        repair_case{"Syndrome127Dropped", 0x7F, {}, true, outcome::dropped},
        repair_case{"Syndrome73Known", 0x73, {}, true, outcome::repaired},
        repair_case{"Syndrome73Unknown", 0x73, {}, false, outcome::dropped_unknown},
        repair_case{"TwoBitsKnown", 0, {6, 37}, true, outcome::repaired},
        repair_case{"TwoBitsUnknown", 0, {6, 37}, false, outcome::dropped_unknown},
        // DF11 with its last DF bit inverted reads as DF10, which is not checked.
        repair_case{"DamagedFormatBitGivesUncheckedFormat", 0, {4}, false, outcome::as_received},
        repair_case{"ThreeBitsKnown", 0, {2, 19, 44}, true, outcome::repaired},
        repair_case{"LowerCaseRepairedInUpperCase", 0, {12}, true, outcome::repaired, true},
        repair_case{"LowerCaseUnknownNamedAsReceived", 0, {12}, false, outcome::dropped_unknown,
                    true},
        repair_case{"StampedKeepsPrefix", 0, {12}, true, outcome::repaired, false, true},
        repair_case{"StampedLowerCase", 0, {7, 40}, true, outcome::repaired, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
