/*
 * Makes one random piece of serial-line noise, one of three kinds with equal chance: 1 to 24
 * random bytes that exclude the framing bytes, an '@' line with only a time stamp and part of a
 * frame and no ';', or a complete '*' line with too few hex digits to be a frame.
 */
#include "line_noise.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr unsigned char kRecordStart = 0x1A;

std::string hex_digits(std::size_t count, random_source& random) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += kHexDigits[random.below(16)];
  return text;
}

bool can_start_or_end_line(unsigned char c) {
  return c == '*' || c == '@' || c == ';' || c == kRecordStart;
}

std::string stray_bytes(random_source& random) {
  std::string text;
  // Between 1 and 24 bytes.
  const std::size_t count = 1 + random.below(24);
  while (text.size() < count) {
    const auto c = static_cast<unsigned char>(random.below(256));
    // A rejected byte is simply redrawn, so the loop runs until count bytes are accepted.
    if (!can_start_or_end_line(c)) text += static_cast<char>(c);
  }
  return text;
}

}  // namespace

std::string line_noise(random_source& random) {
  std::string text;
  switch (random.below(3)) {
    case 0:
      text = stray_bytes(random);
      break;
    case 1:  // a frame cut off after its time stamp
      text.push_back('@');
      // Twelve time-stamp digits plus 1 to 26 more. The missing ';' leaves the line open.
      text += hex_digits(12 + 1 + random.below(26), random);
      break;
    default:  // a line too short for a frame
      text.push_back('*');
      // Between 2 and 11 hex digits.
      text += hex_digits(2 + random.below(10), random);
      text += ";\n";
      break;
  }
  return text;
}
