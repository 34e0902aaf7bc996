// What the two frame handlers share: reading the digits of a line, the address
// lookup for repaired frames, and handing accepted frames on to the frame log
// and the UDP relay queue.

#include <cstring>
#include <memory>

#include "base/byte_queue.h"
#include "base/config.h"
#include "base/log.h"
#include "support/decoding_fixture.h"
#include "modes/aircraft_table.h"
#include "modes/frames.h"
#include "modes/parity.h"

namespace {

using FrameRelay = decoding_fixture;

// Copies the first count bytes of the shared frame buffer that parse_frame_hex fills, so a test
// compares only the bytes one parse was asked to write.
std::vector<std::uint8_t> frame_prefix(std::size_t count) {
  return {frame_bytes().begin(), frame_bytes().begin() + static_cast<std::ptrdiff_t>(count)};
}


// Both spellings of one squitter must give the same bytes; the second check pins their values,
// each digit pair read as high nibble then low nibble.
TEST_F(FrameRelay, ParsesUpperAndLowerCaseDigitsAlike) {
  parse_frame_hex("8D4840D6202CC371C32CE0576098", 14);
  const auto upper = frame_prefix(14);
  parse_frame_hex("8d4840d6202cc371c32ce0576098", 14);
  EXPECT_EQ(frame_prefix(14), upper);
  EXPECT_EQ(upper, (std::vector<std::uint8_t>{0x8D, 0x48, 0x40, 0xD6, 0x20, 0x2C, 0xC3, 0x71,
                                              0xC3, 0x2C, 0xE0, 0x57, 0x60, 0x98}));
}

TEST_F(FrameRelay, CharactersThatAreNotHexDigitsGiveZero) {
  parse_frame_hex("G1 2x:;@*/g`Ff", 7);
  EXPECT_EQ(frame_prefix(7), (std::vector<std::uint8_t>{0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0xFF}));
}

// The 7-byte parse writes only bytes 0 to 6, so bytes 7 to 13 keep the 0xFF of the earlier parse;
// callers must not expect the buffer to be cleared.
TEST_F(FrameRelay, ShortParseKeepsTheRestOfTheBuffer) {
  parse_frame_hex("FFFFFFFFFFFFFFFFFFFFFFFFFFFF", 14);
  parse_frame_hex("00000000000000", 7);
  EXPECT_EQ(frame_prefix(14), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
                                                         0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(FrameRelay, HandlersIgnoreLinesTooShortForPrefixAndDigits) {
  // '@' lines of the '*' lengths: the digits would run past the end of the line.
  for (const std::string& line : {std::string("@").append(14, 'A'), std::string("@").append(28, 'A')}) {
    // The handlers take a writable char buffer, so the line is copied with its terminating NUL
    // into storage the test owns.
    auto buffer = std::make_unique<char[]>(line.size() + 1);
    std::memcpy(buffer.get(), line.c_str(), line.size() + 1);
    // An '@' line needs twelve stamp characters before the digits, so a line of a '*' length
    // cannot hold them; neither the relay queue nor the log may see anything.
    if (line.size() == kShortLine) handle_short_frame(buffer.get(), line.size());
    if (line.size() == kLongLine) handle_long_frame(buffer.get(), line.size());
  }
  EXPECT_EQ(relayed(), "");
  EXPECT_TRUE(log_messages().empty());
}

// aircraft_touch enters the address into the aircraft table, after which icao_known returns 1 and
// logs nothing, whatever the line text.
TEST_F(FrameRelay, KnownAddressIsFoundWithoutMessage) {
  aircraft_touch(0xABCDEF);
  EXPECT_EQ(icao_known(0xABCDEF, 0, "*line"), 1);
  EXPECT_TRUE(log_messages().empty());
}

// A second argument of 1 silences the message; with 0 the level-5 message names the line text. The
// result is 0 either way.
TEST_F(FrameRelay, UnknownAddressIsReportedUnlessQuiet) {
  aircraft_touch(0xABCDEF);
  EXPECT_EQ(icao_known(0xABCDEE, 1, "*quiet"), 0);
  EXPECT_EQ(icao_known(0xABCDEE, 0, "*5D484FDEA248F5"), 0);
  EXPECT_EQ(log_messages(), std::vector<std::string>{
                                "5 CRC correction successful but ICAO not known: *5D484FDEA248F5"});
}

// At LOG_DETAIL the level-5 message is filtered out, while the lookup still reports the address as
// unknown.
TEST_F(FrameRelay, UnknownAddressMessageIsNotWrittenBelowDebugLevel) {
  log_set_level(LOG_DETAIL);
  EXPECT_EQ(icao_known(0x123456, 0, "*x"), 0);
  EXPECT_TRUE(log_messages().empty());
}

// Only the fourteen digits after the 13-character '@' prefix are parsed; the text itself goes
// unchanged to the frame log with ';' and to the relay queue between "AV" and ";\n".
TEST_F(FrameRelay, AcceptedFrameGoesToFrameLogAndRelayQueue) {
  const std::string text = "@0123456789AB5D484FDEA248F5";
  parse_frame_hex(text.c_str() + 13, 7);
  relay_frame(text.c_str(), text.size());
  EXPECT_EQ(frame_log_lines(), std::vector<std::string>{text + ";"});
  EXPECT_EQ(relayed(), "AV" + text + ";\n");
}

// The second line is relayed in lower case as given although the bytes came from the first parse:
// the relayed text is the line, not the bytes written out again.
TEST_F(FrameRelay, RelayLinesFollowEachOtherInTheQueue) {
  parse_frame_hex("5D484FDEA248F5", 7);
  relay_frame("*5D484FDEA248F5", 15);
  relay_frame("*5d484fdea248f5", 15);
  EXPECT_EQ(relayed(), "AV*5D484FDEA248F5;\nAV*5d484fdea248f5;\n");
}

// The length 15 ends the text before " and more", in both outputs.
TEST_F(FrameRelay, OnlyTheGivenLengthOfTheTextIsUsed) {
  parse_frame_hex("5D484FDEA248F5", 7);
  relay_frame("*5D484FDEA248F5 and more", 15);
  EXPECT_EQ(relayed(), "AV*5D484FDEA248F5;\n");
  EXPECT_EQ(frame_log_lines(), std::vector<std::string>{"*5D484FDEA248F5;"});
}

// A null frame-log name drops only the frame-log line; the relay line is still queued.
TEST_F(FrameRelay, NoFrameLogLineWithoutFrameLogName) {
  config_for_tests().adsb_log_name = nullptr;
  parse_frame_hex("5D484FDEA248F5", 7);
  relay_frame("*5D484FDEA248F5", 15);
  EXPECT_TRUE(frame_log_lines().empty());
  EXPECT_EQ(relayed(), "AV*5D484FDEA248F5;\n");
}

// The decoder's refusal comes before both writes, so a refused frame reaches neither output.
TEST_F(FrameRelay, FrameRefusedByTheDecoderIsNeitherLoggedNorRelayed) {
  // An airborne position squitter whose partner has not arrived.
  parse_frame_hex("8D40621D58C386435CC412692AD6", 14);
  relay_frame("*8D40621D58C386435CC412692AD6", 29);
  EXPECT_TRUE(frame_log_lines().empty());
  EXPECT_EQ(relayed(), "");
}

TEST_F(FrameRelay, FullRelayQueueLosesTheLineSilently) {
  // Fill the queue to just below its limit, so that the next line cannot fit.
  const std::uint32_t room = kByteQueueLimit - 1 - 10;
  // The append reports how many bytes it took, here all of room, leaving 11 below the limit.
  ASSERT_EQ(byte_queue_append(relay_queue(), nullptr, room), room);
  parse_frame_hex("5D484FDEA248F5", 7);
  relay_frame("*5D484FDEA248F5", 15);
  // The 19-byte line "AV*5D484FDEA248F5;\n" does not fit in the 11 bytes left, so the queue keeps
  // only the filler, while the frame log still gets its line: a full queue affects the relay
  // alone.
  EXPECT_EQ(relay_queue().length, room);
  EXPECT_EQ(frame_log_lines(), std::vector<std::string>{"*5D484FDEA248F5;"});
}

}  // namespace
