#include <cstring>

#include "base/byte_queue.h"
#include "base/config.h"
#include "base/log.h"
#include "modes/aircraft_table.h"
#include "modes/extended_squitter.h"
#include "modes/frame_text.h"
#include "modes/frames.h"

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

int icao_known(std::uint32_t address, int quiet, const char* line) {
  // Records are created and freed only on the decoding thread, so this walk
  // needs no lock.
  if (aircraft_find(address) != nullptr) return 1;
  if (quiet == 0 && log_enabled(LOG_DEBUG)) {
    log_printf(LOG_DEBUG, "CRC correction successful but ICAO not known: %s", line);
  }
  return 0;
}

int relay_frame(const char* text, std::size_t length) {
  // The text ends at the given length or at a stray NUL, whichever comes first,
  // as it would when printed.
  char frame_text[kMaxFrameText + 1];
  const std::size_t limit = length < kMaxFrameText ? length : kMaxFrameText;
  const void* stray_nul = std::memchr(text, '\0', limit);
  const std::size_t kept =
      stray_nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(stray_nul) - text)
                           : limit;
  std::memcpy(frame_text, text, kept);
  frame_text[kept] = '\0';

  if (decode_extended_squitter() == 0) return 0;
  if (config().adsb_log_name != nullptr) adsb_log_printf("%s;", frame_text);
  queue_relay_line(frame_text, kept);
  return 0;
}
