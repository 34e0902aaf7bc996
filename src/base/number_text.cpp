#include "base/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// "%06X" pads to this many digits.
constexpr int kHexWidth = 6;

// Powers of ten up to the largest precision the quick path takes; each is exact
// as a double.
constexpr std::array<std::uint64_t, 10> kPowersOfTen = {
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000, 1'000'000'000};
// Scaled magnitudes below 2^32 come out of the one multiplication within 2^-22
// of the exact product.
constexpr double kQuickScaledLimit = 4294967296.0;
// A scaled value whose fraction lies closer than this to one half could round
// either way once that error is counted; it goes to the exact conversion.
constexpr double kHalfwayMargin = 1e-4;
// Longest quick text: a sign, ten integer digits, the point and nine decimals.
constexpr std::size_t kQuickTextRoom = 24;

// |value| * 10^precision rounded to the nearest integer, when one multiplication
// decides it: the product is small and its fraction is not near one half, so the
// exact value rounds the same way. nullopt for everything else.
std::optional<std::uint64_t> quick_units(double value, int precision) {
  if (precision < 0 || precision >= static_cast<int>(kPowersOfTen.size())) return std::nullopt;
  const double scaled =
      std::fabs(value) * static_cast<double>(kPowersOfTen[static_cast<std::size_t>(precision)]);
  if (!(scaled < kQuickScaledLimit)) return std::nullopt;
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;  // exact: whole is zero or at least half of scaled
  if (std::fabs(fraction - 0.5) < kHalfwayMargin) return std::nullopt;
  return static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
}

// The text of `units` in steps of 10^-precision, signed as `value`.
std::size_t quick_text(char* text, double value, std::uint64_t units, int precision) {
  const std::uint64_t unit = kPowersOfTen[static_cast<std::size_t>(precision)];
  char* at = text;
  if (std::signbit(value)) *at++ = '-';
  at = std::to_chars(at, text + kQuickTextRoom, units / unit).ptr;
  if (precision > 0) {
    *at++ = '.';
    std::uint64_t decimals = units % unit;
    for (int i = precision - 1; i >= 0; --i) {
      at[i] = static_cast<char>('0' + decimals % 10);
      decimals /= 10;
    }
    at += precision;
  }
  return static_cast<std::size_t>(at - text);
}

}  // namespace

char* put_hex6(char* out, std::uint32_t value) {
  // Aircraft addresses have 24 bits: exactly six digits.
  if (value <= 0xFFFFFF) {
    for (int i = kHexWidth - 1; i >= 0; --i) {
      out[i] = kHexDigits[value & 0xF];
      value >>= 4;
    }
    return out + kHexWidth;
  }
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
  if (const std::optional<std::uint64_t> units = quick_units(value, precision)) {
    char text[kQuickTextRoom];
    const std::size_t length = quick_text(text, value, *units, precision);
    if (length > static_cast<std::size_t>(end - out)) return out;
    std::memcpy(out, text, length);
    return out + length;
  }
  // to_chars with a precision gives the digits printf gives: both round the
  // exact binary value correctly, halfway cases to even.
  const std::to_chars_result written =
      std::to_chars(out, end, value, std::chars_format::fixed, precision);
  return written.ec == std::errc() ? written.ptr : out;
}
