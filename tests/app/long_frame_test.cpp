// 112-bit frames: acceptance by syndrome 0, the three repair steps on full
// syndromes, and acceptance of repaired frames only for known addresses.

#include <algorithm>

#include "base/clock.h"
#include "support/decoding_fixture.h"
#include "support/frame_lines.h"
#include "modes/error_tables.h"
#include "app/frame_path.h"
#include "modes/frames.h"

namespace {

// Recorded identification squitter of 4840D6, callsign KLM1023.
const std::string kIdentification = "*8D4840D6202CC371C32CE0576098";
// The address that follows "8D" in kIdentification.
constexpr std::uint32_t kAddress = 0x4840D6;

// The relayed form of a line: "AV", the text as received, then ";\n".
std::string relay_line(const std::string& text) { return "AV" + text + ";\n"; }

class LongFrame : public decoding_fixture {
 protected:
  // Each test passes one line, without ';', straight to the long-frame path.
  void handle(const std::string& line) { path_.take_long_line(line); }
};


TEST_F(LongFrame, UndamagedSquitterCreatesTheRecordBeforeDecoding) {
  handle(kIdentification);

  // The record exists and its last_seen equals the pinned time.
  const std::optional<aircraft_state> record = tracker_.table().find(kAddress);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->last_seen, kPinnedTime);
  // The identification found the record that the touch had just created.
  EXPECT_STREQ(record->callsign.data(), "KLM1023");
  EXPECT_EQ(log_messages(), std::vector<std::string>{"4 icao 4840D6 Callsign KLM1023 "});
  EXPECT_EQ(relayed(), relay_line(kIdentification));
  EXPECT_EQ(frame_log_lines(), std::vector<std::string>{kIdentification + ";"});
}

// When the table refuses new records the frame leaves nothing behind: no record, no log message,
// no relay, no SBS output and no frame log line.
TEST_F(LongFrame, WithoutRoomForANewRecordTheFrameIsDropped) {
  tracker_.table().refuse_new_records(true);
  handle(kIdentification);

  EXPECT_TRUE(tracker_.table().records().empty());
  EXPECT_EQ(log_messages(), std::vector<std::string>{});
  EXPECT_EQ(relayed(), "");
  EXPECT_EQ(sbs_lines(), "");
  EXPECT_EQ(frame_log_lines(), std::vector<std::string>{});
}

TEST_F(LongFrame, UndamagedSquitterRefreshesLastSeen) {
  // The record is touched 300 s before the pinned time, so only the frame can bring last_seen up
  // to kPinnedTime.
  clock_pin(kPinnedTime - 300);
  tracker_.table().touch(kAddress);
  clock_pin(kPinnedTime);
  handle(kIdentification);
  EXPECT_EQ(tracker_.table().find(kAddress)->last_seen, kPinnedTime);
}

TEST_F(LongFrame, StampedAndLowerCaseLinesAreRelayedAsReceived) {
  for (const std::string& line :
       {stamped(kIdentification), lower_case(kIdentification),
        lower_case(stamped(kIdentification, "ABCDEF012345"))}) {
    SCOPED_TRACE(line);
    clear_outputs();
    handle(line);
    EXPECT_EQ(relayed(), relay_line(line));
  }
  // 2 bytes of "AV", 41 of '@', stamp and frame, and 2 of ";\n".
  EXPECT_EQ(relay_line(stamped(kIdentification)).size(), 2u + 41 + 2);
}

TEST_F(LongFrame, FrameRefusedByTheSquitterDecoderIsNeitherLoggedNorRelayed) {
  // An airborne position without a partner of the other format.
  handle("*8D40621D58C386435CC412692AD6");
  // The touch made the record before decoding, so it stays even though nothing was passed on.
  EXPECT_TRUE(tracker_.table().find(0x40621D));
  EXPECT_EQ(relayed(), "");
  EXPECT_TRUE(frame_log_lines().empty());
}

TEST_F(LongFrame, RecordedFrameWithOneDamagedParityBitIsRepaired) {
  // Syndrome 0x000010: bit 107 arrived inverted.
  tracker_.table().touch(0x4CA251);
  handle("*8D4CA251204994B1C36E60A5343D");
  EXPECT_EQ(relayed(), relay_line("*8D4CA251204994B1C36E60A5342D"));
}

TEST_F(LongFrame, SyndromeSharedByThreeBitPatternsIsDroppedSilently) {
  const auto table = error_table_3bit();
  ASSERT_EQ(table.size(), kError3BitEntries);
  // Scans neighbouring entries for the first pair with the same syndrome; the ASSERT_LT below
  // fails the test if no such pair turns up.
  std::size_t first_shared = 0;
  while (first_shared + 1 < table.size() &&
         table.syndrome(first_shared) != table.syndrome(first_shared + 1)) {
    ++first_shared;
  }
  ASSERT_LT(first_shared + 1, table.size());
  const error_entry entry = table[first_shared];
  const error_entry* shared = &entry;

  tracker_.table().touch(kAddress);
  // Flipping the three bits of that entry gives a syndrome that matches more than one pattern, so
  // no single repair can be chosen and the frame is dropped without a log message, even though the
  // address is known.
  handle(flip_bits(kIdentification, {shared->bits[0], shared->bits[1], shared->bits[2]}));

  EXPECT_EQ(relayed(), "");
  EXPECT_TRUE(frame_log_lines().empty());
  EXPECT_TRUE(log_messages().empty());
}

TEST_F(LongFrame, ReplyWithOverlaidParityIsJudgedBySyndromeAlone) {
  // Recorded DF20 reply of 3C6DD0: its syndrome is the address, not an error
  // pattern, so it is dropped even though the aircraft is known.
  tracker_.table().touch(0x3C6DD0);
  handle("*A0001838CA380031440000F24177");
  EXPECT_EQ(relayed(), "");
  EXPECT_TRUE(frame_log_lines().empty());
}

// ---- repair table ----

struct long_repair_case {
  const char* name;
  // Frame bit positions run from 0 to 111, with parity in 88 to 111.
  std::vector<unsigned> bits;  // damaged frame bits
  // Whether the address is touched before the line arrives.
  bool known;
  bool lower = false;
  bool stamp = false;
};

void PrintTo(const long_repair_case& c, std::ostream* out) { *out << c.name; }

class LongRepair : public LongFrame, public ::testing::WithParamInterface<long_repair_case> {};

TEST_P(LongRepair, RepairsForKnownAddressesAndDropsForUnknownOnes) {
  const long_repair_case& c = GetParam();
  // The touch comes 120 s before the frame, so a last_seen of kEarlier shows that the repair did
  // not refresh it.
  constexpr std::time_t kEarlier = kPinnedTime - 120;
  if (c.known) {
    clock_pin(kEarlier);
    tracker_.table().touch(kAddress);
    clock_pin(kPinnedTime);
  }
  std::string line = flip_bits(kIdentification, c.bits);
  // The stamp holds a lower-case 'd' to show that the prefix keeps its case.
  if (c.stamp) line = stamped(line, "00000A0B0C0d");
  if (c.lower) line = lower_case(line);

  handle(line);

  if (c.known) {
    // The prefix as received, then the repaired frame in upper case.
    const std::string repaired = line.substr(0, c.stamp ? 13 : 1) + kIdentification.substr(1);
    EXPECT_EQ(relayed(), relay_line(repaired));
    EXPECT_EQ(frame_log_lines(), std::vector<std::string>{repaired + ";"});
    EXPECT_EQ(tracker_.table().find(kAddress)->last_seen, kEarlier);
    // The repaired squitter is decoded like any other.
    EXPECT_STREQ(tracker_.table().find(kAddress)->callsign.data(), "KLM1023");
  } else {
    EXPECT_EQ(relayed(), "");
    EXPECT_TRUE(frame_log_lines().empty());
    EXPECT_EQ(log_messages(),
              std::vector<std::string>{"5 CRC correction successful but ICAO not known: " + line});
    // No record is made for an address that was not already known.
    EXPECT_TRUE(tracker_.table().records().empty());
  }
}

// The cases cover the first bit, address bits, the last data bit, both ends of the parity field
// and two or three damaged bits, each with a known and with an unknown address.
INSTANTIATE_TEST_SUITE_P(
    Cases, LongRepair,
    ::testing::Values(long_repair_case{"FirstBitKnown", {0}, true},
                      long_repair_case{"FirstBitUnknown", {0}, false},
                      long_repair_case{"AddressBitKnown", {12}, true},
                      long_repair_case{"MessageBitUnknown", {50}, false},
                      long_repair_case{"LastDataBitKnown", {87}, true},
                      long_repair_case{"FirstParityBitKnown", {88}, true},
                      long_repair_case{"LastParityBitKnown", {111}, true},
                      long_repair_case{"TwoBitsKnown", {5, 100}, true},
                      long_repair_case{"TwoBitsUnknown", {5, 100}, false},
                      long_repair_case{"TwoAddressBitsKnown", {9, 30}, true},
                      long_repair_case{"ThreeBitsKnown", {9, 60, 110}, true},
                      long_repair_case{"ThreeBitsUnknown", {9, 60, 110}, false},
                      long_repair_case{"LowerCaseRepairedInUpperCase", {40}, true, true},
                      long_repair_case{"LowerCaseUnknownNamedAsReceived", {40}, false, true},
                      long_repair_case{"StampedKeepsPrefix", {70, 71}, true, false, true},
                      long_repair_case{"StampedLowerCase", {3, 33, 93}, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
