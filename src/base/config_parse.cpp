#include "base/config_parse.h"

#include <array>
#include <limits>

namespace {

constexpr std::int64_t kLargestValue = std::numeric_limits<std::int32_t>::max();
// A "-" may reach one further: the smallest 32-bit integer.
constexpr std::int64_t kLargestNegated = kLargestValue + 1;

// The value of a digit of this base; none when the character is no such digit.
std::optional<int> digit_value(char c, int base) {
  int value = base;  // no digit
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (value >= base) return std::nullopt;
  return value;
}

// The magnitude of a run of digits, or none when it has a non-digit or exceeds `limit`.
std::optional<std::int64_t> parse_digits(std::string_view digits, int base, std::int64_t limit) {
  std::int64_t magnitude = 0;
  for (const char c : digits) {
    const std::optional<int> digit = digit_value(c, base);
    if (!digit) return std::nullopt;
    magnitude = magnitude * base + *digit;
    if (magnitude > limit) return std::nullopt;
  }
  return magnitude;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void skip_slashes(std::string_view& rest) {
  const std::size_t next = rest.find_first_not_of('/');
  rest.remove_prefix(next == std::string_view::npos ? rest.size() : next);
}

}  // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::optional<std::int32_t> parse_config_integer(std::string_view text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const auto magnitude = parse_digits(text.substr(2), 16, kLargestValue);
    if (!magnitude) return std::nullopt;
    return static_cast<std::int32_t>(*magnitude);
  }
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  // Only the empty text stands for 0: a sign needs digits after it.
  if (negative && text.empty()) return std::nullopt;
  const auto magnitude = parse_digits(text, 10, negative ? kLargestNegated : kLargestValue);
  if (!magnitude) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -*magnitude : *magnitude);
}

std::optional<std::int32_t> parse_config_boolean(std::string_view text) {
  constexpr std::array<std::string_view, 3> kFalse{"0", "no", "false"};
  constexpr std::array<std::string_view, 3> kTrue{"1", "yes", "true"};
  for (const std::string_view word : kFalse) {
    if (equal_ignoring_case(text, word)) return 0;
  }
  for (const std::string_view word : kTrue) {
    if (equal_ignoring_case(text, word)) return 1;
  }
  return std::nullopt;
}

std::string resolve_config_path(std::string_view value) {
  std::string full = value.starts_with('/') ? std::string() : std::string("./");
  full.append(value);
  std::string_view rest = full;
  std::string resolved;
  if (rest.starts_with('/')) {
    resolved.push_back('/');
    skip_slashes(rest);
  }
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    if (slash == std::string_view::npos) {  // the last component: kept as it is
      resolved += component;
      break;
    }
    if (component != ".") {
      resolved += component;
      resolved += '/';
    }
    rest.remove_prefix(slash);
    skip_slashes(rest);
  }
  return resolved;
}
