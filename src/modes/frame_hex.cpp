#include <array>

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

std::uint8_t digit_value(char c) { return kDigitValues[static_cast<unsigned char>(c)]; }

// The byte count is a constant here so that the loop unrolls: this runs for
// every line the receiver sends.
template <std::size_t byte_count>
void parse_digits(const char* digits, std::uint8_t* bytes) {
  for (std::size_t i = 0; i < byte_count; ++i) {
    bytes[i] = static_cast<std::uint8_t>(digit_value(digits[2 * i]) << 4 |
                                         digit_value(digits[2 * i + 1]));
  }
}

}  // namespace

std::optional<mode_s_frame> parse_frame_line(std::string_view line, std::size_t byte_count) {
  if (line.empty() || (byte_count != kShortFrameBytes && byte_count != kLongFrameBytes)) {
    return std::nullopt;
  }
  mode_s_frame frame;
  frame.line = line;
  const std::size_t prefix = frame.prefix().size();
  if (line.size() < prefix + 2 * byte_count) return std::nullopt;
  const char* digits = line.data() + prefix;
  if (byte_count == kLongFrameBytes) {
    parse_digits<kLongFrameBytes>(digits, frame.bytes.data());
  } else {
    parse_digits<kShortFrameBytes>(digits, frame.bytes.data());
  }
  frame.length = byte_count;
  frame.address = frame_address(frame.bytes.data());
  return frame;
}

void write_frame_hex(char* out, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    out[2 * i] = kUpperDigits[bytes[i] >> 4];
    out[2 * i + 1] = kUpperDigits[bytes[i] & 0x0F];
  }
}
