/*
 * Tests cut_lines, which takes the bytes held in a byte_queue and hands each complete line to one
 * callback of a line_dispatch: short frame, long frame or unknown. A parameterized suite appends
 * chunks to one queue and cuts after each chunk, checking the calls made and the count returned.
 * Separate tests change every byte value at every place of a line, check that an unfinished line
 * stays in the queue, and check that unknown lines reach the log only at detail level.
 */
#include "app/line_cutter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/log.h"
#include "support/temp_dir.h"

namespace {

// Frame texts (without start character and ';').
const std::string kShort = "5D4840D6D2E2F3";                            // 14 digits
const std::string kLong = "8D4840D6202CC371C32CE0576098";               // 28 digits
const std::string kStamp = "0123456789AB";                              // 12 digits
// With its start character, 43 of these digits make a 44-byte line, which is reported as unknown;
// all 44 make a 45-byte line, which is dropped without a call.
const std::string kTooLong = kLong + "0123456789ABCDEF";                // 44 digits

// Records every call as "S:<line>", "L:<line>" or "U:<line>" with the length checked.
struct recorder {
  // Calls in the order the cutter made them, so a test also checks their order.
  std::vector<std::string> calls;

  // The three callbacks come in the order short, long, unknown, which is the order of the tags
  // passed here.
  line_dispatch dispatch() {
    auto record = [this](const char* tag) {
      return [this, tag](const char* line, std::size_t length) {
        // This check holds only for text without a NUL byte; the byte sweep below records text by
        // length instead.
        EXPECT_EQ(std::string(line).size(), length) << "length must match the NUL-terminated text";
        calls.push_back(std::string(tag) + line);
      };
    };
    return {record("S:"), record("L:"), record("U:")};
  }
};

struct cut_case {
  const char* name;
  std::vector<std::string> chunks;                 // bytes arriving between cuts
  // Holds one list per chunk, so it must have as many entries as chunks.
  std::vector<std::vector<std::string>> expected;  // calls made by the cut after each chunk
};

// Lets gtest show a case by its name instead of dumping its bytes.
void PrintTo(const cut_case& c, std::ostream* out) { *out << c.name; }

class line_cutting : public testing::TestWithParam<cut_case> {
 protected:
  // The queue is cleared before and after each case so that bytes left over by one case never
  // reach the next.
  void SetUp() override { byte_queue_clear(queue); }
  void TearDown() override { byte_queue_clear(queue); }
  byte_queue queue;
};

TEST_P(line_cutting, hands_on_the_lines_in_order) {
  const cut_case& c = GetParam();
  ASSERT_EQ(c.chunks.size(), c.expected.size());
  for (std::size_t i = 0; i < c.chunks.size(); ++i) {
    // A fresh recorder per chunk means expected[i] lists only the calls made by the cut after
    // chunk i.
    recorder calls;
    byte_queue_append(queue, c.chunks[i].data(), static_cast<std::uint32_t>(c.chunks[i].size()));
    // The returned count must equal the number of calls, unknown lines included.
    const std::size_t cut = cut_lines(queue, calls.dispatch());
    EXPECT_EQ(calls.calls, c.expected[i]) << "after chunk " << i;
    EXPECT_EQ(cut, c.expected[i].size()) << "after chunk " << i;
  }
}

using lines = std::vector<std::string>;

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
  // 41 characters: '@', the 12-digit stamp and the 28 digits of the long frame.
  const std::string line = "@" + kStamp + kLong;
  const std::string hex_digits = "0123456789ABCDEFabcdef";
  byte_queue queue;
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    // ';', '*' and '@' end or restart a line, as the cases above show, so they are left out, and
    // 0x1A is left out with them.
    if (byte == ';' || byte == '*' || byte == '@' || byte == '\x1a') continue;
    // Lower-case digits count as hex here; any other byte must turn the line into an unknown one
    // that is still reported whole.
    const bool hex = hex_digits.find(byte) != std::string::npos;
    // Place 0 holds the start character, so only the 40 places after it are changed.
    for (std::size_t place = 1; place < line.size(); ++place) {
      std::string changed = line;
      changed[place] = byte;
      const std::string stream = changed + ";";
      std::vector<std::string> calls;
      const auto keep = [&calls](const char* tag) {
        return [&calls, tag](const char* text, std::size_t length) {
          // The length is taken from the call because byte value 0 puts a NUL inside the text.
          calls.push_back(tag + std::string(text, length));  // the text may hold a NUL
        };
      };
      byte_queue_append(queue, stream.data(), static_cast<std::uint32_t>(stream.size()));
      cut_lines(queue, {keep("S:"), keep("L:"), keep("U:")});
      ASSERT_EQ(calls, std::vector<std::string>{(hex ? "L:" : "U:") + changed})
          << "byte " << value << " at " << place;
      // Each changed line starts from an empty queue, so nothing from the previous stream can
      // merge into it.
      byte_queue_clear(queue);
    }
  }
}

TEST(line_cutter, keeps_an_unfinished_line_and_waits_with_fourteen_bytes) {
  byte_queue queue;
  recorder calls;
  // 14 bytes: the start character and 13 of the 14 digits.
  const std::string held = std::string("*").append(kShort, 0, 13);
  byte_queue_append(queue, held.data(), static_cast<std::uint32_t>(held.size()));
  EXPECT_EQ(cut_lines(queue, calls.dispatch()), 0u);
  // The cut consumed nothing: the queue still holds exactly the bytes appended.
  EXPECT_EQ(std::string(queue.data(), queue.length), held);
  byte_queue_clear(queue);
}

TEST(line_cutter, unknown_lines_are_logged_at_detail_level) {
  support::temp_dir dir;
  const std::string path = dir.file("beast.log");
  ASSERT_TRUE(log_open(path.c_str()));
  byte_queue queue;
  // Two unknown lines ("AB" is too short; 14 digits plus 'X' is 15 characters) followed by one
  // good short line.
  const std::string stream = "*AB;*" + kShort + "X;*" + kShort + ";";
  byte_queue_append(queue, stream.data(), static_cast<std::uint32_t>(stream.size()));

  log_set_level(log_level::warning);
  // frame_dispatch is used with its short-frame callback replaced by one that does nothing, so the
  // good short line only counts toward the cut.
  line_dispatch quiet = frame_dispatch();
  quiet.short_frame = [](const char*, std::size_t) {};
  cut_lines(queue, quiet);
  // At warning level neither unknown line leaves an "UNK" entry.
  EXPECT_EQ(support::read_whole_file(path).find("UNK"), std::string::npos);

  // The first cut consumed the whole stream, so the same bytes are appended again.
  byte_queue_append(queue, stream.data(), static_cast<std::uint32_t>(stream.size()));
  log_set_level(log_level::detail);
  cut_lines(queue, quiet);
  const std::string log = support::read_whole_file(path);
  // At detail level each unknown line is written with its ';' and followed by an empty line.
  EXPECT_NE(log.find(" 4 UNK:   *AB;\n\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" 4 UNK:   *" + kShort + "X;\n\n"), std::string::npos) << log;
  log_reset();
  byte_queue_clear(queue);
}

}  // namespace
