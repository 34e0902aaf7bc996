// The frame-log and relay lines of forwarded frames.

#include "publish/frame_relay.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/byte_queue.h"
#include "base/log.h"
#include "modes/frame.h"
#include "support/decoding_fixture.h"

namespace {

using FrameRelay = decoding_fixture;

// The digit count is the line length less a 13-character '@' prefix or a 1-character '*' one,
// halved for bytes: 27 - 13 = 14 digits give 7. The result is dereferenced unchecked, so every
// line given must parse.
mode_s_frame frame_of(std::string_view line) {
  const std::size_t digits = line.size() - (line[0] == '@' ? 13 : 1);
  return *parse_frame_line(line, digits / 2);
}

TEST_F(FrameRelay, ForwardedFrameGoesToFrameLogAndRelayQueue) {
  const std::string text = "@0123456789AB5D484FDEA248F5";
  publish_frame_relay(frame_of(text), outputs_.relay);
  EXPECT_EQ(frame_log_lines(), std::vector<std::string>{text + ";"});
  EXPECT_EQ(relayed(), "AV" + text + ";\n");
}

// Unrepaired frames are published with their line as received, case included.
TEST_F(FrameRelay, UnrepairedFramesKeepTheLineAsReceived) {
  publish_frame_relay(frame_of("*5D484FDEA248F5"), outputs_.relay);
  publish_frame_relay(frame_of("*5d484fdea248f5"), outputs_.relay);
  EXPECT_EQ(relayed(), "AV*5D484FDEA248F5;\nAV*5d484fdea248f5;\n");
}

// With repaired_bits set, the text is rebuilt from the bytes in upper case after the same prefix:
// the repaired last byte 0xF5 replaces the received F4, and the lower-case digits become upper
// case.
TEST_F(FrameRelay, RepairedFramesAreWrittenAfresh) {
  mode_s_frame frame = frame_of("@0123456789AB5d484fdea248f4");
  frame.bytes[6] = 0xF5;
  frame.repaired_bits = 1;
  publish_frame_relay(frame, outputs_.relay);
  EXPECT_EQ(relayed(), "AV@0123456789AB5D484FDEA248F5;\n");
  EXPECT_EQ(frame_log_lines(), std::vector<std::string>{"@0123456789AB5D484FDEA248F5;"});
}

// Only the 15-character substring is parsed, so the frame's line, and what is published, ends
// there.
TEST_F(FrameRelay, OnlyTheFramesLineIsUsed) {
  const std::string_view text = "*5D484FDEA248F5 and more";
  publish_frame_relay(*parse_frame_line(text.substr(0, 15), kShortFrameBytes), outputs_.relay);
  EXPECT_EQ(relayed(), "AV*5D484FDEA248F5;\n");
  EXPECT_EQ(frame_log_lines(), std::vector<std::string>{"*5D484FDEA248F5;"});
}

// The 15-character line has a NUL at index 5, and the published text stops there: "*5D48".
TEST_F(FrameRelay, TextEndsAtAStrayNul) {
  const std::string line("*5D48\0FDEA248F5", 15);
  publish_frame_relay(frame_of(line), outputs_.relay);
  EXPECT_EQ(relayed(), "AV*5D48;\n");
}

// With the frame log closed, only its line is skipped; the relay line is still queued.
TEST_F(FrameRelay, NoFrameLogLineWithoutFrameLog) {
  adsb_log_close();
  publish_frame_relay(frame_of("*5D484FDEA248F5"), outputs_.relay);
  EXPECT_TRUE(frame_log_lines().empty());
  EXPECT_EQ(relayed(), "AV*5D484FDEA248F5;\n");
}

TEST_F(FrameRelay, FullRelayQueueLosesTheLineSilently) {
  // Fill the queue to just below its limit, so that the next line cannot fit.
  const std::uint32_t room = kByteQueueLimit - 1 - 10;
  ASSERT_TRUE(byte_queue_append(outputs_.relay, nullptr, room));
  publish_frame_relay(frame_of("*5D484FDEA248F5"), outputs_.relay);
  // The 19-byte relay line does not fit in the 11 bytes left, so the queue holds only the filler;
  // the frame log still gets its line.
  EXPECT_EQ(outputs_.relay.length, room);
  EXPECT_EQ(frame_log_lines(), std::vector<std::string>{"*5D484FDEA248F5;"});
}

}  // namespace
