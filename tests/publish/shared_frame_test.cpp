// The shared frames as the outputs write them, read back by the intake's own
// record scanner: the same frames, stamps and signal levels.

#include "publish/shared_frame.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "intake/line_cutter.h"
#include "intake/record_scan.h"
#include "modes/frame.h"

namespace {

struct written_frame {
  std::string line;              // as the receiver sent it
  std::uint64_t stamp;           // the record's stamp
};

TEST(shared_frame, records_read_back_to_the_same_frames_stamps_and_signals) {
  // Stamps, signals and frames with and without 0x1A bytes.
  const std::vector<written_frame> frames = {
      {"@0123456789AB8D4840D6202CC371C32CE0576098", 0x0123456789AB},
      {"@1A1A1A1A1A1A8D1A1A1A1A1A1A1A1A1A1A1A1A1A", 0x1A1A1A1A1A1A},
      {"*5D4840D6D2E2F3", 0},
      {"@00000000001A02E1983800001A", 0x1A},
  };
  publish_outputs outputs;
  outputs.beast_records_wanted = true;
  std::vector<mode_s_frame> sent;
  std::uint8_t signal = 0x18;
  for (const written_frame& each : frames) {
    std::optional<mode_s_frame> frame = read_frame_line(each.line);
    ASSERT_TRUE(frame.has_value()) << each.line;
    frame->signal = signal++;  // 0x18, 0x19, 0x1A, 0x1B
    publish_shared_frame(*frame, outputs);
    sent.push_back(*frame);
  }
  const std::string stream(outputs.beast_records.data(), outputs.beast_records.length);
  std::size_t at = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const record_scan scan = scan_record(stream.data() + at, stream.size() - at);
    ASSERT_EQ(scan.result, record_scan_result::complete) << "record " << i;
    at += scan.consumed;
    const mode_s_frame back = record_frame(scan.record);
    EXPECT_EQ(back.length, sent[i].length) << i;
    EXPECT_EQ(back.bytes, sent[i].bytes) << i;
    EXPECT_EQ(back.stamp(), std::optional<std::uint64_t>(frames[i].stamp)) << i;
    EXPECT_EQ(back.signal, sent[i].signal) << i;
  }
  EXPECT_EQ(at, stream.size());
}

TEST(shared_frame, nothing_is_written_for_outputs_that_want_nothing) {
  publish_outputs outputs;
  publish_shared_frame(*read_frame_line("*5D4840D6D2E2F3"), outputs);
  const std::uint8_t code[2] = {0x77, 0x00};
  publish_mode_ac_record(1, 2, code, outputs);
  EXPECT_EQ(outputs.beast_records.length, 0u);
  EXPECT_EQ(outputs.avr_lines.length, 0u);
}

}  // namespace
