// Which frames prove that the intake reads real receiver output: judged once from
// the syndrome of the frame as received (the intake, for binary records) and once
// from the parity check's verdict (the frame path); both must agree.

#include "modes/frame_evidence.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modes/error_tables.h"
#include "modes/frame_check.h"
#include "modes/parity.h"

namespace {

constexpr std::uint32_t kAddress = 0x4840D6;
// The parity field: the last three bytes of every frame.
constexpr std::size_t kParityBytes = 3;

// A frame of downlink format `df` whose syndrome is `syndrome`, with bits
// flipped after the parity was set (which changes the syndrome when there are
// any).
mode_s_frame frame_of(unsigned df, std::size_t length, std::uint32_t syndrome,
                      const std::vector<unsigned>& flipped = {}) {
  mode_s_frame frame;
  frame.length = length;
  frame.bytes[0] = static_cast<std::uint8_t>(df << 3);
  frame.bytes[1] = static_cast<std::uint8_t>(kAddress >> 16);
  frame.bytes[2] = static_cast<std::uint8_t>(kAddress >> 8);
  frame.bytes[3] = static_cast<std::uint8_t>(kAddress);
  const std::size_t data = length - kParityBytes;
  const std::uint32_t parity = crc24(frame.bytes.data(), data) ^ syndrome;
  frame.bytes[data] = static_cast<std::uint8_t>(parity >> 16);
  frame.bytes[data + 1] = static_cast<std::uint8_t>(parity >> 8);
  frame.bytes[data + 2] = static_cast<std::uint8_t>(parity);
  for (unsigned bit : flipped) flip_frame_bit(frame.bytes, bit);
  return frame;
}

class FrameEvidence : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fill_bit_mask();
    build_error_tables();
  }
};

struct evidence_case {
  const char* name;
  mode_s_frame frame;
  frame_verdict verdict;  // what the check makes of it
  bool evidence;
};

TEST_F(FrameEvidence, OnlySoundAllCallRepliesAndSquittersAsReceivedProveRealOutput) {
  const evidence_case cases[] = {
      {"DF11 syndrome 0", frame_of(11, kShortFrameBytes, 0), frame_verdict::undamaged, true},
      {"DF11 interrogator code 79", frame_of(11, kShortFrameBytes, 79),
       frame_verdict::interrogator_code, true},
      {"DF11 syndrome 80", frame_of(11, kShortFrameBytes, 80), frame_verdict::unrepairable,
       false},
      {"DF11 one bit repaired", frame_of(11, kShortFrameBytes, 0, {30}), frame_verdict::repaired,
       false},
      {"DF17 clean", frame_of(17, kLongFrameBytes, 0), frame_verdict::undamaged, true},
      {"DF18 clean", frame_of(18, kLongFrameBytes, 0), frame_verdict::undamaged, true},
      {"DF17 syndrome 79", frame_of(17, kLongFrameBytes, 79), frame_verdict::unrepairable, false},
      {"DF17 one bit repaired", frame_of(17, kLongFrameBytes, 0, {60}), frame_verdict::repaired,
       false},
      {"DF18 two bits repaired", frame_of(18, kLongFrameBytes, 0, {40, 90}),
       frame_verdict::repaired, false},
      {"DF4 overlaid address", frame_of(4, kShortFrameBytes, kAddress),
       frame_verdict::address_overlaid, false},
      // Its parity gives the address 000000, which no aircraft has.
      {"DF4 syndrome 0", frame_of(4, kShortFrameBytes, 0), frame_verdict::unrepairable, false},
      {"DF17 in a short frame", frame_of(17, kShortFrameBytes, 0), frame_verdict::undamaged, false},
      {"DF11 in a long frame", frame_of(11, kLongFrameBytes, 0), frame_verdict::undamaged, false},
      {"DF20 clean", frame_of(20, kLongFrameBytes, 0), frame_verdict::undamaged, false},
      {"DF24 clean", frame_of(24, kLongFrameBytes, 0), frame_verdict::undamaged, false},
  };
  for (const evidence_case& c : cases) {
    mode_s_frame frame = c.frame;
    EXPECT_EQ(frame_as_received_is_evidence(frame), c.evidence) << c.name;
    const frame_verdict verdict =
        frame.is_long() ? check_long_frame(frame) : check_short_frame(frame);
    EXPECT_EQ(verdict, c.verdict) << c.name;
    EXPECT_EQ(frame_is_evidence(frame, verdict), c.evidence) << c.name;
  }
}

}  // namespace
