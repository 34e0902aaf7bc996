#include "modes/altitude.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/shared_data.h"

namespace {

struct altitude_case {
  std::uint32_t code;
  altitude_form form;
  std::int32_t feet;
};

constexpr altitude_form k13 = altitude_form::bits13;
constexpr altitude_form k12 = altitude_form::bits12;

TEST(DecodeAltitude, KnownCodesInBothForms) {
  const altitude_case cases[] = {
      // 25-foot steps (Q set)
      {0x1838, k13, 38000},
      {0x0C38, k12, 38000},
      {0x0010, k13, -1000},  // N = 0
      {0x0010, k12, -1000},
      {0x1FBF, k13, 50175},  // every bit but M: N = 2047
      {0x0FFF, k12, 50175},
      // Gillham code
      {0x0400, k13, -1000},
      {0x1400, k13, -900},
      {0x040A, k13, 0},
      {0x06A2, k13, 10000},
      {0x362, k12, 10000},
      {0x200, k12, -1000},  // C2 alone, 12-bit position
      // hundreds group 7 counts as 5; 5 and 6 are taken as they are
      {0x1000, k13, -800},
      {0x1500, k13, -800},
      {0x1100, k13, -700},
      // invalid: hundreds group 0
      {0x0000, k13, -1},
      {0x0000, k12, -1},
      {0x0AAA, k13, -1},  // A and B pulses without any C pulse
      // metric (M set), also with Q set: the M test comes first
      {0x0040, k13, 0},
      {0x0050, k13, 0},
      {0x1FFF, k13, 0},
  };
  for (const altitude_case& c : cases) {
    EXPECT_EQ(decode_altitude(c.code, c.form), c.feet)
        << std::hex << "code 0x" << c.code << (c.form == k13 ? " (13-bit)" : " (12-bit)");
  }
}

TEST(DecodeAltitude, TwelveBitFormHasNoMetricBit) {
  // Bit 0x040 of the 12-bit form is A4, not M: Q with A4 is N = 32.
  EXPECT_EQ(decode_altitude(0x050, k12), -200);
  EXPECT_EQ(decode_altitude(0x0090, k13), -200);
}

// The reference list holds every valid Gillham code (M = 0, Q = 0) in both forms.
std::map<std::uint32_t, std::pair<std::uint32_t, std::int32_t>> load_gillham_reference() {
  std::ifstream in(support::shared_data_file("altitude_gillham_vrs.tsv"));
  std::map<std::uint32_t, std::pair<std::uint32_t, std::int32_t>> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string code13, code12;
    std::int32_t feet = 0;
    fields >> code13 >> code12 >> feet;
    rows[std::stoul(code13, nullptr, 16)] = {static_cast<std::uint32_t>(std::stoul(code12, nullptr, 16)),
                                             feet};
  }
  return rows;
}

TEST(DecodeAltitude, AgreesWithGillhamReferenceTable) {
  SKIP_WITHOUT_SHARED_DATA("altitude_gillham_vrs.tsv");
  const auto reference = load_gillham_reference();
  ASSERT_EQ(reference.size(), 1280u);
  for (std::uint32_t code = 0; code < 0x2000; ++code) {
    if (code & 0x50) continue;  // M or Q set: not a Gillham code
    const auto row = reference.find(code);
    if (row != reference.end()) {
      EXPECT_EQ(decode_altitude(code, k13), row->second.second) << std::hex << code;
      EXPECT_EQ(decode_altitude(row->second.first, k12), row->second.second) << std::hex << code;
      continue;
    }
    // Outside the list: hundreds group 0 is invalid; C1 C2 C4 = 111 or 101 (hundreds 5
    // and 6) are decoded as they are.
    const std::uint32_t c_bits = code & 0x1500;
    if (c_bits == 0) {
      EXPECT_EQ(decode_altitude(code, k13), -1) << std::hex << code;
    } else {
      EXPECT_TRUE(c_bits == 0x1500 || c_bits == 0x1100) << std::hex << code;
      EXPECT_GE(decode_altitude(code, k13), -800) << std::hex << code;
    }
  }
}

}  // namespace
