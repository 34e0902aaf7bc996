#include "publish/frame_relay.h"

#include <algorithm>
#include <cstring>

#include "base/byte_queue.h"
#include "base/log.h"

namespace {

// "AV", the frame text, ";" and a line feed.
constexpr char kRelayLead[] = "AV";
constexpr char kRelayTail[] = ";\n";
constexpr std::size_t kRelayLeadLength = sizeof kRelayLead - 1;
constexpr std::size_t kRelayTailLength = sizeof kRelayTail - 1;

// Writes the frame's text (at most kMaxFrameText characters, no terminator) to
// `out`; returns its length.
std::size_t frame_text(const mode_s_frame& frame, char* out) {
  // A repaired frame's text holds its corrected bytes; a binary record has no
  // text of its own and is written in the form of a stamped AVR line.
  if (frame.repaired_bits > 0 || frame.origin == frame_origin::binary_record) {
    const std::size_t prefix = write_frame_prefix(frame, out);
    write_frame_hex(out + prefix, frame.bytes.data(), frame.length);
    // A stray NUL in the time stamp ends the text, as it would when printed.
    return strnlen(out, prefix + 2 * frame.length);
  }
  // An AVR line as received, up to its end or a stray NUL, whichever comes first:
  // copied here rather than through write_received_text, as nearly every frame
  // takes this way.
  if (frame.line.empty()) return 0;
  const std::size_t length = strnlen(frame.line.data(), std::min(frame.line.size(), kMaxFrameText));
  std::memcpy(out, frame.line.data(), length);
  return length;
}

}  // namespace

void publish_frame_relay(const mode_s_frame& frame, byte_queue& relay, bool relay_wanted) {
  // The relay line is built around the text in place.
  char line[kRelayLeadLength + kMaxFrameText + kRelayTailLength];
  char* const text = line + kRelayLeadLength;
  const std::size_t length = frame_text(frame, text);
  // Written only while a frame log is open, which it is exactly when one is named.
  adsb_log_line(std::string_view(text, length));
  if (!relay_wanted) return;
  std::memcpy(line, kRelayLead, kRelayLeadLength);
  std::memcpy(text + length, kRelayTail, kRelayTailLength);
  // A queue at its limit refuses the line; relaying is best effort.
  byte_queue_append(relay, line,
                    static_cast<std::uint32_t>(kRelayLeadLength + length + kRelayTailLength));
}
