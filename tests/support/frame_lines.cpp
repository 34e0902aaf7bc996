/*
 * Builds and alters AVR text lines for decoder tests. avr_line appends a CRC-24 parity field to
 * the hex digits of the data, and the other helpers add a receiver time stamp, invert chosen frame
 * bits or read a 24-bit field. The helpers skip the '*' or '@'-plus-stamp prefix.
 */
#include "frame_lines.h"

#include <cctype>
#include <cstdio>

#include "modes/parity.h"

namespace {

// '@' plus 12 stamp digits makes 13 characters; a '*' line has a one-character prefix.
std::size_t prefix_length(const std::string& line) { return line[0] == '@' ? 13 : 1; }

int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

}  // namespace

std::string avr_line(const std::vector<std::uint8_t>& data, std::uint32_t overlay) {
  const std::uint32_t parity = crc24(data.data(), data.size()) ^ overlay;
  std::string line = "*";
  char digits[3];
  for (std::uint8_t byte : data) {
    std::snprintf(digits, sizeof digits, "%02X", byte);
    line += digits;
  }
  char parity_digits[7];
  // The mask keeps the field at six digits, the 24 bits of the parity.
  std::snprintf(parity_digits, sizeof parity_digits, "%06X", parity & 0xFFFFFFu);
  return line + parity_digits;
}

std::string stamped(const std::string& star_line, const std::string& stamp) {
  return "@" + stamp + star_line.substr(1);
}

std::string flip_bits(std::string line, const std::vector<unsigned>& bits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::size_t prefix = prefix_length(line);
  for (unsigned bit : bits) {
    char& digit = line[prefix + bit / 4];
    // Each digit holds four bits, top bit first. For example, bit 5 lands on digit 1 and toggles
    // mask 8 >> 1 = 4.
    digit = kDigits[nibble(digit) ^ (8 >> (bit % 4))];
  }
  return line;
}

std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::uint32_t frame_field24(const std::string& line, std::size_t first_digit) {
  return static_cast<std::uint32_t>(
      std::stoul(line.substr(prefix_length(line) + first_digit, 6), nullptr, 16));
}
