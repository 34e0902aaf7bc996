/*
 * Copies bytes into a string, keeping printable ASCII and spelling every other byte as a
 * backslash, x and two lower-case hex digits, so an escaped byte takes four characters.
 */
#include "base/safe_text.h"

namespace {

// The printable ASCII range, kept as it is.
constexpr unsigned char kFirstPrintable = ' ';
constexpr unsigned char kLastPrintable = '~';
// "\xNN" for one escaped byte.
constexpr std::size_t kEscapeLength = 4;

constexpr char kHexDigits[] = "0123456789abcdef";

bool printable(unsigned char byte) { return byte >= kFirstPrintable && byte <= kLastPrintable; }

}  // namespace

std::string printable_text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (printable(byte)) {
      text += c;
      continue;
    }
    // Example: byte 0x1B has high nibble 1 and low nibble b, giving \x1b.
    const char escape[kEscapeLength] = {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xf]};
    text.append(escape, kEscapeLength);
  }
  return text;
}
