// Rules of the intake that hold without any I/O: the network feed argument, the
// wait between connection attempts, and when missing frames are reported.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/feed_address.h"
#include "app/no_frames_watch.h"
#include "app/reconnect_backoff.h"

namespace {

using std::chrono::seconds;

// `host_and_port` is the text that feed_address::text() must give back; nullopt means
// parse_feed_argument must refuse the argument.
struct address_case {
  std::string argument;
  std::optional<std::string> host_and_port;  // none: refused
};

// Every row starts with "tcp:", so is_feed_argument accepts even the rows that parsing refuses.
// Parsing is a separate step. A port must be plain digits from 1 to 65535, and leading zeros stay
// in the text, so "00080" is accepted. Signs, spaces, an empty host and 300050 are refused. The
// brackets around an IPv6 host are dropped, giving "::1:1".
TEST(feed_argument, host_and_port_are_read_and_malformed_ones_refused) {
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
  // The "tcp:" prefix must be lower case and must start the argument.
  for (const std::string device : {"/dev/ttyUSB0", "TCP:feed:30005", "tcp", "./tcp:feed:1"}) {
    EXPECT_FALSE(is_feed_argument(device)) << device;
  }
}

// The wait doubles from 1 s and is capped at 30 s, giving 1, 2, 4, 8, 16, 30, 30. A connection
// that ended after 59 s leaves the wait at 30 s. One that lasted 60 s restarts the sequence at 1
// s.
TEST(reconnect_backoff, doubles_to_thirty_seconds_and_starts_over_after_a_lasting_connection) {
  reconnect_backoff backoff;
  std::vector<long long> waits;
  for (int i = 0; i < 7; ++i) waits.push_back(backoff.next_delay().count());
  EXPECT_EQ(waits, (std::vector<long long>{1, 2, 4, 8, 16, 30, 30}));

  backoff.connection_ended(seconds(59));
  EXPECT_EQ(backoff.next_delay(), seconds(30));
  backoff.connection_ended(seconds(60));
  EXPECT_EQ(backoff.next_delay(), seconds(1));
  EXPECT_EQ(backoff.next_delay(), seconds(2));
}

// One pass of the watch: seconds since the start, bytes read, frame accepted.
struct watch_step {
  // Seconds after the fixed start at which this pass happens.
  int at;
  // Bytes read since the previous pass; 0 means the input was silent.
  std::uint64_t bytes;
  bool accepted;
  frames_news news;
  // Checked only when `news` is missing: the bytes summed over the passes since the previous
  // report.
  std::uint64_t reported_bytes = 0;
};

// Feeds the steps to one watch in order. Each step's time is the same fixed start plus `at`
// seconds, and each step's news is checked.
void run_watch(const std::vector<watch_step>& steps) {
  no_frames_watch watch;
  const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  for (const watch_step& step : steps) {
    const frames_report report = watch.pass(start + seconds(step.at), step.bytes, step.accepted);
    EXPECT_EQ(report.news, step.news) << "at " << step.at << " s";
    if (step.news == frames_news::missing) {
      EXPECT_EQ(report.bytes, step.reported_bytes) << "at " << step.at << " s";
    }
  }
}

// Bytes came at 0, 5, 9 and 10 s with no frame, so the report comes at 10 s with 4 × 100 = 400
// bytes. At 11 s the watch stays quiet, as a repeat is not yet due.
TEST(no_frames_watch, reports_after_ten_seconds_of_bytes_without_a_frame) {
  run_watch({{0, 100, false, frames_news::none},
             {5, 100, false, frames_news::none},
             {9, 100, false, frames_news::none},
             {10, 100, false, frames_news::missing, 400},
             {11, 100, false, frames_news::none}});
}

// After the report at 10 s, the next one is due no earlier than 310 s, so 309 s stays quiet. That
// report carries the 10 + 10 + 10 = 30 bytes read at 100, 309 and 310 s. The first accepted frame
// afterwards says "back" once.
TEST(no_frames_watch, repeats_at_most_every_five_minutes_and_says_when_frames_are_back) {
  run_watch({{0, 10, false, frames_news::none},
             {10, 10, false, frames_news::missing, 20},
             {100, 10, false, frames_news::none},
             {309, 10, false, frames_news::none},
             {310, 10, false, frames_news::missing, 30},
             {311, 0, true, frames_news::back},
             {312, 0, true, frames_news::none}});
}

// A frame at 9 s restarts the ten seconds, so 18 s is quiet. Passes without bytes never lead to a
// report. A frame with no report before it announces nothing.
TEST(no_frames_watch, frames_and_silence_say_nothing) {
  run_watch({{0, 100, true, frames_news::none},
             {5, 100, false, frames_news::none},
             {9, 100, true, frames_news::none},
             {18, 100, false, frames_news::none},
             {20, 0, false, frames_news::none},
             {60, 0, false, frames_news::none},
             {61, 0, true, frames_news::none}});
}

}  // namespace
