// The network feed argument: "tcp:HOST:PORT".

#include "intake/feed_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The argument is expected to count as a feed argument for is_feed_argument even when
// parse_feed_argument refuses it; an empty host_and_port means the parse returns no value.
struct address_case {
  std::string argument;
  std::optional<std::string> host_and_port;  // none: refused
};

TEST(feed_argument, host_and_port_are_read_and_malformed_ones_refused) {
  // Leading zeros in the port are kept as written, and IPv6 brackets are dropped ("[::1]:1" gives
  // "::1:1"). A missing host or port, port 0, a port above 65535, a sign or an inner blank is
  // refused.
  const std::vector<address_case> cases = {
      {"tcp:127.0.0.1:30005", "127.0.0.1:30005"},
      {"tcp:receiver.local:30002", "receiver.local:30002"},
      {"tcp:[::1]:1", "::1:1"},
      {"tcp:feed:65535", "feed:65535"},
      {"tcp:feed:00080", "feed:00080"},
      {"tcp:", std::nullopt},
      {"tcp:feed", std::nullopt},
      {"tcp:feed:", std::nullopt},
      {"tcp::30005", std::nullopt},
      {"tcp:feed:0", std::nullopt},
      {"tcp:feed:65536", std::nullopt},
      {"tcp:feed:300050", std::nullopt},
      {"tcp:feed:-1", std::nullopt},
      {"tcp:feed:+80", std::nullopt},
      {"tcp:feed:30 05", std::nullopt},
  };
  for (const address_case& c : cases) {
    EXPECT_TRUE(is_feed_argument(c.argument)) << c.argument;
    const std::optional<feed_address> parsed = parse_feed_argument(c.argument);
    ASSERT_EQ(parsed.has_value(), c.host_and_port.has_value()) << c.argument;
    if (parsed) {
      EXPECT_EQ(parsed->text(), *c.host_and_port) << c.argument;
    }
  }
  // Only a lower-case "tcp:" at the very start counts, so these stay device paths.
  for (const std::string device : {"/dev/ttyUSB0", "TCP:feed:30005", "tcp", "./tcp:feed:1"}) {
    EXPECT_FALSE(is_feed_argument(device)) << device;
  }
}

}  // namespace
