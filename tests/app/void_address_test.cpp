// Frames that speak for an address no aircraft has (000000 or FFFFFF) are refused
// like frames that fail the parity check: counted, never published, no aircraft
// made. Receivers and adapters emit all-zero frames, whose parity is 0.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/stats.h"
#include "modes/frames.h"
#include "support/decoding_fixture.h"

namespace {

struct void_case {
  const char* what;
  const char* line;
};

class VoidAddress : public decoding_fixture,
                    public ::testing::WithParamInterface<void_case> {};

TEST_P(VoidAddress, FrameIsCountedAsRefusedAndReachesNoOutput) {
  const std::string line = GetParam().line;
  stats_reset();
  if (line.size() == kLongLine || line.size() == kLongLineStamp) {
    path_.take_long_line(line);
  } else {
    path_.take_short_line(line);
  }
  EXPECT_TRUE(tracker_.table().records().empty());
  EXPECT_EQ(relayed(), "");
  EXPECT_EQ(sbs_lines(), "");
  EXPECT_EQ(frame_log_lines(), std::vector<std::string>{});
  EXPECT_EQ(stats_read()[stat_counter::frames_refused_parity], 1u);
  EXPECT_EQ(stats_read()[stat_counter::frames_clean], 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, VoidAddress,
    ::testing::Values(
        void_case{"all-zero long frame", "*0000000000000000000000000000"},
        void_case{"all-zero short frame (DF0, overlaid 000000)", "*00000000000000"},
        void_case{"all-zero stamped long frame", "@0123456789AB0000000000000000000000000000"},
        void_case{"all-call reply from FFFFFF", "*5DFFFFFF28E024"},
        void_case{"squitter from 000000", "*8D000000202CC371C32CE0C6ADBF"}),
    [](const ::testing::TestParamInfo<void_case>& info) {
      return "case_" + std::to_string(info.index);
    });

// A real aircraft's frames around an all-zero one are taken as ever.
class AllZeroFrame : public decoding_fixture {};

TEST_F(AllZeroFrame, AmongRealOnesLeavesThemAlone) {
  const std::string squitter = "*8D4840D6202CC371C32CE0576098";
  path_.take_long_line(squitter);
  path_.take_long_line("*0000000000000000000000000000");
  path_.take_long_line(squitter);
  const auto records = tracker_.table().records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].icao, 0x4840D6u);
  EXPECT_EQ(frame_log_lines(), (std::vector<std::string>{squitter + ";", squitter + ";"}));
}

}  // namespace
