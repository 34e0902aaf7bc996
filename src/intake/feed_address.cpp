/*
 * Splits "tcp:HOST:PORT" or "HOST:PORT" at the last colon. One pair of brackets around the host is
 * stripped, and the port must be at most five decimal digits with a value from 1 to 65535.
 */
#include "intake/feed_address.h"

#include <cstddef>

namespace {

constexpr char kFeedPrefix[] = "tcp:";
constexpr std::size_t kFeedPrefixLength = sizeof kFeedPrefix - 1;
constexpr long kHighestPort = 65535;
// More digits than any port can have (leading zeros included) are refused.
constexpr std::size_t kMaxPortDigits = 5;

bool valid_port(const std::string& port) {
  // The five-digit bound keeps the value small enough for the loop: "00080" passes as 80, "000080"
  // is refused, and "0" fails the range.
  if (port.empty() || port.size() > kMaxPortDigits) return false;
  long value = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= kHighestPort;
}

}  // namespace

bool is_feed_argument(const std::string& argument) {
  return argument.compare(0, kFeedPrefixLength, kFeedPrefix) == 0;
}

std::optional<feed_address> parse_feed_argument(const std::string& argument) {
  if (!is_feed_argument(argument)) return std::nullopt;
  return parse_host_port(argument.substr(kFeedPrefixLength));
}

std::optional<feed_address> parse_host_port(const std::string& rest) {
  // The last colon is used, so "[::1]:30005" splits into "[::1]" and "30005", and the brackets
  // then come off.
  const std::size_t colon = rest.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  feed_address address{rest.substr(0, colon), rest.substr(colon + 1)};
  if (address.host.size() >= 2 && address.host.front() == '[' && address.host.back() == ']') {
    address.host = address.host.substr(1, address.host.size() - 2);
  }
  if (address.host.empty() || !valid_port(address.port)) return std::nullopt;
  return address;
}
