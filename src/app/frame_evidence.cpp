/*
 * Decides whether a binary frame or a frame line is trustworthy evidence of real receiver output.
 * line_is_evidence gets the expected byte count from the line's kind, parses the line and hands
 * the bytes to frame_is_evidence.
 */
#include "app/frame_evidence.h"

#include <optional>
#include <string_view>

#include "modes/frame.h"
#include "modes/frames.h"
#include "modes/parity.h"

namespace {

constexpr unsigned kDfAllCall = 11;
constexpr unsigned kDfSquitter = 17;
constexpr unsigned kDfNonTransponderSquitter = 18;
// An all-call reply may carry an interrogator code up to this value in its parity.
constexpr std::uint32_t kLastInterrogatorCode = 0x4F;

}  // namespace

bool frame_is_evidence(const std::uint8_t* frame, std::size_t bytes) {
  const unsigned df = frame_df(frame);
  if (bytes == kShortFrameBytes) {
    // A syndrome of 0 means sound parity, and 1 to 0x4F are interrogator codes. Any larger
    // syndrome makes the reply no evidence.
    return df == kDfAllCall && frame_syndrome(frame, bytes) <= kLastInterrogatorCode;
  }
  if (bytes == kLongFrameBytes) {
    return (df == kDfSquitter || df == kDfNonTransponderSquitter) &&
           frame_syndrome(frame, bytes) == 0;
  }
  return false;
}

bool line_is_evidence(const char* line, std::size_t length) {
  if (length == 0) return false;
  std::size_t bytes = 0;
  // The start character and the length choose 7 or 14 bytes. Lines of any other length are never
  // evidence.
  switch (classify_frame_line(line[0], length)) {
    case frame_line_kind::short_frame:
      bytes = kShortFrameBytes;
      break;
    case frame_line_kind::long_frame:
      bytes = kLongFrameBytes;
      break;
    case frame_line_kind::other:
      return false;
  }
  // A line that fails to parse yields no frame and so counts as no evidence.
  const std::optional<mode_s_frame> frame = parse_frame_line(std::string_view(line, length), bytes);
  return frame && frame_is_evidence(frame->bytes.data(), bytes);
}
