#include "base/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// "%06X" pads to this many digits.
constexpr int kHexWidth = 6;

}  // namespace

char* put_hex6(char* out, std::uint32_t value) {
  int digits = kHexWidth;
  while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
  for (int i = digits - 1; i >= 0; --i) {
    *out++ = kHexDigits[(value >> (4 * i)) & 0xF];
  }
  return out;
}

char* put_hex(char* out, std::uint64_t value) {
  int digits = 1;
  while (digits < 16 && (value >> (4 * digits)) != 0) ++digits;
  for (int i = digits - 1; i >= 0; --i) *out++ = kHexDigits[(value >> (4 * i)) & 0xF];
  return out;
}

char* put_unsigned(char* out, unsigned value) {
  return std::to_chars(out, out + kNumberTextRoom, value).ptr;
}

char* put_int(char* out, int value) {
  return std::to_chars(out, out + kNumberTextRoom, value).ptr;
}

char* put_fixed(char* out, char* end, double value, int precision) {
  // printf spells the values that are not numbers in lower case, with a sign
  // when the sign bit is set; to_chars agrees, but this keeps it explicit.
  if (std::isnan(value) || std::isinf(value)) {
    std::string_view word = std::isnan(value) ? "nan" : "inf";
    const std::size_t room = static_cast<std::size_t>(end - out);
    if (room < word.size() + 1) return out;
    if (std::signbit(value)) *out++ = '-';
    return put_text(out, word);
  }
  // to_chars with a precision gives the digits printf gives: both round the
  // exact binary value correctly, halfway cases to even.
  const std::to_chars_result written =
      std::to_chars(out, end, value, std::chars_format::fixed, precision);
  return written.ec == std::errc() ? written.ptr : out;
}

char* put_text(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}
