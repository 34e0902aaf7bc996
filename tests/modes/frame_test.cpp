// Reading an AVR line into a frame value.

#include "modes/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// Only the frame's own length counts, so bytes beyond a short frame stay out of the comparison.
std::vector<std::uint8_t> bytes_of(const mode_s_frame& frame) {
  return {frame.bytes.begin(), frame.bytes.begin() + static_cast<std::ptrdiff_t>(frame.length)};
}

// The same case rule as the buffer parse, here through the frame value: the 28 digits after '*'
// give the fourteen bytes of a long frame.
TEST(FrameValue, ParsesUpperAndLowerCaseDigitsAlike) {
  const auto upper = parse_frame_line("*8D4840D6202CC371C32CE0576098", kLongFrameBytes);
  const auto lower = parse_frame_line("*8d4840d6202cc371c32ce0576098", kLongFrameBytes);
  ASSERT_TRUE(upper && lower);
  EXPECT_EQ(bytes_of(*upper), bytes_of(*lower));
  EXPECT_EQ(bytes_of(*upper), (std::vector<std::uint8_t>{0x8D, 0x48, 0x40, 0xD6, 0x20, 0x2C, 0xC3,
                                                         0x71, 0xC3, 0x2C, 0xE0, 0x57, 0x60, 0x98}));
}

// The fourteen characters after '*' give seven bytes, each character that is no hex digit read as
// 0, so "Ff" still gives 0xFF.
TEST(FrameValue, CharactersThatAreNotHexDigitsGiveZero) {
  const auto frame = parse_frame_line("*G1 2x:;@*/g`Ff", kShortFrameBytes);
  ASSERT_TRUE(frame);
  EXPECT_EQ(bytes_of(*frame), (std::vector<std::uint8_t>{0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0xFF}));
}

// The 27-character line splits into '@', twelve stamp digits and fourteen frame digits; byte 0x5D
// shifted right by 3 gives df 11, bytes 1 to 3 give the address 0x484FDE, and an AVR line carries
// no signal level.
TEST(FrameValue, CarriesFormatAddressPrefixAndStamp) {
  const std::string line = "@0123456789AB5D484FDEA248F5";
  const auto frame = parse_frame_line(line, kShortFrameBytes);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->length, kShortFrameBytes);
  EXPECT_EQ(frame->df(), 11u);
  EXPECT_EQ(frame->address, 0x484FDEu);
  EXPECT_EQ(frame->prefix(), "@0123456789AB");
  EXPECT_EQ(frame->stamp(), std::optional<std::uint64_t>(0x0123456789ABu));
  EXPECT_EQ(frame->signal, std::nullopt);
  EXPECT_EQ(frame->origin, frame_origin::avr_line);
  EXPECT_EQ(frame->line, line);
  EXPECT_EQ(frame->repaired_bits, 0u);
  // A short frame never carries bytes beyond its own seven.
  for (std::size_t i = kShortFrameBytes; i < kLongFrameBytes; ++i) EXPECT_EQ(frame->bytes[i], 0);

  // A '*' line has a one-character prefix and no stamp.
  const auto plain = parse_frame_line("*5D484FDEA248F5", kShortFrameBytes);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->prefix(), "*");
  EXPECT_EQ(plain->stamp(), std::nullopt);
}

// Stamp digits are read like frame digits: any case, and a character that is no hex digit becomes
// a zero nibble in its own position, so a trailing 'x' gives 0x...A0 and 'G' in sixth place gives
// 0 there.
TEST(FrameValue, StampDigitsMayBeLowerCaseAndOtherCharactersCountAsZero) {
  const struct {
    const char* line;
    std::uint64_t stamp;
  } cases[] = {
      {"@00ffab1234cd5D484FDEA248F5", 0x00FFAB1234CDu},
      {"@FEDCBA9876545D484FDEA248F5", 0xFEDCBA987654u},
      {"@fFaAbBcCdDeE5D484FDEA248F5", 0xFFAABBCCDDEEu},
      // A character that is no digit anywhere in the stamp counts as 0 there.
      {"@0123456789Ax5D484FDEA248F5", 0x0123456789A0u},
      {"@x123456789AB5D484FDEA248F5", 0x0123456789ABu},
      {"@01234G6789AB5D484FDEA248F5", 0x0123406789ABu},
  };
  for (const auto& c : cases) {
    const auto frame = parse_frame_line(c.line, kShortFrameBytes);
    ASSERT_TRUE(frame) << c.line;
    EXPECT_EQ(frame->stamp(), std::optional<std::uint64_t>(c.stamp)) << c.line;
  }
}

// A binary record's frame is printed as the stamped AVR line it would have been:
// '@', the stamp's and the bytes' upper-case digits.
TEST(FrameValue, BinaryRecordTextIsAStampedLine) {
  // A frame built by hand as a binary record would give it; received keeps the bytes as they
  // arrived, apart from bytes, which repair may change.
  const std::vector<std::uint8_t> received = {0x5D, 0x48, 0x4F, 0xDE, 0xA2, 0x48, 0xF5};
  mode_s_frame frame;
  frame.origin = frame_origin::binary_record;
  frame.length = kShortFrameBytes;
  std::copy(received.begin(), received.end(), frame.bytes.begin());
  frame.received = received;
  frame.record_stamp = 0x00ABCDEF0123u;
  frame.has_stamp = true;
  frame.signal = 0x40;
  // Each write function returns the number of characters it wrote, used here as the length of the
  // string.
  char text[kMaxFrameText];
  // The prefix is '@' and the 48-bit stamp as twelve upper-case digits, zero-padded, so
  // 0x00ABCDEF0123 keeps its two leading zeros.
  EXPECT_EQ(std::string(text, write_frame_prefix(frame, text)), "@00ABCDEF0123");
  frame.bytes[6] = 0;  // repair changes the bytes, not what was received
  // The text is written from received, so the zeroed last byte still prints as F5.
  EXPECT_EQ(std::string(text, write_received_text(frame, text)), "@00ABCDEF01235D484FDEA248F5");
}

// For an AVR line both texts are slices of the line itself, so lower-case digits stay lower case,
// unlike the text written for a binary record.
TEST(FrameValue, AvrLineTextIsTheLineAsReceived) {
  const auto frame = parse_frame_line("@00ffab1234cd5d484fdea248f5", kShortFrameBytes);
  ASSERT_TRUE(frame);
  char text[kMaxFrameText];
  EXPECT_EQ(std::string(text, write_frame_prefix(*frame, text)), "@00ffab1234cd");
  EXPECT_EQ(std::string(text, write_received_text(*frame, text)), "@00ffab1234cd5d484fdea248f5");
}

TEST(FrameValue, LinesTooShortForPrefixAndDigitsGiveNoFrame) {
  // '@' lines of the '*' lengths: the digits would run past the end of the line.
  EXPECT_FALSE(parse_frame_line("@" + std::string(14, 'A'), kShortFrameBytes));
  EXPECT_FALSE(parse_frame_line("@" + std::string(28, 'A'), kLongFrameBytes));
  // An empty line gives no frame either.
  EXPECT_FALSE(parse_frame_line("", kShortFrameBytes));
}

}  // namespace
