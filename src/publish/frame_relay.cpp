#include "publish/frame_relay.h"

#include <cstring>

#include "base/byte_queue.h"
#include "base/config.h"
#include "base/log.h"

namespace {

// "AV", the frame text, ";" and a line feed.
constexpr char kRelayLead[] = "AV";
constexpr char kRelayTail[] = ";\n";
constexpr std::size_t kRelayLeadLength = sizeof kRelayLead - 1;
constexpr std::size_t kRelayTailLength = sizeof kRelayTail - 1;

void queue_relay_line(const char* text, std::size_t length) {
  char line[kRelayLeadLength + kMaxFrameText + kRelayTailLength];
  std::memcpy(line, kRelayLead, kRelayLeadLength);
  std::memcpy(line + kRelayLeadLength, text, length);
  std::memcpy(line + kRelayLeadLength + length, kRelayTail, kRelayTailLength);
  // A queue at its limit refuses the line; relaying is best effort.
  byte_queue_append(relay_queue(), line,
                    static_cast<std::uint32_t>(kRelayLeadLength + length + kRelayTailLength));
}

}  // namespace

std::size_t frame_text(const mode_s_frame& frame, char (&text)[kMaxFrameText + 1]) {
  std::size_t length = 0;
  if (frame.repaired_bits > 0) {
    const std::string_view prefix = frame.prefix();
    std::memcpy(text, prefix.data(), prefix.size());
    write_frame_hex(text + prefix.size(), frame.bytes.data(), frame.length);
    length = prefix.size() + 2 * frame.length;
  } else {
    length = frame.line.size() < kMaxFrameText ? frame.line.size() : kMaxFrameText;
    std::memcpy(text, frame.line.data(), length);
  }
  // The text ends at a stray NUL, if the line holds one, as it would when printed.
  length = strnlen(text, length);
  text[length] = '\0';
  return length;
}

void publish_frame_relay(const mode_s_frame& frame) {
  char text[kMaxFrameText + 1];
  const std::size_t length = frame_text(frame, text);
  if (config().adsb_log_name != nullptr) adsb_log_line(std::string_view(text, length));
  queue_relay_line(text, length);
}
