// The UDP relay as a receiver on the wire sees it: datagrams of whole lines, the
// queue emptied, and a destination that is no IPv4 address refused.

#include "serve/relay_sender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/byte_queue.h"
#include "support/loopback.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait{2000};
constexpr milliseconds kQuiet{200};

class relay_sender_test : public testing::Test {
 protected:
  void queue_text(const std::string& text) {
    byte_queue_append(queue, text.data(), static_cast<std::uint32_t>(text.size()));
  }

  byte_queue queue;  // the relay lines of the pass, fresh for every test
  support::udp_receiver receiver;
};

TEST_F(relay_sender_test, a_pass_of_lines_leaves_in_datagrams_of_whole_lines) {
  std::optional<relay_sender> relay =
      relay_sender::open("127.0.0.1", static_cast<std::uint16_t>(receiver.port()));
  ASSERT_TRUE(relay.has_value());
  const std::string line = "AV*8D4840D6202CC371C32CE0576098;\n";  // 33 bytes
  std::string text;
  while (text.size() < 3 * kRelayDatagramBytes) text += line;
  queue_text(text);

  relay->send(queue);
  EXPECT_EQ(queue.length, 0u);
  std::string received;
  while (const auto datagram = receiver.receive(kWait)) {
    EXPECT_LE(datagram->size(), kRelayDatagramBytes);
    EXPECT_EQ(datagram->size() % line.size(), 0u);
    received += *datagram;
    if (received.size() >= text.size()) break;
  }
  EXPECT_EQ(received, text);
  EXPECT_EQ(receiver.receive(kQuiet), std::nullopt);
}

TEST_F(relay_sender_test, a_destination_that_is_no_dotted_ipv4_address_is_refused) {
  for (const char* address : {"300.1.2.3x", "localhost", ""}) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(relay_sender::open(address, 9742).has_value()) << address;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "inet_aton() failed\n") << address;
  }
}

struct length_case {
  const char* what;
  std::string bytes;
  std::size_t length;
};

TEST(relay_datagram_length, ends_at_the_last_line_end_that_fits) {
  const std::string full(kRelayDatagramBytes - 1, 'x');
  const length_case cases[] = {
      {"all of a short text ending a line", "AV*5D4840D6D2E2F3;\n", 19},
      {"a text ending in part of a line", "AV*5D4840D6D2E2F3;\nAV*5D", 19},
      {"exactly one datagram", full + "\n", kRelayDatagramBytes},
      {"the lines that fit", "ab\n" + full + "\n", 3},
      {"a line longer than a datagram is cut", full + full, kRelayDatagramBytes},
  };
  for (const length_case& c : cases) {
    EXPECT_EQ(relay_datagram_length(c.bytes.data(), c.bytes.size()), c.length) << c.what;
  }
}

}  // namespace
