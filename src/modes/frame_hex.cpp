/*
 * Turns AVR text into frame bytes and frame bytes back into upper-case text. parse_frame_line
 * decodes an AVR line's digits into a mode_s_frame and copies any '@' stamp digits without reading
 * them; stamp() reads them into a number only when asked. The writers rebuild a prefix or the
 * received text for output. Every character is read through one 256-entry table in which
 * non-digits are 0.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "modes/frame.h"

namespace {

// Value of every byte as a hexadecimal digit; characters that are not digits count as 0.
constexpr std::array<std::uint8_t, 256> make_digit_values() {
  std::array<std::uint8_t, 256> values{};
  for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) values[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) values[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  return values;
}

constexpr std::array<std::uint8_t, 256> kDigitValues = make_digit_values();
constexpr char kUpperDigits[] = "0123456789ABCDEF";

// The cast to unsigned char keeps characters above 0x7F within 128 to 255, so they never give a
// negative index.
std::uint8_t digit_value(char c) { return kDigitValues[static_cast<unsigned char>(c)]; }

// The byte count is a constant here so that the loop unrolls: this runs for
// every line the receiver sends.
template <std::size_t byte_count>
void parse_digits(const char* digits, std::uint8_t* bytes) {
  for (std::size_t i = 0; i < byte_count; ++i) {
    // The high digit comes first: "A5" gives 10 << 4 | 5 = 0xA5.
    bytes[i] = static_cast<std::uint8_t>(digit_value(digits[2 * i]) << 4 |
                                         digit_value(digits[2 * i + 1]));
  }
}

// The 12 stamp digits of an '@' line as a number.
std::uint64_t parse_stamp(const char* digits) {
  std::uint64_t stamp = 0;
  // Each digit shifts in four bits, so the 12 digits fill exactly 48 bits.
  for (std::size_t i = 0; i < kStampDigits; ++i) stamp = stamp << 4 | digit_value(digits[i]);
  return stamp;
}

// The 12 upper-case digits of a 48-bit stamp.
void write_stamp(char* out, std::uint64_t stamp) {
  // Fills the digits from last to first, lowest nibble first; only 12 nibbles are written, so bits
  // above the 48th are dropped. A stamp of 0x1F gives "00000000001F".
  for (std::size_t i = kStampDigits; i-- > 0;) {
    out[i] = kUpperDigits[stamp & 0x0F];
    stamp >>= 4;
  }
}

}  // namespace

std::optional<std::uint64_t> mode_s_frame::stamp() const {
  if (!has_stamp) return std::nullopt;
  if (origin == frame_origin::binary_record) return record_stamp;
  return parse_stamp(line_stamp_digits.data());
}

std::optional<mode_s_frame> parse_frame_line(std::string_view line, std::size_t byte_count) {
  // Only the two frame sizes can be parsed; any other byte count returns empty.
  if (line.empty() || (byte_count != kShortFrameBytes && byte_count != kLongFrameBytes)) {
    return std::nullopt;
  }
  mode_s_frame frame;
  frame.line = line;
  const std::size_t prefix = frame.prefix().size();
  // A stamped long line needs 13 + 28 = 41 characters, so one of 40 returns empty.
  if (line.size() < prefix + 2 * byte_count) return std::nullopt;
  if (prefix == kStampedPrefixLength) {
    // The digits are only copied here; stamp() converts them when it is called.
    std::memcpy(frame.line_stamp_digits.data(), line.data() + 1, kStampDigits);
    frame.has_stamp = true;
  }
  const char* digits = line.data() + prefix;
  if (byte_count == kLongFrameBytes) {
    parse_digits<kLongFrameBytes>(digits, frame.bytes.data());
  } else {
    parse_digits<kShortFrameBytes>(digits, frame.bytes.data());
  }
  frame.length = byte_count;
  // This is bytes 1 to 3 until the parity check sets the address the frame speaks for.
  frame.address = frame_address(frame.bytes.data());
  return frame;
}

void write_frame_hex(char* out, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    out[2 * i] = kUpperDigits[bytes[i] >> 4];
    out[2 * i + 1] = kUpperDigits[bytes[i] & 0x0F];
  }
}

std::size_t write_frame_prefix(const mode_s_frame& frame, char* out) {
  // A binary record has no line, so its prefix is built from the numeric stamp: '@' and 12 digits,
  // 13 characters in all.
  if (frame.origin == frame_origin::binary_record) {
    out[0] = '@';
    write_stamp(out + 1, frame.record_stamp);
    return kStampedPrefixLength;
  }
  const std::string_view prefix = frame.prefix();
  std::memcpy(out, prefix.data(), prefix.size());
  return prefix.size();
}

std::size_t write_received_text(const mode_s_frame& frame, char* out) {
  if (frame.origin == frame_origin::binary_record) {
    const std::size_t prefix = write_frame_prefix(frame, out);
    // These are the bytes as received, not any repaired ones.
    write_frame_hex(out + prefix, frame.received.data(), frame.received.size());
    return prefix + 2 * frame.received.size();
  }
  if (frame.line.empty()) return 0;
  // The text ends at the line's end or at a stray NUL, whichever comes first.
  const std::size_t length = strnlen(frame.line.data(), std::min(frame.line.size(), kMaxFrameText));
  std::memcpy(out, frame.line.data(), length);
  return length;
}
