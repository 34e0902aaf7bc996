/*
 * Parses a beast_connect value of comma-separated HOST:PORT items into push hosts, each with the
 * name messages use, and logs the reason when a value is refused.
 */
#include "serve/push_hosts.h"

#include <cstddef>
#include <string_view>

#include "base/log.h"
#include "base/safe_text.h"
#include "base/stats.h"

namespace {

constexpr char kBlanks[] = " \t";
constexpr char kSeparator = ',';

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  // Text of blanks only trims to empty.
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::string name_of(const feed_address& address) {
  // A colon in the host marks an IPv6 address, which is bracketed so the port stays
  // distinguishable: host ::1, port 30004 gives [::1]:30004.
  if (address.host.find(':') != std::string::npos) {
    return '[' + address.host + "]:" + address.port;
  }
  return address.text();
}

}  // namespace

std::optional<std::vector<push_host>> parse_push_hosts(const std::string& text) {
  std::vector<push_host> hosts;
  // A blank value names no hosts, which is a valid empty list rather than a refusal.
  if (trimmed(text).empty()) return hosts;
  std::string_view rest = text;
  for (;;) {
    const std::size_t comma = rest.find(kSeparator);
    const std::optional<feed_address> address =
        parse_host_port(std::string(trimmed(rest.substr(0, comma))));
    // Any item parse_host_port refuses rejects the whole value; the size test before each push
    // refuses item kMostPushHosts + 1. For "a:1, b:2", the items "a:1" and "b:2" are each trimmed
    // and parsed.
    if (!address || hosts.size() == kMostPushHosts) return std::nullopt;
    hosts.push_back({*address, name_of(*address)});
    if (comma == std::string_view::npos) return hosts;
    rest.remove_prefix(comma + 1);
  }
}

void log_invalid_push_hosts(const std::string& text) {
  log_exit_printf("Invalid beast_connect: %s (expected up to %zu HOST:PORT separated by commas, "
                  "port 1 to 65535)",
                  printable_text(text).c_str(), kMostPushHosts);
}
