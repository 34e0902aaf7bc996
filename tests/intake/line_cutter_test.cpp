/*
 * These tests check line_cutter, which takes the bytes held in a byte_queue, cuts them into lines
 * that begin with '*' or '@' and end with ';', and hands each line to a frame_consumer. A
 * frame_recorder notes each call as a string whose prefix names its kind ("S:" short frame, "L:"
 * long frame, "U:" unknown line). The parameterised cases feed chunks one after another into a
 * single cutter. The other tests cover every byte value at every place in a line, a held
 * unfinished line, logging of unknown lines, the fields of each frame, the found_frames verdict
 * and read_frame_line.
 */
#include "intake/line_cutter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/log.h"
#include "support/frame_recorder.h"
#include "support/temp_dir.h"

namespace {

// Frame texts (without start character and ';').
const std::string kShort = "5D4840D6D2E2F3";                            // 14 digits
const std::string kLong = "8D4840D6202CC371C32CE0576098";               // 28 digits
const std::string kStamp = "0123456789AB";                              // 12 digits
// With its start character this is a 45-byte line; the cases show such a line dropped without any
// call, while the same line cut to 43 digits is reported as unknown.
const std::string kTooLong = kLong + "0123456789ABCDEF";                // 44 digits

using support::frame_recorder;

// chunks and expected must have the same length (checked below); expected[i] holds only the calls
// made by the cut that follows chunk i.
struct cut_case {
  const char* name;
  std::vector<std::string> chunks;                 // bytes arriving between cuts
  std::vector<std::vector<std::string>> expected;  // calls made by the cut after each chunk
};

void PrintTo(const cut_case& c, std::ostream* out) { *out << c.name; }

class line_cutting : public testing::TestWithParam<cut_case> {
 protected:
  // The queue lives across the chunks of a case so that an unfinished line carries over to the
  // next chunk; clearing it before and after keeps one case's leftovers out of the next.
  void SetUp() override { byte_queue_clear(queue); }
  void TearDown() override { byte_queue_clear(queue); }
  byte_queue queue;
};

TEST_P(line_cutting, hands_on_the_lines_in_order) {
  const cut_case& c = GetParam();
  ASSERT_EQ(c.chunks.size(), c.expected.size());
  // One cutter serves every chunk, so whatever it keeps between cuts carries over as it would
  // between reads.
  line_cutter cutter;
  for (std::size_t i = 0; i < c.chunks.size(); ++i) {
    frame_recorder calls;
    byte_queue_append(queue, c.chunks[i].data(), static_cast<std::uint32_t>(c.chunks[i].size()));
    // handed_on must equal the number of calls, whether frame or unknown line.
    const std::size_t cut = cutter.cut(queue, calls).handed_on;
    EXPECT_EQ(calls.calls, c.expected[i]) << "after chunk " << i;
    EXPECT_EQ(cut, c.expected[i].size()) << "after chunk " << i;
  }
}

using lines = std::vector<std::string>;

// For example, "*" plus 13 digits (14 bytes) cannot yet be judged, so nothing is handed on; the
// next chunk brings the 14th digit and ';', and the short frame follows.
INSTANTIATE_TEST_SUITE_P(
    streams, line_cutting,
    testing::Values(
        cut_case{"short_line_waits_beyond_fourteen_bytes",
                 {"*" + kShort.substr(0, 13), kShort.substr(13) + ";"},
                 {{}, {"S:*" + kShort}}},
        cut_case{"four_frame_kinds",
                 {"*" + kShort + ";*" + kLong + ";@" + kStamp + kShort + ";@" + kStamp + kLong +
                  ";*" + kShort + ";"},
                 {{"S:*" + kShort, "L:*" + kLong, "S:@" + kStamp + kShort,
                   "L:@" + kStamp + kLong, "S:*" + kShort}}},
        cut_case{"leading_garbage_and_line_ends_are_skipped",
                 {"ABCD\r\n*" + kLong + ";\r\n*" + kLong + ";\r\n"},
                 {{"L:*" + kLong, "L:*" + kLong}}},
        cut_case{"wrong_start_character_for_the_length",
                 {"*" + kStamp + kShort + ";@" + kLong + ";*" + kShort + ";"},
                 {{"U:*" + kStamp + kShort, "U:@" + kLong, "S:*" + kShort}}},
        cut_case{"short_and_odd_lengths_are_unknown",
                 {"*;*AB;@" + kShort + ";*" + kShort + "0;*" + kShort + ";"},
                 {{"U:*", "U:*AB", "U:@" + kShort, "U:*" + kShort + "0", "S:*" + kShort}}},
        cut_case{"forty_four_is_reported_forty_five_dropped_and_cutting_goes_on",
                 {"*" + kTooLong.substr(0, 43) + ";*" + kTooLong + ";*" + kLong + ";*" + kShort +
                  ";"},
                 {{"U:*" + kTooLong.substr(0, 43), "L:*" + kLong, "S:*" + kShort}}},
        cut_case{"interrupted_line_is_dropped_and_cutting_goes_on",
                 {"*8D48*" + kLong + ";@" + kStamp + "@" + kStamp + kShort + ";"},
                 {{"L:*" + kLong, "S:@" + kStamp + kShort}}},
        cut_case{"burst_of_noise_does_not_hold_back_good_lines",
                 {"*1*2*3*4*5@6@7*" + kTooLong + kTooLong + ";*" + kShort + ";*" + kLong + ";"},
                 {{"S:*" + kShort, "L:*" + kLong}}},
        cut_case{"bytes_without_start_character_are_dropped_once_a_line_begins",
                 {"twenty bytes of junk", "*" + kShort + ";*"},
                 {{}, {"S:*" + kShort}}},
        cut_case{"line_split_across_three_reads",
                 {"\n@" + kStamp.substr(0, 5), kStamp.substr(5) + kLong.substr(0, 10),
                  kLong.substr(10) + ";\n@"},
                 {{}, {}, {"L:@" + kStamp + kLong}}},
        cut_case{"unfinished_long_line_waits_for_its_end",
                 {"*" + kLong.substr(0, 20), kLong.substr(20), ";"},
                 {{}, {}, {"L:*" + kLong}}},
        cut_case{"endless_line_without_end_is_dropped_and_the_next_one_taken",
                 {"*" + kTooLong + kTooLong, kTooLong, ";*" + kShort + ";"},
                 {{}, {}, {"S:*" + kShort}}},
        cut_case{"semicolon_of_a_dropped_line_is_skipped_like_garbage",
                 {";;;;;;;;;;;;;;;;;;*" + kShort + ";"},
                 {{"S:*" + kShort}}}),
    [](const testing::TestParamInfo<cut_case>& info) { return std::string(info.param.name); });

// Lines are checked several characters at a time: every byte value, at every place
// of a stamped long line, must still be judged alone.
TEST(line_cutter, judges_every_byte_at_every_place_of_a_line) {
  // "@" + 12 stamp digits + 28 frame digits makes 41 characters. The place runs from 1 to 40, so
  // the start character is never replaced.
  const std::string line = "@" + kStamp + kLong;
  const std::string hex_digits = "0123456789ABCDEFabcdef";
  byte_queue queue;
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    // Bytes that start or end a line, and 0x1a, are left out. Every other value must give a long
    // frame if it is a hex digit of either case, and an unknown line otherwise.
    if (byte == ';' || byte == '*' || byte == '@' || byte == '\x1a') continue;
    const bool hex = hex_digits.find(byte) != std::string::npos;
    for (std::size_t place = 1; place < line.size(); ++place) {
      std::string changed = line;
      changed[place] = byte;
      const std::string stream = changed + ";";
      frame_recorder calls;  // an unknown text may hold a NUL
      byte_queue_append(queue, stream.data(), static_cast<std::uint32_t>(stream.size()));
      // A new cutter for each stream, with the queue cleared afterwards, keeps each changed line
      // judged on its own.
      line_cutter().cut(queue, calls);
      ASSERT_EQ(calls.calls, std::vector<std::string>{(hex ? "L:" : "U:") + changed})
          << "byte " << value << " at " << place;
      byte_queue_clear(queue);
    }
  }
}

// "*" plus 13 digits is 14 bytes, too few to judge. The cut hands on nothing and leaves the bytes
// in the queue exactly as they came, ready for the rest.
TEST(line_cutter, keeps_an_unfinished_line_and_waits_with_fourteen_bytes) {
  byte_queue queue;
  frame_recorder calls;
  const std::string held = std::string("*").append(kShort, 0, 13);
  byte_queue_append(queue, held.data(), static_cast<std::uint32_t>(held.size()));
  EXPECT_EQ(line_cutter().cut(queue, calls).handed_on, 0u);
  EXPECT_EQ(std::string(queue.data(), queue.length), held);
  byte_queue_clear(queue);
}

// refuse_unknown_line logs at detail level (4). At warning level no "UNK" line appears; at detail
// level each unknown line is written followed by an empty line.
TEST(line_cutter, unknown_lines_are_logged_at_detail_level) {
  support::temp_dir dir;
  const std::string path = dir.file("beast.log");
  ASSERT_TRUE(log_open(path.c_str()));
  byte_queue queue;
  const std::string stream = "*AB;*" + kShort + "X;*" + kShort + ";";
  byte_queue_append(queue, stream.data(), static_cast<std::uint32_t>(stream.size()));

  // Unknown lines go where refuse_unknown_line sends them.
  struct refusing final : frame_consumer {
    bool take_frame(mode_s_frame&) override { return false; }
    // take_frame refuses every frame, so the valid short line of the stream is handed on but never
    // logged.
    void take_unknown_line(std::string_view line) override { refuse_unknown_line(line); }
  } quiet;
  line_cutter cutter;
  log_set_level(log_level::warning);
  cutter.cut(queue, quiet);
  EXPECT_EQ(support::read_whole_file(path).find("UNK"), std::string::npos);

  // The first cut used up the stream, so it is appended again for the detail-level cut.
  byte_queue_append(queue, stream.data(), static_cast<std::uint32_t>(stream.size()));
  log_set_level(log_level::detail);
  cutter.cut(queue, quiet);
  const std::string log = support::read_whole_file(path);
  EXPECT_NE(log.find(" 4 UNK:   *AB;\n\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" 4 UNK:   *" + kShort + "X;\n\n"), std::string::npos) << log;
  // log_reset undoes log_open and the level change so that later tests start with a fresh logger.
  log_reset();
  byte_queue_clear(queue);
}

// What a line holds reaches the frame: bytes, length, address, the line itself,
// and an '@' line's 12 digits as the stamp; '*' lines have none, and no AVR line
// has a signal level.
TEST(line_cutter, frames_carry_bytes_stamp_and_origin) {
  byte_queue queue;
  // The third line carries a lower-case stamp, which must give the same number as upper case:
  // 0x00FFEEDD0001.
  const std::string stream = "*" + kLong + ";@" + kStamp + kShort + ";@00ffeedd0001" + kLong + ";";
  byte_queue_append(queue, stream.data(), static_cast<std::uint32_t>(stream.size()));
  frame_recorder calls;
  line_cutter().cut(queue, calls);
  ASSERT_EQ(calls.frames.size(), 3u);
  const mode_s_frame& plain = calls.frames[0];
  EXPECT_EQ(plain.length, kLongFrameBytes);
  // The address is digits 3 to 8 of kLong, following the first byte 0x8D.
  EXPECT_EQ(plain.address, 0x4840D6u);
  EXPECT_EQ(plain.bytes[0], 0x8D);
  EXPECT_EQ(plain.bytes[13], 0x98);
  EXPECT_EQ(plain.stamp(), std::nullopt);
  EXPECT_EQ(plain.signal, std::nullopt);
  EXPECT_EQ(plain.origin, frame_origin::avr_line);
  const mode_s_frame& stamped = calls.frames[1];
  EXPECT_EQ(stamped.length, kShortFrameBytes);
  EXPECT_EQ(stamped.stamp(), std::optional<std::uint64_t>(0x0123456789ABu));
  EXPECT_EQ(stamped.signal, std::nullopt);
  EXPECT_EQ(calls.frames[2].stamp(), std::optional<std::uint64_t>(0x00FFEEDD0001u));
  // Lower-case digits are handed on as they came.
  EXPECT_EQ(calls.calls[2], "L:@00ffeedd0001" + kLong);
  byte_queue_clear(queue);
}

// Whether a cut found real frames is what the consumer said of its frames.
TEST(line_cutter, frames_found_is_the_consumers_verdict) {
  byte_queue queue;
  const std::string stream = "*AB;*" + kLong + ";*" + kShort + ";";
  for (const bool evidence : {false, true}) {
    byte_queue_append(queue, stream.data(), static_cast<std::uint32_t>(stream.size()));
    frame_recorder calls;
    calls.evidence = evidence;
    const cut_summary summary = line_cutter().cut(queue, calls);
    EXPECT_EQ(summary.handed_on, 3u);
    EXPECT_EQ(summary.found_frames, evidence);
  }
  byte_queue_clear(queue);
}

// read_frame_line takes one line without its ';'. It refuses a non-hex digit, a 15-digit line and
// an empty string.
TEST(line_cutter, read_frame_line_makes_the_frame_the_cutter_makes) {
  const auto frame = read_frame_line("@" + kStamp + kShort);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->length, kShortFrameBytes);
  EXPECT_EQ(frame->stamp(), std::optional<std::uint64_t>(0x0123456789ABu));
  EXPECT_FALSE(read_frame_line("*" + kShort.substr(1) + "G"));
  EXPECT_FALSE(read_frame_line("*" + kShort + "0"));
  EXPECT_FALSE(read_frame_line(""));
}

}  // namespace
