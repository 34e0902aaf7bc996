// The record writer shared by the traffic tools and the tests: exact bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "beast_records.h"

namespace {

// Expected records are written as lists of byte values; values above 127 are narrowed to char.
std::string bytes(const std::vector<int>& values) {
  std::string out;
  for (const int value : values) out.push_back(static_cast<char>(value));
  return out;
}

struct line_case {
  const char* name;
  const char* line;
  std::uint8_t signal;
  std::string expected;
};

class RecordFromLine : public testing::TestWithParam<line_case> {};

// The output starts as "x", so the test also shows that the record is appended after existing
// content.
TEST_P(RecordFromLine, WritesTheExactBytes) {
  std::string out = "x";
  EXPECT_TRUE(append_record_from_avr_line(out, GetParam().line, GetParam().signal));
  EXPECT_EQ(out, "x" + GetParam().expected);
}

// Each expected record is 0x1A, a type byte ('2' for 7 data bytes, '3' for 14), six timestamp
// bytes (zeros when the line has no '@' stamp), the signal byte and the frame; the third case
// shows every 0x1A in stamp, signal or data doubled.
INSTANTIATE_TEST_SUITE_P(
    Lines, RecordFromLine,
    testing::Values(
        line_case{"stamped_short", "@0123456789AB5D4840D6202CC3;", 0x40,
                  bytes({0x1A, '2', 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0x40, 0x5D, 0x48, 0x40,
                         0xD6, 0x20, 0x2C, 0xC3})},
        line_case{"plain_long_lower_case", "*8d4840d6202cc371c32ce0576098", 0x7F,
                  bytes({0x1A, '3', 0, 0, 0, 0, 0, 0, 0x7F, 0x8D, 0x48, 0x40, 0xD6, 0x20, 0x2C,
                         0xC3, 0x71, 0xC3, 0x2C, 0xE0, 0x57, 0x60, 0x98})},
        line_case{"escape_doubled_in_stamp_signal_and_data", "@1A00000000005D1A40D6202CC3;\r\n",
                  0x1A,
                  bytes({0x1A, '2', 0x1A, 0x1A, 0, 0, 0, 0, 0, 0x1A, 0x1A, 0x5D, 0x1A, 0x1A,
                         0x40, 0xD6, 0x20, 0x2C, 0xC3})}),
    [](const auto& info) { return std::string(info.param.name); });

// Refused lines: empty, a stamped line with only six data bytes, a non-hex data digit, a non-hex
// stamp character, and an unknown first character; the output must stay empty.
TEST(RecordFromLine, RefusesLinesThatAreNoFrame) {
  for (const char* line : {"", "@0123456789AB5D4840D6202C;", "*5D4840D6202CCG;",
                           "@0123456789A_5D4840D6202CC3;", "#5D4840D6202CC3;"}) {
    std::string out;
    EXPECT_FALSE(append_record_from_avr_line(out, line)) << line;
    EXPECT_EQ(out, "") << line;
  }
}

// The expected bytes show the 0x1A argument in the last stamp byte and 0x20 as the signal; both
// that stamp byte and the code's low byte 0x1A are doubled.
TEST(ModeAcRecord, CarriesTheCodeHighByteFirst) {
  std::string out;
  append_mode_ac_record(out, 0x1A, 0x771A, 0x20);
  EXPECT_EQ(out, bytes({0x1A, '1', 0, 0, 0, 0, 0, 0x1A, 0x1A, 0x20, 0x77, 0x1A, 0x1A}));
}

// The expected text is built from the single-line writer, so this checks only the split into
// lines, the skipping of non-frame lines and a last line without a newline.
TEST(RecordsFromText, ConvertsFrameLinesAndLeavesOutTheRest) {
  const std::string text = "@0123456789AB5D4840D6202CC3;\nnoise\n*5D4840D6202CC3;";
  std::string expected;
  append_record_from_avr_line(expected, "@0123456789AB5D4840D6202CC3;", 1);
  append_record_from_avr_line(expected, "*5D4840D6202CC3;", 1);
  EXPECT_EQ(records_from_avr_text(text, 1), expected);
}

}  // namespace
