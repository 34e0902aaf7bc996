#pragma once
// The command-line form of a network feed, "tcp:HOST:PORT", and the "HOST:PORT"
// of any host the feeder connects to.

#include <optional>
#include <string>

struct feed_address {
  std::string host;  // a name or an IPv4/IPv6 address (brackets removed)
  std::string port;  // decimal, 1 to 65535
  // "HOST:PORT", as messages name the feed.
  std::string text() const { return host + ":" + port; }
};

// True when the argument asks for a network feed (it starts with "tcp:").
bool is_feed_argument(const std::string& argument);

// The host and port of a "tcp:HOST:PORT" argument; none when the host is empty
// or the port is not a number from 1 to 65535. An IPv6 address is written in
// brackets: "tcp:[::1]:30005".
std::optional<feed_address> parse_feed_argument(const std::string& argument);

// The host and port of "HOST:PORT", under the same rules.
std::optional<feed_address> parse_host_port(const std::string& text);
