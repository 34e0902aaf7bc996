#include <array>

#include "modes/frame_text.h"
#include "modes/frames.h"
#include "modes/parity.h"

namespace {

// Value of every byte as a hexadecimal digit. Characters that are not digits
// count as 0, so a garbled line of the right length is handled like any other.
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

}  // namespace

void parse_frame_hex(const char* digits, std::size_t byte_count) {
  auto& frame = frame_bytes();
  if (byte_count > frame.size()) byte_count = frame.size();
  for (std::size_t i = 0; i < byte_count; ++i) {
    frame[i] = static_cast<std::uint8_t>(digit_value(digits[2 * i]) * 16 +
                                         digit_value(digits[2 * i + 1]));
  }
}

void write_frame_hex(char* out, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    out[2 * i] = kUpperDigits[bytes[i] >> 4];
    out[2 * i + 1] = kUpperDigits[bytes[i] & 0x0F];
  }
}

