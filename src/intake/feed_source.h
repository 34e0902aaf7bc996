#pragma once
// A network feed as the intake: a TCP client of a decoder's raw (AVR lines) or
// binary-record output. It connects in the background, reads what the feed sends
// and never sends anything to it. When the connection cannot be made (the host
// name does not resolve, the connection is refused or times out) or the feed
// closes it, it says so at the error level and tries again after the wait that
// reconnect_backoff gives, while the rest of the system goes on.

#include <chrono>
#include <memory>
#include <string>

#include "base/unique_fd.h"
#include "base/health.h"
#include "intake/feed_address.h"
#include "intake/intake_source.h"

// Longest wait for one connection to be made before the attempt counts as failed.
inline constexpr std::chrono::seconds kFeedConnectTimeout{10};

// A feed that sends nothing for this long is told about (level 3), once per
// silence.
inline constexpr std::chrono::seconds kFeedSilenceWarning{60};
// A connection silent for this long is closed and made again through the back-off:
// a decoder that still accepts but no longer sends is as good as gone.
inline constexpr std::chrono::seconds kFeedSilenceLimit{300};
// The same for a feed of binary records, whose servers send a heartbeat when
// there is no traffic, so that silence means a fault sooner.
inline constexpr std::chrono::seconds kBinaryFeedSilenceLimit{120};
// Tests shorten the silences: this variable gives the milliseconds one second of
// them lasts.
inline constexpr char kFeedSecondVariable[] = "BEASTFEED_TEST_FEED_SECOND_MS";

struct feed_connection {
  unique_fd socket;     // connected and non-blocking, or invalid
  std::string failure;  // why there is no connection
};

// Resolves the host and connects to its addresses in turn (blocking, each within
// kFeedConnectTimeout).
feed_connection connect_feed(const feed_address& address);

// `health`, when given, is told every connection and every loss of one, and
// outlives the source.
std::unique_ptr<intake_source> make_feed_source(const feed_address& address,
                                                health_monitor* health = nullptr);
