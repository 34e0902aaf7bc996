// Binary receiver records in the intake: each short or long record reaches the
// consumer as a frame of its bytes, stamp and signal level (recorded here as the
// stamped line '@' + stamp + frame digits it is printed as), whatever else the
// stream holds and however it is split into reads.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/stats.h"
#include "intake/line_cutter.h"
#include "modes/frame.h"
#include "support/beast_stream.h"
#include "support/frame_recorder.h"
#include "support/temp_dir.h"

namespace {

const std::string kShortLine = "@0123456789AB5D4840D6D2E2F3";
const std::string kLongLine = "@00000000ABCD8D4840D6202CC371C32CE0576098";
// 0x1A in the stamp, as the signal byte and in the frame: each is sent twice.
const std::string kEscapedLine = "@1A0000001A1A8D1A40D6202CC371C32CE057601A";

std::string record(const std::string& line, std::uint8_t signal = kDefaultSignal) {
  std::string out;
  EXPECT_TRUE(append_record_from_avr_line(out, line, signal)) << line;
  return out;
}

std::string mode_ac() {
  std::string out;
  append_mode_ac_record(out, 0x1A, 0x1A00);
  return out;
}

using support::frame_recorder;

class record_cutting : public testing::Test {
 protected:
  void SetUp() override {
    byte_queue_clear(queue);
    stats_reset();
  }
  void TearDown() override { byte_queue_clear(queue); }

  // Cuts after each chunk; all calls in order.
  std::vector<std::string> cut(const std::vector<std::string>& chunks) {
    frame_recorder calls;
    for (const std::string& chunk : chunks) {
      byte_queue_append(queue, chunk.data(), static_cast<std::uint32_t>(chunk.size()));
      cutter.cut(queue, calls);
    }
    frames = calls.frames;
    return calls.calls;
  }

  byte_queue queue;
  line_cutter cutter;
  std::vector<mode_s_frame> frames;  // of the last cut()
};

using calls = std::vector<std::string>;

TEST_F(record_cutting, short_and_long_records_become_stamped_lines) {
  EXPECT_EQ(cut({record(kShortLine) + record(kLongLine)}),
            (calls{"S:" + kShortLine, "L:" + kLongLine}));
}

TEST_F(record_cutting, a_doubled_escape_in_stamp_signal_and_data_is_one_byte) {
  const std::string bytes = record(kEscapedLine, 0x1A);
  // Start and type, 6 stamp + 1 signal + 14 data bytes, and six doubled 0x1A.
  EXPECT_EQ(bytes.size(), 2u + 21u + 6u);
  EXPECT_EQ(cut({bytes}), calls{"L:" + kEscapedLine});
}

TEST_F(record_cutting, a_record_split_at_any_byte_is_read_whole) {
  const std::string bytes = record(kEscapedLine, 0x1A) + record(kShortLine);
  for (std::size_t split = 1; split < bytes.size(); ++split) {
    byte_queue_clear(queue);
    EXPECT_EQ(cut({bytes.substr(0, split), bytes.substr(split)}),
              (calls{"L:" + kEscapedLine, "S:" + kShortLine}))
        << "split after byte " << split;
  }
  byte_queue_clear(queue);
  std::vector<std::string> single_bytes;
  for (const char byte : bytes) single_bytes.emplace_back(1, byte);
  EXPECT_EQ(cut(single_bytes), (calls{"L:" + kEscapedLine, "S:" + kShortLine}));
}

TEST_F(record_cutting, unknown_types_stray_bytes_and_broken_records_are_skipped) {
  const std::string unknown_type = std::string("\x1A" "4", 2) + "1234567";
  const std::string lone_escape = std::string("\x1A\x1A", 2);
  const std::string cut_short = record(kLongLine).substr(0, 12);
  EXPECT_EQ(cut({"junk\r\n" + unknown_type + record(kShortLine) + "x;*" + lone_escape +
                 record(kLongLine) + cut_short + record(kShortLine)}),
            (calls{"S:" + kShortLine, "L:" + kLongLine, "S:" + kShortLine}));
}

TEST_F(record_cutting, mode_ac_records_are_counted_and_not_handed_on) {
  const std::string stream =
      support::binary_stream(kShortLine + "\n" + kLongLine + "\n", {kDefaultSignal, true, ""});
  EXPECT_EQ(cut({stream}), (calls{"S:" + kShortLine, "L:" + kLongLine}));
  const stats_snapshot totals = stats_read();
  EXPECT_EQ(totals[stat_counter::binary_records], 4u);
  EXPECT_EQ(totals[stat_counter::mode_ac_records], 2u);
  EXPECT_EQ(totals[stat_counter::lines_read], 0u);
}

TEST_F(record_cutting, the_stream_may_change_between_text_and_binary_at_any_point) {
  const std::string text = "*5D4840D6D2E2F3;\r\n";
  // A text line cut off by a record is dropped. A record cut off by text takes the
  // text's first bytes for its own (the decoders refuse such a frame by its
  // parity), which costs the text line it ran into; everything else is read.
  const std::string stream = text + "*8D4840D6" + record(kShortLine) + record(kLongLine) +
                             record(kShortLine).substr(0, 9) + text + text + mode_ac() +
                             record(kLongLine) + text;
  EXPECT_EQ(cut({stream}),
            (calls{"S:*5D4840D6D2E2F3", "S:" + kShortLine, "L:" + kLongLine,
                   "S:@0123456789AB2A354434383430", "S:*5D4840D6D2E2F3", "L:" + kLongLine,
                   "S:*5D4840D6D2E2F3"}));
}

TEST_F(record_cutting, a_frame_line_with_a_character_that_is_no_hex_digit_is_unknown) {
  EXPECT_EQ(cut({"*5D4840D6D2E2FG;*5D4840D6 2E2F3;@0123456789A-5D4840D6D2E2F3;"
                 "*5d4840d6d2e2f3;"}),
            (calls{"U:*5D4840D6D2E2FG", "U:*5D4840D6 2E2F3", "U:@0123456789A-5D4840D6D2E2F3",
                   "S:*5d4840d6d2e2f3"}));
}

TEST_F(record_cutting, binary_records_are_announced_once_a_sound_frame_arrives_in_one) {
  support::temp_dir dir;
  const std::string path = dir.file("beast.log");
  ASSERT_TRUE(log_open(path.c_str()));
  log_set_level(log_level::info);
  const std::string announced = " 1 Binary receiver records recognised\n";
  // An altitude reply's parity holds any address: line noise could give it.
  const std::string altitude_reply = "@0000000000012000183859C38D";
  byte_queue summary_queue;
  const std::string replies = record(altitude_reply) + record(altitude_reply);
  byte_queue_append(summary_queue, replies.data(), static_cast<std::uint32_t>(replies.size()));
  frame_recorder ignored;
  const cut_summary without = cutter.cut(summary_queue, ignored);
  EXPECT_EQ(without.handed_on, 2u);
  EXPECT_FALSE(without.found_frames);
  EXPECT_EQ(support::read_whole_file(path).find(announced), std::string::npos);

  // An extended squitter with sound parity shows that records are being read.
  const std::string squitter = record(kLongLine) + record(altitude_reply);
  byte_queue_append(summary_queue, squitter.data(), static_cast<std::uint32_t>(squitter.size()));
  EXPECT_TRUE(cutter.cut(summary_queue, ignored).found_frames);
  cut({record(kLongLine), record(kLongLine)});
  const std::string log = support::read_whole_file(path);
  const std::size_t first = log.find(announced);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(announced, first + 1), std::string::npos) << log;
  log_reset();
  byte_queue_clear(summary_queue);
}

// The announcement comes before the frame reaches the consumer, and a cutter of
// its own (a new reader) announces again.
TEST_F(record_cutting, the_announcement_comes_before_the_frame_and_once_per_cutter) {
  support::temp_dir dir;
  const std::string path = dir.file("beast.log");
  ASSERT_TRUE(log_open(path.c_str()));
  log_set_level(log_level::info);
  struct logging final : frame_consumer {
    bool take_frame(mode_s_frame&) override {
      log_write(log_level::info, "frame");
      return false;
    }
    void take_unknown_line(std::string_view) override {}
  } consumer;
  const std::string bytes = record(kLongLine) + record(kLongLine);
  byte_queue_append(queue, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  // The consumer's answer does not matter: the sound record was found.
  EXPECT_TRUE(cutter.cut(queue, consumer).found_frames);
  byte_queue_append(queue, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  EXPECT_FALSE(cutter.cut(queue, consumer).found_frames);
  byte_queue_append(queue, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  line_cutter().cut(queue, consumer);
  const std::string log = support::read_whole_file(path);
  const std::string announced = " 1 Binary receiver records recognised\n";
  const std::string frame = " 1 frame\n";
  const std::size_t first = log.find(announced);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_LT(first, log.find(frame)) << log;
  const std::size_t second = log.find(announced, first + 1);
  EXPECT_NE(second, std::string::npos) << log;
  EXPECT_EQ(log.find(announced, second + 1), std::string::npos) << log;
  log_reset();
}

// A record's stamp (six bytes, most significant first) and signal byte reach the
// frame, also when they hold an escaped 0x1A.
TEST_F(record_cutting, stamp_and_signal_level_reach_the_frame) {
  cut({record(kShortLine, 0x7F) + record(kEscapedLine, 0x1A)});
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].origin, frame_origin::binary_record);
  EXPECT_EQ(frames[0].stamp(), std::optional<std::uint64_t>(0x0123456789ABu));
  EXPECT_EQ(frames[0].signal, std::optional<std::uint8_t>(0x7F));
  EXPECT_EQ(frames[0].length, kShortFrameBytes);
  EXPECT_EQ(frames[0].address, 0x4840D6u);
  EXPECT_EQ(frames[1].stamp(), std::optional<std::uint64_t>(0x1A0000001A1Au));
  EXPECT_EQ(frames[1].signal, std::optional<std::uint8_t>(0x1A));
  EXPECT_EQ(frames[1].length, kLongFrameBytes);
  EXPECT_EQ(frames[1].bytes[1], 0x1A);
  EXPECT_EQ(frames[1].bytes[13], 0x1A);
  EXPECT_TRUE(frames[1].line.empty());
}

// Text and records mixed, split at every byte: every frame keeps its own stamp
// and signal level.
TEST_F(record_cutting, a_mixed_stream_split_anywhere_keeps_stamps_and_signals) {
  const std::string text = "@00000000BEEF" + std::string("8D4840D6202CC371C32CE0576098") + ";";
  const std::string bytes =
      record(kShortLine, 0x21) + text + record(kEscapedLine, 0x1A) + "*5D4840D6D2E2F3;";
  for (std::size_t split = 1; split < bytes.size(); ++split) {
    byte_queue_clear(queue);
    cut({bytes.substr(0, split), bytes.substr(split)});
    ASSERT_EQ(frames.size(), 4u) << "split after byte " << split;
    EXPECT_EQ(frames[0].signal, std::optional<std::uint8_t>(0x21));
    EXPECT_EQ(frames[0].stamp(), std::optional<std::uint64_t>(0x0123456789ABu));
    EXPECT_EQ(frames[1].origin, frame_origin::avr_line);
    EXPECT_EQ(frames[1].stamp(), std::optional<std::uint64_t>(0xBEEFu));
    EXPECT_EQ(frames[1].signal, std::nullopt);
    EXPECT_EQ(frames[2].signal, std::optional<std::uint8_t>(0x1A));
    EXPECT_EQ(frames[2].stamp(), std::optional<std::uint64_t>(0x1A0000001A1Au));
    EXPECT_EQ(frames[3].stamp(), std::nullopt);
  }
}

}  // namespace
